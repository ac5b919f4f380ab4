// SPDX-License-Identifier: GPL-2.0-or-later
// Stops and exit codes: a step that ends the run throws a RunStop, which only main
// catches; an external error is recorded first, so that the exit handling writes
// VELMOR.ERR and ends with its number. Every fatal stop also says its cause in host
// terms on standard error, and in the log while it is open, where a script and the
// sysop see it even when the console goes nowhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "textutil/fixed_text.h"

class Console;
struct Log;

// The external error of a run: its number (0 = none), the code the run ends with, and
// the reason that VELMOR.ERR gives.
struct ExternalError {
  uint8_t code = 0;
  FixedText<80> reason;
};

// The run's own exit codes.
constexpr int kExitNormal = 0;
constexpr int kExitLogUnusable = 9;
constexpr int kExitNoConfig = 16;  // VELMOR.SYS missing or unreadable
constexpr int kExitOutOfMemory = 17;
// A file operation failed where the run has no reaction of its own.
constexpr int kExitIoFault = 20;

// External errors: recorded with a reason, reported in VELMOR.ERR, and the exit code.
constexpr uint8_t kErrorHighMsgNo = 12;     // a message number above 2000
constexpr uint8_t kErrorOtherDir = 13;      // BadMail, RecMail or netmail not entered
constexpr uint8_t kErrorNetmailDir = 14;    // the netmail directory not entered
constexpr uint8_t kErrorNoNodelist = 18;    // a nodelist pattern finds no numbered file
constexpr uint8_t kErrorIndexMissing = 19;  // no nodelist directory, or no valid index

// A stop: thrown by the step that ends the run, caught only by main.
struct RunStop {
  int exitCode;
};

// Records an external error, reports "error N: " + `cause` (the reason when no cause
// is given) through ReportFatalCause, and ends the run; ExitHandler turns it into
// VELMOR.ERR and the exit code.
[[noreturn]] void StopWithExternalError(Console& console, Log& log, ExternalError& error,
                                        uint8_t code, std::string_view reason,
                                        std::string_view cause = {});

// The cause of a fatal stop: "velmor: " + `text` as one line on standard error and,
// while the log is open, a "!" line with `text` in the log. Never throws: a log that
// fails here is only mentioned on standard error, the stop goes on.
void ReportFatalCause(Console& console, Log& log, std::string_view text) noexcept;
// The same report for a problem that the run goes on after (a message it could not
// write as it should).
void ReportProblem(Console& console, Log& log, std::string_view text) noexcept;
