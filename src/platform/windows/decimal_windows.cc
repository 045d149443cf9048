// On Windows mingw-w64's strtold (David Gay's correctly rounded conversion) reads long double;
// the text it is given holds a '.' point whatever the C runtime's locale says, since the
// number's form is fixed by the caller.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/decimal.h"

namespace tolmreports::platform {

std::from_chars_result DecimalToLongDouble(const char* first, const char* last, long double& value) {
  std::string text(first, last);
  // A locale that the host set may read the point as a comma: write the number its way.
  const char* point = std::localeconv()->decimal_point;
  if (point != nullptr && point[0] != '\0' && point[0] != '.') {
    for (char& c : text) {
      if (c == '.') c = point[0];
    }
  }
  errno = 0;
  char* end = nullptr;
  const long double read = __mingw_strtold(text.c_str(), &end);
  const std::ptrdiff_t used = end - text.c_str();
  if (used == 0) return {first, std::errc::invalid_argument};
  if (errno == ERANGE && (read > 1 || read < -1 || read == 0)) {
    // Overflow gives ±HUGE_VALL; underflow a tiny or zero value: both are out of range.
    return {first + used, std::errc::result_out_of_range};
  }
  value = read;
  return {first + used, std::errc()};
}

}  // namespace tolmreports::platform
