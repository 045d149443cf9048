// The clock on Windows: the local time that the system's time zone gives.
#include <windows.h>

#include "platform/clock.h"

namespace tolmreports::platform {

LocalDateTime LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  LocalDateTime result;
  result.year = t.wYear;
  result.month = t.wMonth;
  result.day = t.wDay;
  result.hour = t.wHour;
  result.minute = t.wMinute;
  result.second = t.wSecond;
  result.millisecond = t.wMilliseconds;
  return result;
}

}  // namespace tolmreports::platform
