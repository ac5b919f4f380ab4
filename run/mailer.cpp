// Mailer coupling through files: rescan semaphores and the session file.
#include "run/mailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "msgstore/renumber.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/run.h"

void SignalMailerRescan() {
  std::string fd = envValue("FD");
  std::string dbridge = envValue("DBRIDGE");
  if (!fd.empty())
    touchEmptyFile(resolvePath(joinPath(fd, "FDRESCAN.NOW")));
  else if (!dbridge.empty())
    touchEmptyFile(resolvePath(joinPath(dbridge, "DBRIDGE.RSN")));
}

bool MailSessionActive() {
  std::string fd = envValue("FD");
  std::string dir = fd.empty() ? std::string("/") : resolvePath(fd);
  try {
    return !findFiles(dir, "FDINSESS.*").empty();
  } catch (const IoFault&) {
    return false;
  }
}

void RenumberAtEnd(Run& run) {
  if (run.state.FrontDoorMode && MailSessionActive()) {
    Console& con = run.os.console;
    con.endLine();
    con.writeLine("Can't RENUM! Mailsession in progress\a");
    return;
  }
  renumberArea(run);
}
