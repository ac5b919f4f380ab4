// SPDX-License-Identifier: GPL-2.0-or-later
// The log file.
#include "context/log.h"

#include <cerrno>
#include <cstring>

#include "context/config.h"
#include "context/run_state.h"
#include "context/stop.h"
#include "dates/dates.h"
#include "platform/console.h"
#include "platform/paths.h"

std::string logPathText(const SystemConfig& config, std::string_view systemDir) {
  if (!config.logPath.empty()) return config.logPath.str();
  std::string path = joinPath(systemDir, "VELMOR.LOG");
  // A configured system directory keeps the record's 40 characters; the program's
  // own directory is a host path and is never cut.
  if (!config.systemDir.empty() && path.size() > 40) path.resize(40);
  return path;
}

std::string logFilePath(const SystemConfig& config, std::string_view systemDir) {
  return resolvePath(logPathText(config, systemDir));
}

namespace {

// The stop of a run that can't have its log or its lock. The console names the
// likeliest cause, another run; standard error names the real one.
[[noreturn]] void stopUnusable(Console& console, Log& log, const std::string& cause) {
  console.writeLine("Logfile used by another program! Choose a separate one for Velmor.");
  ReportFatalCause(console, log, cause);
  console.soundAlarm();
  throw RunStop{kExitLogUnusable};
}

}  // namespace

FileHandle lockLog(Console& console, Log& log, const SystemConfig& config,
                   std::string_view systemDir) {
  log.pathText = logPathText(config, systemDir);
  log.path = resolvePath(log.pathText);
  FileHandle file;
  bool opened = file.tryOpen(log.path, FileHandle::Access::AppendCreate);
  if (!opened || !file.tryLock()) {
    int err = errno;
    if (!opened)
      stopUnusable(console, log, "can't open the log " + hostCause(log.pathText, err));
    if (err == EWOULDBLOCK)
      stopUnusable(console, log,
                   "can't use the log " + log.path + ": another process holds its lock");
    stopUnusable(console, log,
                 "can't lock the log " + log.path + ": " + std::strerror(err));
  }
  return file;
}

FileHandle lockNetmailArea(Console& console, Log& log, const SystemConfig& config) {
  FileHandle area;
  std::string_view text = config.netmailDir.view();
  if (text.empty()) return area;
  std::string dir = resolvePath(text);
  if (!area.tryOpenDirectory(dir)) {
    int err = errno;
    // No directory there to work on: the run stops where it enters it, before it
    // touches a message.
    if (err == ENOENT || err == ENOTDIR || err == EACCES || err == ELOOP ||
        err == ENAMETOOLONG)
      return FileHandle();
    stopUnusable(
        console, log,
        "can't open the netmail directory " + hostCause(text, err) + " to lock it");
  }
  if (!area.tryLock()) {
    int err = errno;
    if (err == EWOULDBLOCK)
      stopUnusable(console, log,
                   "can't work on the netmail directory " + dir +
                       ": another process holds its lock");
    stopUnusable(console, log,
                 "can't lock the netmail directory " + dir + ": " + std::strerror(err));
  }
  return area;
}

void openLog(Console& console, Log& log, const SystemConfig& config,
             std::string_view systemDir) {
  // The area first: a run that finds it busy creates no log where rotation took one.
  log.areaLock = lockNetmailArea(console, log, config);
  log.file = lockLog(console, log, config, systemDir);
  log.logHeaderWritten = false;
}

std::string logHeaderLine(std::string_view date, std::string_view versionSuffix) {
  std::string line = "----------  ";
  line += date.substr(0, 11);
  if (date.size() >= 15) line += date.substr(13, 2);
  line += " [";
  line += kVersion;
  line += versionSuffix;
  line += "]";
  return line;
}

void logEntry(Log& log, char marker) {
  if (!log.logHeaderWritten) {
    log.pending += "\r\n" + log.headerLine + "\r\n";
    log.logHeaderWritten = true;
  }
  log.pending += marker;
  log.pending += ' ';
  log.pending += FormatTime("hh:mm:ss", log.clock ? CurrentTime(*log.clock) : 0);
  log.pending += "  ";
}

// Control bytes of a text (a name or subject is the sender's own) are written in caret
// form, ^M for a CR: a sender can neither start a log line of his own nor send a
// terminal that shows the log his control sequences.
void logWrite(Log& log, std::string_view text) {
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7F) {
      log.pending += ch;
    } else {
      log.pending += '^';
      log.pending += b == 0x7F ? '?' : char(b + 0x40);
    }
  }
}

void logEndLine(Log& log) {
  log.pending += "\r\n";
  std::string line = std::move(log.pending);
  log.pending.clear();
  if (log.holding)
    log.held += line;
  else if (log.file.isOpen())
    log.file.append(line);
}

void holdLog(Log& log) { log.holding = true; }

void releaseHeldLog(Log& log) {
  log.holding = false;
  std::string lines = std::move(log.held);
  log.held.clear();
  if (!lines.empty() && log.file.isOpen()) log.file.append(lines);
}

void dropHeldLog(Log& log) {
  log.holding = false;
  log.held.clear();
}

std::string takeHeldLog(Log& log) {
  std::string lines = std::move(log.held);
  log.held.clear();
  return lines;
}

void writeLogEntries(Log& log, std::string_view entries) {
  if (entries.empty()) return;
  if (log.holding)
    log.held += entries;
  else if (log.file.isOpen())
    log.file.append(entries);
}

void logLineAtOnce(Log& log, char marker, std::string_view text) {
  const bool holding = log.holding;
  std::string pending = std::move(log.pending);
  log.pending.clear();
  log.holding = false;
  try {
    logLine(log, marker, text);
  } catch (...) {
    log.holding = holding;
    log.pending = std::move(pending);
    throw;
  }
  log.holding = holding;
  log.pending = std::move(pending);
}

void logLine(Log& log, char marker, std::string_view text) {
  logEntry(log, marker);
  logWrite(log, text);
  logEndLine(log);
}

void closeLog(Log& log) {
  log.file.close();
  log.areaLock = FileHandle();  // nothing was written through it to fail
}
