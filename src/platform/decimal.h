// Reading decimal numbers into long double (the configuration document's number fields),
// correctly rounded on every platform: the C++ library of the Windows build rounds its
// long double from_chars through double, so there the C runtime's strtold reads them.
#ifndef TOLMREPORTS_PLATFORM_DECIMAL_H_
#define TOLMREPORTS_PLATFORM_DECIMAL_H_

#include <charconv>

namespace tolmreports::platform {

// std::from_chars for long double in the general format, with its result: `ptr` past the
// number read, `ec` errc::invalid_argument when there is none, errc::result_out_of_range
// when it is beyond long double's range (then `value` is unchanged).
// REQUIRES: [first, last) holds only the number: [-]digits[.digits][e[-]digits].
std::from_chars_result DecimalToLongDouble(const char* first, const char* last, long double& value);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_DECIMAL_H_
