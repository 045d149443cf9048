// On Linux the C++ library's from_chars reads long double exactly.
#include "platform/decimal.h"

namespace tolmreports::platform {

std::from_chars_result DecimalToLongDouble(const char* first, const char* last, long double& value) {
  return std::from_chars(first, last, value, std::chars_format::general);
}

}  // namespace tolmreports::platform
