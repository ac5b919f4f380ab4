// SPDX-License-Identifier: GPL-2.0-or-later
// Date arithmetic and picture cases.
#include "dates/dates.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Checks the date arithmetic and the pictures, mostly through tables whose rows hold the input and
// the expected result. The arithmetic is tested at chosen limits and then on each day from 1600 to
// 3999 against a calendar counted along in the test itself. Formatting and parsing are tested
// apart, the parsing once with years as 19xx and once windowed. The current year is passed in as a
// number and the time through a Clock of the test's own, so no result depends on the day of the
// run.
struct DayCase {
  int16_t d, m, y;
  DayNumber n;
};
// The rows take in both ends of the range (0 and 876581) and the days just outside it. 1900 was no
// leap year but 2000 was, so 29 February is refused in one and accepted in the other. The row with
// year 91 must give the same number as 1991, while -5 is not expanded and fails.
const DayCase kDayCases[] = {
    {1, 1, 1600, 0},
    {29, 2, 1600, 59},
    {1, 3, 1600, 60},
    {1, 1, 1900, 109573},
    {1, 1, 2000, 146097},
    {31, 12, 3999, 876581},
    {29, 2, 1900, kNoDay},
    {1, 1, 4000, kNoDay},
    {0, 1, 2000, kNoDay},
    {1, 13, 2000, kNoDay},
    {1, 1, 1599, kNoDay},
    {29, 2, 2000, 146156},
    {7, 3, 91, DateToDayNumber(7, 3, 1991)},
    {1, 1, -5, kNoDay},
};

TEST(DateToDayNumber, Cases) {
  for (const auto& c : kDayCases)
    EXPECT_EQ(c.n, DateToDayNumber(c.d, c.m, c.y)) << c.d << "." << c.m << "." << c.y;
}

// Every day of 1600 to 3999 against the Gregorian calendar, both ways.
TEST(DayNumber, WholeRangeRoundTripsAndFollowsTheCalendar) {
  DayNumber expected = 0;
  int weekday = 6;  // 1 January 1600 was a Saturday
  for (int y = 1600; y <= 3999; ++y) {
    // The leap rule and the month lengths are worked out here and not taken from the code under
    // test, so a mistake there can't hide itself. The rule for multiples of 4000 is left out
    // because the loop ends at 3999.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
      ASSERT_EQ(lengths[m - 1], DaysInMonth(int16_t(m), int16_t(y)));
      for (int d = 1; d <= lengths[m - 1]; ++d, ++expected, weekday = (weekday + 1) % 7) {
        // ASSERT ends the test at the first wrong day; a single error in the formula could
        // otherwise be reported for hundreds of thousands of days.
        ASSERT_EQ(expected, DateToDayNumber(int16_t(d), int16_t(m), int16_t(y)));
        CalendarDate back = DayNumberToDate(expected);
        ASSERT_EQ(d, back.day);
        ASSERT_EQ(m, back.month);
        ASSERT_EQ(y, back.year);
        ASSERT_EQ(weekday, DayOfWeek(expected));
      }
    }
  }
  // The counter has moved one past the last day, 876581.
  EXPECT_EQ(876582, expected);
}

TEST(DayOfWeek, Cases) {
  EXPECT_EQ(6, DayOfWeek(0));
  EXPECT_EQ(4, DayOfWeek(DateToDayNumber(7, 3, 1991)));
  // kNoDay gets no special treatment: (-1 + 6) % 7 is 5, so callers that need to tell "no day"
  // must test for it themselves.
  EXPECT_EQ(5, DayOfWeek(kNoDay));
}

TEST(LeapYear, Rules) {
  EXPECT_TRUE(IsLeapYear(1600));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1991));
  // IsLeapYear wants the full year, while DaysInMonth expands a short one before it asks.
  EXPECT_EQ(29, DaysInMonth(2, 0 + 96));  // 96 reads as 1996
  EXPECT_EQ(0, DaysInMonth(13, 2000));
}

