// SPDX-License-Identifier: GPL-2.0-or-later
// The system clock.
#include "platform/clock.h"

#include <ctime>

// Converts between seconds since 1970 and local calendar fields through the C library's time zone
// rules; the wall clock takes the same path, while run times come from a separate monotonic
// counter.
LocalDateTime localDateTimeOf(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

int64_t secondsOfLocal(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value makes mktime decide whether daylight saving time applies; zero would read
  // summer times as standard time.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm));
}

LocalDateTime Clock::now() const { return localDateTimeOf(int64_t(std::time(nullptr))); }

double Clock::monotonicSeconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
