// The system clock, as the user's calendar shows it: the local date and time of day.
#ifndef TOLMREPORTS_PLATFORM_CLOCK_H_
#define TOLMREPORTS_PLATFORM_CLOCK_H_

namespace tolmreports::platform {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The current local date and time, in the time zone the system is set to. Never throws:
// should the system not tell the local time, it is the time in UTC.
LocalDateTime LocalNow();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_CLOCK_H_