// The first span ends one day before the 31st birthday, so both the days and the months have to
// borrow: 45 - 15 = 30 days and 17 - 6 = 11 months. The second ends on the birthday and is given
// in reverse order, which must not make it negative.
TEST(DateDifference, AgesInEitherOrder) {
  DayNumber born = DateToDayNumber(15, 6, 1960);
  DayNumber before = DateToDayNumber(14, 6, 1991), on = DateToDayNumber(15, 6, 1991);
  DateSpan a = DateDifference(born, before);
  EXPECT_EQ(30, a.years);
  EXPECT_EQ(11, a.months);
  EXPECT_EQ(30, a.days);
  DateSpan b = DateDifference(on, born);
  EXPECT_EQ(31, b.years);
  EXPECT_EQ(0, b.months);
  EXPECT_EQ(0, b.days);
}

// The days are 2 apart, but the second time is earlier, so one day is turned into seconds: 400 +
// 86400 - 86000 = 800. The reversed call must give the same span.
TEST(DateTimeDifference, BorrowsADay) {
  DayTimeSpan s = DateTimeDifference(100, 86000, 102, 400);
  EXPECT_EQ(1, s.days);
  EXPECT_EQ(800, s.seconds);
  DayTimeSpan r = DateTimeDifference(102, 400, 100, 86000);
  EXPECT_EQ(1, r.days);
  EXPECT_EQ(800, r.seconds);
}

TEST(Hms, BothWays) {
  // 14 * 3600 + 5 * 60 + 9 = 50709.
  EXPECT_EQ(50709, HmsToSeconds(14, 5, 9));
  EXPECT_EQ(3600, HmsToSeconds(25, 0, 0));  // the hour is taken modulo 24
  Hms h = SecondsToHms(50709);
  EXPECT_EQ(14, h.hour);
  EXPECT_EQ(5, h.minute);
  EXPECT_EQ(9, h.second);
  Hms none = SecondsToHms(kNoTime);
  EXPECT_EQ(0, none.hour + none.minute + none.second);
}

// `text` is the whole expected picture, with its filling and separators.
struct PictureCase {
  const char* picture;
  DayNumber day;
  const char* text;
};

// Lower-case fields are filled with zeros and upper-case ones with blanks. A year field takes as
// many digits from the right as it has room for, "yyyyyy" more than there are. Without a day the
// letters become blanks but the separators stay.
TEST(FormatDate, Pictures) {
  const DayNumber march7 = DateToDayNumber(7, 3, 1991);
  const PictureCase cases[] = {
      {"mm/dd/yy", march7, "03/07/91"},
      {"MM/DD/YY", march7, " 3/ 7/91"},
      {"mm/dd/yy", kNoDay, "  /  /  "},
      {"dd  yy", march7, "07  91"},
      {"dd  yyyy", march7, "07  1991"},
      {"dd.mm. und mm", march7, "07.03. und mm"},  // only the first run is filled
      {"yyyyyy", march7, "001991"},
      {"x", march7, "x"},
      {"mm/dd/yyyy and a long tail", march7, "03/07/1991 and a lon"},  // cut to 20
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, FormatDate(c.picture, c.day)) << c.picture;
}

TEST(FormatTime, Pictures) {
  EXPECT_EQ("14:05", FormatTime("hh:mm", 50700));
  EXPECT_EQ("14:05:09", FormatTime("hh:mm:ss", 50709));
  // Second 0 is midnight, a real time, and is written out; kNoTime on the next line leaves blanks.
  EXPECT_EQ("  00:00:00", FormatTime("  hh:mm:ss", 0));
  EXPECT_EQ("  :  ", FormatTime("hh:mm", kNoTime));
}

// d, m and y are what ParseDate hands back even when `valid` is false: a part that can't be read
// is 0, the others keep their value.
struct ParseCase {
  const char* picture;
  const char* text;
  int16_t d, m, y;
  bool valid;
};

