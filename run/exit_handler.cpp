// SPDX-License-Identifier: GPL-2.0-or-later
// Exit handling.
#include "run/exit_handler.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/run.h"

void RestoreDirectories(Run& run) {
  if (!run.state.SavedDriveDir.empty() && !changeDir(run.state.SavedDriveDir))
    throwIoFault("change to", run.state.SavedDriveDir, errno);
  if (!changeDir(run.state.StartDir))
    throwIoFault("change to", run.state.StartDir, errno);
}

namespace {

// VELMOR.ERR in the current directory. A file that cannot be written is said on
// standard error and leaves the external error's code in place: that code is what
// the script acts on.
void writeErrorFile(const Run& run, bool inStartDir) {
  run.os.console.flush();  // its console line comes first on a terminal
  if (!inStartDir) {
    std::fprintf(stderr,
                 "velmor: VELMOR.ERR not written: the start directory %s can't "
                 "be entered\n",
                 run.state.StartDir.c_str());
    std::fflush(stderr);
    return;
  }
  std::string err = "Abnormal ending of Velmor\r\n-------------------------\r\nError : ";
  err += std::to_string(run.state.error.code) + " Reason: ";
  err += run.state.error.reason.view();
  err += "\r\n\r\n";
  try {
    writeFileAtomic(resolveCase(currentDir() + "/VELMOR.ERR"), err);
  } catch (const IoFault& fault) {
    std::fprintf(stderr, "velmor: VELMOR.ERR could not be written: %s %s: %s\n",
                 fault.operation.c_str(), fault.path.c_str(), fault.reason.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

int ExitHandler(Run& run, int code) {
  bool inStartDir = true;
  try {
    RestoreDirectories(run);
  } catch (const IoFault& fault) {
    // Without an external error this is the run's fault; with one, that error stays
    // what the script sees, and VELMOR.ERR is written only in the start directory.
    if (run.state.error.code == 0) throw;
    ReportIoFault(run, fault);
    inStartDir = changeDir(run.state.StartDir);
  }
  closeLog(run.log);
  Console& con = run.os.console;
  const SystemConfig& cfg = run.config;
  if (cfg.areaFixExitCode != 0 && run.state.AreaFixDetected) {
    uint8_t level = cfg.areaFixExitCode;
    if (cfg.raidExitCode != 0 && run.state.RaidDetected)
      level = uint8_t(level + cfg.raidExitCode);
    con.writeLine("AreaFix/AreaMgr Message detected, exit with Errorlevel " +
                  std::to_string(level));
    return level;
  }
  if (cfg.raidExitCode != 0 && run.state.RaidDetected) {
    con.writeLine("Raid/Tick Message detected, exit with Errorlevel " +
                  std::to_string(cfg.raidExitCode));
    return cfg.raidExitCode;
  }
  if (run.state.error.code != 0) {
    con.writeLine("External Error see file VELMOR.ERR");
    con.soundAlarm();
    writeErrorFile(run, inStartDir);
    return run.state.error.code;
  }
  return code;
}

int OutOfMemoryHandler(Run& run) {
  run.os.console.writeLine("Not enough memory to run Velmor (< 190 kb) ");
  ReportFatalCause(run.os.console, run.log,
                   "out of memory: a memory request of the run could not be met");
  RestoreDirectories(run);
  run.os.console.soundAlarm();
  return kExitOutOfMemory;
}

int ReportIoFault(Run& run, const IoFault& fault) {
  ReportFatalCause(
      run.os.console, run.log,
      "I/O error: " + fault.operation + " " + fault.path + ": " + fault.reason);
  return kExitIoFault;
}
