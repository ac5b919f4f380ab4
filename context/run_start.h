// SPDX-License-Identifier: GPL-2.0-or-later
// The first values of a run's records, before its configuration is read: the run
// state's defaults and its English labels, the MSGID counter, and the date texts of
// the log and of the messages the run writes.
#pragma once

class Clock;
struct Log;
struct RunState;
struct RunTexts;
struct SystemConfig;

// Empty configuration; the state's defaults (verbose, version suffix, TZ from the
// environment, VELMOR.SYS beside the program, today), the English labels, the MSGID
// counter from the time of day, and the log's header line without a date yet.
void initialiseRunRecords(SystemConfig& config, RunState& state, RunTexts& texts,
                          Log& log, const Clock& clock);
// The date texts of the run from the clock: the log's ("Sat 05 Jan 1991 13:38", and
// with it the log's header line) and the header field's ("05 Jan 91  13:38:55").
void prepareRunDates(RunTexts& texts, Log& log, const RunState& state,
                     const Clock& clock);
// The labels of the texts the run writes into returned messages.
void setEnglishLabels(RunState& state);
void setGermanLabels(RunState& state);
