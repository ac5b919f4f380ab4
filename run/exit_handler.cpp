// Exit handling.
#include "run/exit_handler.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "context/run.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

void RestoreDirectories(Run& run) {
  if (!run.state.SavedDriveDir.empty() && !changeDir(run.state.SavedDriveDir))
    throwIoFault("change to", run.state.SavedDriveDir, errno);
  if (!changeDir(run.state.StartDir))
    throwIoFault("change to", run.state.StartDir, errno);
}

int ExitHandler(Run& run, int code) {
  RestoreDirectories(run);
  closeLog(run);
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
  if (run.state.ErrorCode != 0) {
    con.writeLine("External Error see file VELMOR.ERR");
    con.soundAlarm();
    std::string err =
        "Abnormal ending of Velmor\r\n-------------------------\r\nError : ";
    err += std::to_string(run.state.ErrorCode) + " Reason: ";
    err += run.state.ErrorReason.view();
    err += "\r\n\r\n";
    writeFileAtomic(resolveCase(currentDir() + "/VELMOR.ERR"), err);
    return run.state.ErrorCode;
  }
  return code;
}

int OutOfMemoryHandler(Run& run) {
  run.os.console.writeLine("Not enough memory to run Velmor (< 190 kb) ");
  RestoreDirectories(run);
  run.os.console.soundAlarm();
  return kExitOutOfMemory;
}

int ReportIoFault(const IoFault& fault) {
  std::fprintf(stderr, "velmor: I/O error: %s %s: %s\n", fault.operation.c_str(),
               fault.path.c_str(), fault.reason.c_str());
  std::fflush(stderr);
  return kExitIoFault;
}
