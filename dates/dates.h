// SPDX-License-Identifier: GPL-2.0-or-later
// Dates as day numbers (days since 1 January 1600) and times as seconds since
// midnight, and their pictures ("mm/dd/yy", "hh:mm:ss"). Shared by both programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

using DayNumber = int32_t;
using SecondsOfDay = int32_t;
constexpr DayNumber kNoDay = -1;
constexpr SecondsOfDay kNoTime = -1;

struct CalendarDate {
  int16_t day = 0, month = 0, year = 0;
};

extern const char* const WeekdayNamesGerman[7];
extern const char* const WeekdayNamesEnglish[7];
extern const char* const WeekdayAbbreviations[7];
extern const char* const MonthAbbreviations[13];  // 1 to 12; entry 0 is empty

bool IsLeapYear(int16_t year);
// 0 for a month outside 1 to 12; a year below 100 is 1900 + year.
int DaysInMonth(int16_t month, int16_t year);
bool IsValidDate(int16_t day, int16_t month, int16_t year);
// kNoDay for an invalid date; a year below 100 is 1900 + year.
DayNumber DateToDayNumber(int16_t day, int16_t month, int16_t year);
CalendarDate DayNumberToDate(DayNumber n);
// 0 (Sunday) to 6 (Saturday).
int DayOfWeek(DayNumber n);

struct DateSpan {
  int years = 0, months = 0, days = 0;
};
DateSpan DateDifference(DayNumber first, DayNumber second);

struct DayTimeSpan {
  int16_t days = 0;
  int32_t seconds = 0;
};
DayTimeSpan DateTimeDifference(DayNumber day1, SecondsOfDay sec1, DayNumber day2,
                               SecondsOfDay sec2);

SecondsOfDay HmsToSeconds(uint8_t hour, uint8_t minute, uint8_t second);
struct Hms {
  int hour = 0, minute = 0, second = 0;
};
Hms SecondsToHms(SecondsOfDay t);

DayNumber Today(const Clock& clock);
SecondsOfDay CurrentTime(const Clock& clock);

// Date picture: m, d and y fields; a blank-filled picture for kNoDay.
std::string FormatDate(std::string_view picture, DayNumber n);
std::string TodayText(const Clock& clock, std::string_view picture);
// Time picture: h, m and s fields; a blank-filled picture for kNoTime.
std::string FormatTime(std::string_view picture, SecondsOfDay t);

// A two-digit year (0 to 99) in the window 1980 to 2079: 80 to 99 are 1980 to 1999,
// 0 to 79 are 2000 to 2079. Any other year is returned as it is.
int16_t WindowedYear(int16_t year);

// How ParseDate reads a year of one or two digits: as the calendar does (1900 + year),
// or in the window of WindowedYear.
enum class TwoDigitYears { As1900s, Windowed };

struct ParsedDate {
  int16_t day = 0, month = 0, year = 0;
  bool valid = false;
};
// Reads a date through a picture; `currentYear` fills a missing year. With
// TwoDigitYears::Windowed a year written in the text ("00" too) is windowed and the
// date tested in that year; a year left blank is still `currentYear`.
ParsedDate ParseDate(std::string_view picture, std::string_view text, int16_t currentYear,
                     TwoDigitYears years = TwoDigitYears::As1900s);
// kNoDay when the text is no valid date.
DayNumber DateTextToDayNumber(std::string_view picture, std::string_view text,
                              int16_t currentYear,
                              TwoDigitYears years = TwoDigitYears::As1900s);
