// SPDX-License-Identifier: GPL-2.0-or-later
// The log VELMOR.LOG: opened once per run under an exclusive lock, a header line per
// run written with the first entry, and one line per action, each line ending CR LF.
// With it the run locks its netmail directory, so that one run at a time works on an
// area.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

class Clock;
class Console;
struct SystemConfig;

// The header line of a run, without its line end: "----------  " and the date of
// `logDateText` ("Sat 05 Jan 1991 13:38" gives "Sat 05 Jan 91"), then the version.
std::string logHeaderLine(std::string_view logDateText, std::string_view versionSuffix);

// The log of one run. Its entries go out through logEntry, logWrite and logEndLine;
// nothing else of the run is needed to write them.
struct Log {
  FileHandle file;      // open from openLog to closeLog
  FileHandle areaLock;  // the netmail directory, locked from openLog to closeLog
  std::string path;     // host path in use
  // The path as written, as the messages show it: the configured text, else the
  // system directory + VELMOR.LOG.
  std::string pathText;
  bool logHeaderWritten = false;
  std::string pending;  // the entry being written, sent out with its line end
  // Written before the first entry of the run; start-up sets it with the run's date.
  std::string headerLine = logHeaderLine({}, {});
  const Clock* clock = nullptr;  // the time of each entry
  // While held, finished entries wait here instead of going to the file: the lines of
  // one message's steps, written once what they say is done.
  bool holding = false;
  std::string held;
};

// Holds the finished entries from now on.
void holdLog(Log& log);
// Writes the held entries and stops holding; a failing write is an I/O fault.
void releaseHeldLog(Log& log);
// Forgets the held entries (what they said was not done) and stops holding.
void dropHeldLog(Log& log);
// Takes out the entries held so far, for a commit that writes them once its changes
// are in place; holding goes on.
std::string takeHeldLog(Log& log);
// Writes finished entries that takeHeldLog gave: held while holding, else at once; a
// failing write is an I/O fault.
void writeLogEntries(Log& log, std::string_view entries);
// logLine, written at once even while entries are held: for a change of another file
// that is done when it is logged. An entry being written stays as it is.
void logLineAtOnce(Log& log, char marker, std::string_view text);

// Locks the netmail directory (lockNetmailArea), then the log (lockLog), which stays
// open for appending until closeLog. When either fails, or another program holds
// either lock: the console message, the alarm, and a RunStop with kExitLogUnusable.
void openLog(Console& console, Log& log, const SystemConfig& config,
             std::string_view systemDir);
// The log's path as written: the configured one, else `systemDir` (the system
// directory in use) + VELMOR.LOG, cut to the record's 40 characters when the system
// directory is configured; the program's own directory is a host path and never cut.
std::string logPathText(const SystemConfig& config, std::string_view systemDir);
// The host path of logPathText.
std::string logFilePath(const SystemConfig& config, std::string_view systemDir);
// Opens the log at that path (creating it when missing) and locks it, without making it
// the run's log; log.path and log.pathText name it. The maintenance commands hold it
// while they change the area, so that they never work beside a run. The lock goes with
// the handle. Failing or held: as openLog.
FileHandle lockLog(Console& console, Log& log, const SystemConfig& config,
                   std::string_view systemDir);
// The one-run-at-a-time lock: an exclusive lock on the netmail directory itself, held
// by the handle. Log rotation never moves it, and every run on one area locks the same
// directory however its path is written. Held by another process: as openLog. A
// netmail directory that is not there to open (missing, not a directory, not
// readable) gives an empty handle: the run stops where it enters it.
FileHandle lockNetmailArea(Console& console, Log& log, const SystemConfig& config);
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
void closeLog(Log& log);
