// The clock on Linux: the C library's local time, which follows TZ and /etc/localtime.
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace tolmreports::platform {

LocalDateTime LocalNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const std::time_t seconds = now.tv_sec;
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) gmtime_r(&seconds, &parts);
  LocalDateTime result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec < 60 ? parts.tm_sec : 59;  // a leap second counts as the one before it
  result.millisecond = static_cast<int>(now.tv_usec / 1000);
  return result;
}

}  // namespace tolmreports::platform
