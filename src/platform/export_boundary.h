// How a run's error leaves an exported entry point. On Linux it leaves as the C++ exception
// that ended the run (a tolmreports::Error). On Windows no C++ exception crosses into the
// host: the error leaves as a structured exception raised with RaiseException, code
// kErrorExceptionCode, non-continuable, with one parameter, the address of the message as
// NUL-terminated UTF-8, which stays valid until the next call of an entry point.
#ifndef TOLMREPORTS_PLATFORM_EXPORT_BOUNDARY_H_
#define TOLMREPORTS_PLATFORM_EXPORT_BOUNDARY_H_

#include <cstdint>
#include <functional>

namespace tolmreports::platform {

// "\xE0" + "REP": a customer exception code (bit 29), of severity error.
inline constexpr std::uint32_t kErrorExceptionCode = 0xE0524550u;

// Calls `run` and returns what it returns; an exception that ends it leaves as this
// platform's error (above), after everything `run` held is freed.
bool RunAtExportBoundary(const std::function<bool()>& run);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_EXPORT_BOUNDARY_H_
