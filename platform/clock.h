// SPDX-License-Identifier: GPL-2.0-or-later
// The clock: local date and time of day, and a monotonic counter for run times.
#pragma once

#include <cstdint>

struct LocalDateTime {
  int year = 0, month = 0, day = 0;  // calendar date, month 1 to 12
  int weekday = 0;                   // 0 = Sunday
  int hour = 0, minute = 0, second = 0;
};

// The local date and time of a moment given in seconds since 1970, and back (the
// weekday is ignored on the way back). Daylight saving time is the local rule's.
LocalDateTime localDateTimeOf(int64_t seconds);
int64_t secondsOfLocal(const LocalDateTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() const;
  // Seconds on a clock that never goes back (a run across midnight is timed right).
  virtual double monotonicSeconds() const;
};