// The year comes back as written, so 91 stays 91 although the date is tested as one of 1991. A
// blank year takes the 2026 passed in, but only because month and day were both read.
TEST(ParseDate, Cases) {
  const ParseCase cases[] = {
      {"mm-dd-yy", "12-24-9", 0, 0, 0, false},  // 7 characters for an 8-character picture
      {"mm-dd-yy", "12-24-  ", 24, 12, 2026, true},  // the current year fills in
      {"mm-dd-yy", "03-07-91", 7, 3, 91, true},
      {"mm-dd-yy", "02-30-91", 30, 2, 91, false},
      {"mm-dd-yy", "ab-07-91", 7, 0, 91, false},
      {"dd.mm.yyyy", " 1. 2.1999", 1, 2, 1999, true},
  };
  for (const auto& c : cases) {
    ParsedDate p = ParseDate(c.picture, c.text, 2026);
    EXPECT_EQ(c.d, p.day) << c.text;
    EXPECT_EQ(c.m, p.month) << c.text;
    EXPECT_EQ(c.y, p.year) << c.text;
    EXPECT_EQ(c.valid, p.valid) << c.text;
  }
  EXPECT_EQ(DateToDayNumber(7, 3, 1991),
            DateTextToDayNumber("mm-dd-yy", "03-07-91", 2026));
  EXPECT_EQ(kNoDay, DateTextToDayNumber("mm-dd-yy", "13-07-91", 2026));
}

// The current year is 1991 here, which tells a blank year from a written "00": the first gives
// 1991, the second 2000. 29 February 2000 is valid only if the year is windowed before the date is
// tested.
TEST(ParseDate, WindowedTwoDigitYears) {
  const ParseCase cases[] = {
      {"mm-dd-yy", "06-14-26", 14, 6, 2026, true},
      {"mm-dd-yy", "06-14-79", 14, 6, 2079, true},
      {"mm-dd-yy", "06-14-80", 14, 6, 1980, true},
      {"mm-dd-yy", "06-14-99", 14, 6, 1999, true},
      {"mm-dd-yy", "06-14-00", 14, 6, 2000, true},  // written, so not the current year
      {"mm-dd-yy", "06-14-  ", 14, 6, 1991, true},  // left blank: the current year
      {"mm-dd-yy", "02-29-00", 29, 2, 2000, true},  // 1900 had no 29 February
      {"mm-dd-yy", "02-29-01", 29, 2, 2001, false},
      {"dd.mm.yyyy", "01.02.1999", 1, 2, 1999, true},  // four digits stay
  };
  for (const auto& c : cases) {
    ParsedDate p = ParseDate(c.picture, c.text, 1991, TwoDigitYears::Windowed);
    EXPECT_EQ(c.d, p.day) << c.text;
    EXPECT_EQ(c.m, p.month) << c.text;
    EXPECT_EQ(c.y, p.year) << c.text;
    EXPECT_EQ(c.valid, p.valid) << c.text;
  }
  // The same text means 2026 with the window and, in the check after it, 1926 without.
  EXPECT_EQ(DateToDayNumber(14, 6, 2026),
            DateTextToDayNumber("mm-dd-yy", "06-14-26", 1991, TwoDigitYears::Windowed));
  EXPECT_EQ(DateToDayNumber(14, 6, 1926),
            DateTextToDayNumber("mm-dd-yy", "06-14-26", 1991));
}

TEST(Today, ReadsTheClock) {
  // Only now() has to be replaced: Today, CurrentTime and TodayText all take their time from it.
  // The fourth value, 4, is the weekday, Thursday.
  struct March : Clock {
    LocalDateTime now() const override { return {1991, 3, 7, 4, 14, 5, 9}; }
  } clock;
  EXPECT_EQ(DateToDayNumber(7, 3, 1991), Today(clock));
  EXPECT_EQ(50709, CurrentTime(clock));
  EXPECT_EQ("03/07/91", TodayText(clock, "mm/dd/yy"));
}

}  // namespace
