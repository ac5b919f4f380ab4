// SPDX-License-Identifier: GPL-2.0-or-later
// Date arithmetic and pictures.
#include "dates/dates.h"

// Converts between calendar dates and day numbers counted from 1 January 1600, and writes and
// reads both dates and times through pictures. A date passes IsValidDate before DateToDayNumber
// gives it a number; FormatDate goes back through DayNumberToDate and fills the picture's fields,
// while ParseDate takes the fields out of a text of the same length. Years below 100 are read as
// 19xx by the calendar functions, unless ParseDate was asked to window them first. The functions
// keep no state; the current time comes from the Clock passed in.
const char* const WeekdayNamesGerman[7] = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
const char* const WeekdayNamesEnglish[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
const char* const WeekdayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed",
                                             "Thu", "Fri", "Sat"};
const char* const MonthAbbreviations[13] = {"",    "Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug", "Sep",
                                            "Oct", "Nov", "Dec"};

namespace {

// The year as the calendar reads it: below 100 means 1900 + year, compared unsigned so
// that negative years stay negative.
int fullYear(int16_t year) { return uint16_t(year) < 100 ? 1900 + year : year; }

// ParseDate cuts the picture and the text alike, so their lengths can still be compared
// afterwards.
std::string cutPicture(std::string_view p) { return std::string(p.substr(0, 20)); }

bool isLetter(char c, char lower) { return c == lower || c == char(lower - 'a' + 'A'); }

// Position of the first run of `lower` (either case): the lower-case letter first,
// else the upper-case one; npos when neither occurs.
size_t fieldStart(const std::string& pic, char lower) {
  // Lower case wins even when it comes later: in "MM mm" the field starts at 3.
  size_t at = pic.find(lower);
  if (at == std::string::npos) at = pic.find(char(lower - 'a' + 'A'));
  return at;
}

// Writes the digits from the right into the first run of the letter. Digits that don't fit are
// dropped, so 1991 in "yy" gives "91"; the sign is dropped too.
void fillField(std::string& pic, char lower, int32_t n) {
  size_t start = fieldStart(pic, lower);
  if (start == std::string::npos) return;
  size_t end = start;
  while (end < pic.size() && isLetter(pic[end], lower)) ++end;
  uint32_t v = uint32_t(n < 0 ? -n : n);
  bool digitsLeft = true;
  for (size_t i = end; i-- > start;) {
    if (digitsLeft) {
      pic[i] = char('0' + v % 10);
      v /= 10;
      digitsLeft = v != 0;
    } else {
      // The case of the letter chooses the filling for unused places: 3 gives "03" in "mm" and "
      // 3" in "MM".
      pic[i] = pic[i] == lower ? '0' : ' ';
    }
  }
}

// Unlike fillField this reaches all occurrences of the letters, not just the first run, so letters
// in plain words of the picture are blanked as well.
void blankLetters(std::string& pic, const char* lowers) {
  for (char& c : pic)
    for (const char* l = lowers; *l; ++l)
      if (isLetter(c, *l)) c = ' ';
}

// The number in the text at the picture's field; 0 when there is none. `written`
// tells a number in the text ("00" too) from a field that holds none.
int extractField(const std::string& pic, const std::string& text, char lower,
                 bool* written = nullptr) {
  if (written) *written = false;
  size_t start = fieldStart(pic, lower);
  // A text of another length can't be lined up with the picture, so no field is read from it:
  // "12-24-9" gives nothing for "mm-dd-yy".
  if (start == std::string::npos || text.size() != pic.size()) return 0;
  std::string digits;
  // Blanks are skipped wherever they stand, so " 1" and "1 " both read as 1.
  for (size_t i = start; i < pic.size() && isLetter(pic[i], lower); ++i)
    if (text[i] != ' ') digits += text[i];
  if (digits.empty()) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    // Callers narrow the result to int16_t; stopping here also keeps `n` from overflowing in a
    // long field.
    if (n > 32767) return 0;
  }
  if (written) *written = true;
  return n;
}

}  // namespace

