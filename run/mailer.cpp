// SPDX-License-Identifier: GPL-2.0-or-later
// Mailer coupling: the flags from the environment, rescan semaphores and the session
// file.
#include "run/mailer.h"

#include <string>

#include "msgstore/renumber.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/run.h"

void ReadMailerFlags(Run& run) {
  RunState& s = run.state;
  s.VlmrOptions = envValue("VLMROPT");
  std::string_view opts = s.VlmrOptions.view();
  auto has = [&](std::string_view w) { return opts.find(w) != std::string_view::npos; };
  s.DBridgeMode = has("DBRIDGE") || !envValue("DBRIDGE").empty();
  s.GoldEdMode = has("GOLDED");
  s.TosserMode = has("TOSSER");
  s.FrontDoorMode = has("FRODO") || !envValue("FD").empty();
}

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
  if (renumberArea(run.area, run.config, run.os.console, run.log)) SignalMailerRescan();
}
