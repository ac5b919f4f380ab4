// The log file.
#include "msgstore/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "dates/dates.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/run.h"

void openLog(Run& run) {
  if (run.config.logPath.empty()) {
    std::string path = joinPath(run.state.systemDir, "VELMOR.LOG");
    // A configured system directory keeps the record's 40 characters; the program's
    // own directory is a host path and is never cut.
    if (!run.config.systemDir.empty() && path.size() > 40) path.resize(40);
    run.config.logPath = path;
    run.log.path = resolvePath(path);
  } else {
    run.log.path = resolvePath(run.config.logPath.view());
  }
  int fd = open(run.log.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    run.os.console.writeLine(
        "Logfile used by another program! Choose a separate one for Velmor.");
    run.os.console.soundAlarm();
    throw RunStop{9};
  }
  run.log.fd = fd;
  run.log.logHeaderWritten = false;
}

std::string logHeaderLine(const Run& run) {
  std::string_view date = run.msg.logDateText.view();
  std::string line = "----------  ";
  line += date.substr(0, 11);
  if (date.size() >= 15) line += date.substr(13, 2);
  line += " [";
  line += kVersion;
  line += run.state.VersionSuffix.view();
  line += "]";
  return line;
}

void logEntry(Run& run, char marker) {
  if (!run.log.logHeaderWritten) {
    run.log.pending += "\r\n" + logHeaderLine(run) + "\r\n";
    run.log.logHeaderWritten = true;
  }
  run.log.pending += marker;
  run.log.pending += ' ';
  run.log.pending += FormatTime("hh:mm:ss", CurrentTime(run.os.clock));
  run.log.pending += "  ";
}

void logWrite(Run& run, std::string_view text) { run.log.pending += text; }

void logEndLine(Run& run) {
  run.log.pending += "\r\n";
  std::string_view rest = run.log.pending;
  while (!rest.empty() && run.log.fd >= 0) {
    ssize_t n = write(run.log.fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      run.log.pending.clear();
      throwIoFault("write", run.log.path, err);
    }
    rest.remove_prefix(size_t(n));
  }
  run.log.pending.clear();
}

void logLine(Run& run, char marker, std::string_view text) {
  logEntry(run, marker);
  logWrite(run, text);
  logEndLine(run);
}

void closeLog(Run& run) {
  if (run.log.fd < 0) return;
  int fd = run.log.fd;
  run.log.fd = -1;
  if (close(fd) != 0) throwIoFault("close", run.log.path, errno);
}
