// The system clock.
#include "platform/clock.h"

#include <ctime>

LocalDateTime Clock::now() const {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

double Clock::monotonicSeconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
