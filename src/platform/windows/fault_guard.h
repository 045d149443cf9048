// Runs a call into a system component that may fault on a damaged file (Wine's imaging
// component dereferences what some broken pictures point to) and turns the fault into the
// caller's error instead of the end of the host's process. Only processor faults are taken
// (access violations and the like); every other structured exception goes on to the handlers
// of the host, and C++ exceptions pass through as they are.
#ifndef TOLMREPORTS_PLATFORM_WINDOWS_FAULT_GUARD_H_
#define TOLMREPORTS_PLATFORM_WINDOWS_FAULT_GUARD_H_

#include <windows.h>

#include <csetjmp>
#include <exception>
#include <functional>

namespace tolmreports::platform {

// Calls `call`. Returns false when a processor fault ended it: the frames of the faulting
// component are then abandoned (what they held is leaked, which a damaged file may cost).
// Rethrows what `call` throws.
bool CallGuardedAgainstFaults(const std::function<void()>& call);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_WINDOWS_FAULT_GUARD_H_
