// SPDX-License-Identifier: GPL-2.0-or-later
// The first values of a run's records.
#include "context/run_start.h"

#include <string>

#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "dates/dates.h"
#include "platform/clock.h"
#include "platform/environment.h"

// The three header labels are padded to six characters, so the values after them start in one
// column.
void setEnglishLabels(RunState& s) {
  s.FromLabel = "From: ";
  s.ToLabel = "To:   ";
  s.SubjectLabel = "Subj: ";
  s.TextFollowsLine =
      "-----------------  M E S S A G E   T E X T   F O L L O W S  -----------------";
  s.TextEndsLine =
      "-----------------  E N D   O F   M E S S A G E   T E X T    -----------------";
}

// Overwrites the same five texts, padded to eight characters here. It has to run after
// initialiseRunRecords, which puts the English ones back.
void setGermanLabels(RunState& s) {
  s.FromLabel = "Von:    ";
  s.ToLabel = "An:     ";
  s.SubjectLabel = "Betreff:";
  s.TextFollowsLine =
      "-----------------  Es folgt der Nachrichtentext  -----------------";
  s.TextEndsLine = "-----------------   Ende des Nachrichtentextes   -----------------";
}

void initialiseRunRecords(SystemConfig& config, RunState& state, RunTexts& texts,
                          Log& log, const Clock& clock) {
  // Both records are replaced whole, so values set in them before this call are lost.
  config = SystemConfig{};
  state = RunState{};
  state.TzText = envValue("TZ");
  state.configPath = programDir() + "/VELMOR.SYS";
  state.Verbose = true;
  state.VersionSuffix = " ";
  // Needs the suffix set just above; the date stays empty until prepareRunDates rebuilds the line.
  log.headerLine = logHeaderLine({}, state.VersionSuffix.view());
  state.today = Today(clock);
  // Seconds since midnight: 13:38:55 starts the counter at 49135.
  texts.msgidCounter = uint32_t(CurrentTime(clock));
  setEnglishLabels(state);
}

void prepareRunDates(RunTexts& texts, Log& log, const RunState& state,
                     const Clock& clock) {
  LocalDateTime now = clock.now();
  DayNumber today = Today(clock);
  SecondsOfDay time = CurrentTime(clock);
  // A month outside 1 to 12 takes entry 0, so the index stays within the table.
  std::string month =
      MonthAbbreviations[now.month >= 1 && now.month <= 12 ? now.month : 0];
  // The log date carries the real four-digit year.
  std::string date = std::string(WeekdayAbbreviations[DayOfWeek(today)]) + " " +
                     FormatDate("dd  yyyy", today) + FormatTime(" hh:mm", time);
  // Position 7 lies between the two blanks left by "dd  yyyy": "Sat 05  1991 13:38" becomes "Sat
  // 05 Jan 1991 13:38".
  date.insert(7, month);
  texts.logDateText = date;
  log.headerLine = logHeaderLine(date, state.VersionSuffix.view());
  std::string fts = FormatDate("dd  yy", today) + FormatTime("  hh:mm:ss", time);
  fts += std::string(2, '\0');
  // The month makes 21 bytes of the 18, so the cut drops the second NUL and keeps the first.
  fts.insert(3, month);
  texts.ftsDateText = fts;  // cut to the 20 bytes of the header field
}