// Takes the year as it stands, without the 1900 rule, so callers expand short years first. The
// 4000-year exception lies outside the range IsValidDate accepts.
bool IsLeapYear(int16_t year) {
  return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int16_t month, int16_t year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(int16_t(fullYear(year))) ? 29 : 28;
    default:
      return 0;
  }
}

bool IsValidDate(int16_t day, int16_t month, int16_t year) {
  int y = fullYear(year);
  return day >= 1 && y >= 1600 && y <= 3999 && month >= 1 && month <= 12 &&
         day <= DaysInMonth(month, int16_t(y));
}

DayNumber DateToDayNumber(int16_t day, int16_t month, int16_t year) {
  int y = fullYear(year);
  if (!IsValidDate(day, month, int16_t(y))) return kNoDay;
  // January and February 1600 are handled apart, because the formula below would put them in the
  // year before its start.
  if (y == 1600 && month == 1) return day - 1;
  if (y == 1600 && month == 2) return day + 30;
  int m;
  // The year is counted from March (0) to February (11), which puts the leap day at its end.
  if (month > 2) {
    m = month - 3;
  } else {
    m = month + 9;
    --y;
  }
  // For 1 January 2000, m is 10 and yy is 399: 36159 + 109572 + 306 + 1 + 59 = 146097. The 59
  // makes 1 March 1600 day 60.
  int32_t yy = y - 1600;
  return (1461 * (yy % 100)) / 4 + (146097 * (yy / 100)) / 4 + (153 * m + 2) / 5 + day +
         59;
}

CalendarDate DayNumberToDate(DayNumber n) {
  if (n == kNoDay) return {};
  if (n < 60) {
    if (n <= 30) return {int16_t(n + 1), 1, 1600};
    return {int16_t(n - 30), 2, 1600};
  }
  // Undoes the March-based formula. 146097 gives t = 584151, q = 3, year 399, month 10 and day 1;
  // the step below turns these into January of year 400, that is 2000.
  int32_t t = 4 * (n - 59) - 1;
  int32_t q = t / 146097;
  int32_t d = 4 * ((t % 146097) / 4) + 3;
  int32_t year = d / 1461 + 100 * q;
  int32_t e = 5 * (((d % 1461) + 4) / 4) - 3;
  int32_t month = e / 153;
  int32_t day = ((e % 153) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    ++year;
  }
  return {int16_t(day), int16_t(month), int16_t(year + 1600)};
}

int DayOfWeek(DayNumber n) {
  // Day 0 was a Saturday, hence the 6. The remainder of a negative number can be negative in C++
  // and is brought back into 0 to 6.
  int r = (n + 6) % 7;
  return r < 0 ? r + 7 : r;
}

DateSpan DateDifference(DayNumber first, DayNumber second) {
  if (first > second) std::swap(first, second);
  CalendarDate a = DayNumberToDate(first), b = DayNumberToDate(second);
  int d1 = a.day, m1 = a.month, y1 = a.year, d2 = b.day, m2 = b.month, y2 = b.year;
  // Days are borrowed before months, since the borrow lowers m2 and may make a year borrow
  // necessary. From 15 June 1960 to 14 June 1991, May lends 31 days: 30 days, 11 months, 30 years.
  if (d2 < d1) {
    if (--m2 < 1) {
      m2 = 12;
      --y2;
    }
    d2 += DaysInMonth(int16_t(m2), int16_t(y2));
  }
  DateSpan s;
  s.days = d2 - d1;
  if (m2 < m1) {
    m2 += 12;
    --y2;
  }
  s.months = m2 - m1;
  s.years = y2 - y1;
  return s;
}

