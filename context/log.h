// SPDX-License-Identifier: GPL-2.0-or-later
// The log VELMOR.LOG: opened once per run under an exclusive lock, a header line per
// run written with the first entry, and one line per action, each line ending CR LF.
// With it the run locks its netmail directory, so that one run at a time works on an
// area.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

struct Run;
class Clock;

// The header line of a run, without its line end: "----------  " and the date of
// `logDateText` ("Sat 05 Jan 1991 13:38" gives "Sat 05 Jan 91"), then the version.
std::string logHeaderLine(std::string_view logDateText, std::string_view versionSuffix);

// The log of one run. Its entries go out through logEntry, logWrite and logEndLine;
// nothing else of the run is needed to write them.
struct Log {
  FileHandle file;      // open from openLog to closeLog
  FileHandle areaLock;  // the netmail directory, locked from openLog to closeLog
  std::string path;     // host path in use
  bool logHeaderWritten = false;
  std::string pending;  // the entry being written, sent out with its line end
  // Written before the first entry of the run; start-up sets it with the run's date.
  std::string headerLine = logHeaderLine({}, {});
  const Clock* clock = nullptr;  // the time of each entry
};

// Locks the netmail directory (lockNetmailArea), then works out the log path (the
// configured one, else the system directory + VELMOR.LOG) and opens it for appending
// under an exclusive lock, creating it when missing. When either fails, or another
// program holds either lock: the console message, the alarm, and a RunStop with
// kExitLogUnusable.
void openLog(Run& run);
// The log's host path (the configured one, else the system directory + VELMOR.LOG).
std::string logFilePath(Run& run);
// The same path, open and lock, without making it the run's log: the maintenance
// commands hold it while they change the area, so that they never work beside a run.
// The lock goes with the handle.
FileHandle lockLog(Run& run);
// The one-run-at-a-time lock: an exclusive lock on the netmail directory itself, held
// by the handle. Log rotation never moves it, and every run on one area locks the same
// directory however its path is written. Held by another process: as openLog. A
// netmail directory that is not there to open (missing, not a directory, not
// readable) gives an empty handle: the run stops where it enters it.
FileHandle lockNetmailArea(Run& run);
// Starts an entry: the run's header when not yet written, then the marker, a blank,
// the time "hh:mm:ss" and two blanks.
void logEntry(Log& log, char marker);
// Adds text to the entry being written; control bytes (below 32, and 127) are written
// as ^ and a letter, ^M for a CR.
void logWrite(Log& log, std::string_view text);
// Ends the entry with CR LF and writes it out; a failing write is an I/O fault.
void logEndLine(Log& log);
// logEntry, logWrite and logEndLine in one.
void logLine(Log& log, char marker, std::string_view text);
// Closes the log and releases the netmail directory's lock.
void closeLog(Run& run);