DayTimeSpan DateTimeDifference(DayNumber day1, SecondsOfDay sec1, DayNumber day2,
                               SecondsOfDay sec2) {
  // Day and time are swapped together, so each time stays with its own day.
  if (day1 > day2 || (day1 == day2 && sec1 > sec2)) {
    std::swap(day1, day2);
    std::swap(sec1, sec2);
  }
  DayTimeSpan s;
  s.days = int16_t(day2 - day1);
  if (sec2 < sec1) {
    s.days = int16_t(s.days - 1);
    sec2 += 86400;
  }
  s.seconds = sec2 - sec1;
  return s;
}

SecondsOfDay HmsToSeconds(uint8_t hour, uint8_t minute, uint8_t second) {
  // Minutes and seconds are not limited singly; the sum wraps instead, so 23:59:60 is 0.
  return ((hour % 24) * 3600 + minute * 60 + second) % 86400;
}

Hms SecondsToHms(SecondsOfDay t) {
  // This looks the same as midnight, so FormatTime tests for kNoTime itself.
  if (t == kNoTime) return {};
  Hms h;
  h.hour = t / 3600;
  h.minute = (t - 3600 * h.hour) / 60;
  h.second = t % 60;
  return h;
}

DayNumber Today(const Clock& clock) {
  LocalDateTime now = clock.now();
  return DateToDayNumber(int16_t(now.day), int16_t(now.month), int16_t(now.year));
}

SecondsOfDay CurrentTime(const Clock& clock) {
  LocalDateTime now = clock.now();
  return HmsToSeconds(uint8_t(now.hour), uint8_t(now.minute), uint8_t(now.second));
}

std::string FormatDate(std::string_view picture, DayNumber n) {
  std::string pic = cutPicture(picture);
  if (n == kNoDay) {
    blankLetters(pic, "mdy");
    return pic;
  }
  CalendarDate d = DayNumberToDate(n);
  fillField(pic, 'm', d.month);
  fillField(pic, 'd', d.day);
  fillField(pic, 'y', d.year);
  return pic;
}

std::string TodayText(const Clock& clock, std::string_view picture) {
  return FormatDate(picture, Today(clock));
}

std::string FormatTime(std::string_view picture, SecondsOfDay t) {
  std::string pic = cutPicture(picture);
  if (t == kNoTime) {
    blankLetters(pic, "hms");
    return pic;
  }
  Hms h = SecondsToHms(t);
  fillField(pic, 'h', h.hour);
  fillField(pic, 'm', h.minute);
  fillField(pic, 's', h.second);
  return pic;
}

int16_t WindowedYear(int16_t year) {
  if (year < 0 || year > 99) return year;
  return int16_t(year < 80 ? 2000 + year : 1900 + year);
}

ParsedDate ParseDate(std::string_view picture, std::string_view text, int16_t currentYear,
                     TwoDigitYears years) {
  std::string pic = cutPicture(picture), txt = cutPicture(text);
  ParsedDate p;
  p.month = int16_t(extractField(pic, txt, 'm'));
  p.day = int16_t(extractField(pic, txt, 'd'));
  bool written = false;
  p.year = int16_t(extractField(pic, txt, 'y', &written));
  // Windowing comes before the filling below: a written "00" becomes 2000 and is no longer taken
  // for a missing year. With As1900s it stays 0 and is replaced by `currentYear`.
  if (years == TwoDigitYears::Windowed && written) p.year = WindowedYear(p.year);
  if (p.month != 0 && p.day != 0 && p.year == 0) p.year = currentYear;
  // A short year is tested as 19xx but kept as written, so `year` may be 91 in a valid date.
  p.valid = IsValidDate(p.day, p.month, p.year);
  return p;
}

DayNumber DateTextToDayNumber(std::string_view picture, std::string_view text,
                              int16_t currentYear, TwoDigitYears years) {
  ParsedDate p = ParseDate(picture, text, currentYear, years);
  return p.valid ? DateToDayNumber(p.day, p.month, p.year) : kNoDay;
}
