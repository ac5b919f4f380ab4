// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and the run sequence.
#include "run/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "context/run_start.h"
#include "dates/dates.h"
#include "generate/reminders.h"
#include "msgstore/scan.h"
#include "nodelist/check.h"
#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/command_line.h"
#include "run/exit_handler.h"
#include "run/mailer.h"
#include "run/run.h"
#include "run/scan_loop.h"
#include "textutil/text.h"

namespace {

constexpr uint8_t kLightGrey = 7;

}  // namespace

namespace {

void applyColourDefaults(SystemConfig& c) {
  if (c.normalColour == 0) c.normalColour = 7;
  if (c.highlightColour == 0) c.highlightColour = 15;
  if (c.warningColour == 0) c.warningColour = 14;
  if (c.thirdColour == 0) c.thirdColour = 3;
}

std::string atPrefixed(std::string_view domain) {
  std::string s(1, '@');
  s.append(domain);
  return s;
}

void prefixAkaDomains(SystemConfig& c) {
  for (int i = 0; i < c.akaCount; ++i) {
    FixedText<13>& d = c.akas[i].domain;
    if (!d.empty()) d = atPrefixed(d.view());
  }
}

void showActiveAkas(Run& run) {
  Console& con = run.os.console;
  for (int i = 0; i < run.config.akaCount; ++i) {
    const AkaEntry& a = run.config.akas[i];
    if (!a.active) continue;
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write("Aka  ");
    selectColour(run.os.console, run.config, ColourRole::Highlight);
    std::string zone = std::to_string(a.zone);
    con.write(std::string(zone.size() < 4 ? 4 - zone.size() : 0, ' ') + zone + ":" +
              std::to_string(a.net) + "/" + std::to_string(a.node));
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write(a.domain.view());
    con.endLine();
  }
  con.endLine();
}

}  // namespace

void InitialiseRun(Run& run) {
  initialiseRunRecords(run.config, run.state, run.texts, run.log, run.os.clock);
}

std::string ExpandConfigPath(std::string_view path, std::string_view serverPrefix) {
  std::string p(path);
  if (p.find("\\\\") != std::string::npos) p = std::string(serverPrefix) + p.substr(1);
  size_t open = p.find('%');
  if (open != std::string::npos) {
    size_t close = p.find('%', open + 1);
    if (close != std::string::npos) {
      std::string value = envValue(p.substr(open + 1, close - open - 1));
      p = p.substr(0, open) + value + p.substr(close + 1);
    }
  }
  if (p.size() > 40) p.resize(40);
  return p;
}

void PrepareConfig(SystemConfig& c, std::string_view serverPrefix) {
  for (PathText* p :
       {&c.netmailDir, &c.nodelistDir, &c.recMailDir, &c.badMailDir, &c.sparePath1,
        &c.logPath, &c.sparePath2, &c.sparePath3, &c.systemDir})
    *p = ExpandConfigPath(p->view(), serverPrefix);
  applyColourDefaults(c);
  prefixAkaDomains(c);
  if (c.areaFixAltName.empty()) c.areaFixAltName = "Quillfeder";
  if (c.mainPointNet == 0) {
    std::string pointnet = envValue("POINTNET");
    uint16_t value = 0;
    if (!pointnet.empty() && readNumber(pointnet, &value)) c.mainPointNet = value;
  }
}

void PrepareRunDates(Run& run) {
  prepareRunDates(run.texts, run.log, run.state, run.os.clock);
}

void ShowOwnAddress(Run& run) {
  Console& con = run.os.console;
  bool verbose = run.state.Verbose;
  if (verbose) {
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write("working as : ");
    con.write(run.texts.own.addressText.view());
    con.write(run.texts.own.domainText.view());
  }
  if (verbose && run.config.mainPointNet != 0) {
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write(" - [.Net=");
    selectColour(run.os.console, run.config, ColourRole::Highlight);
    con.write(std::to_string(run.config.mainPointNet));
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write("]");
    con.endLine();
  }
  con.endLine();
}

void ShowOptionFlags(Run& run) {
  if (!run.state.Verbose) return;
  const SystemConfig& c = run.config;
  Console& con = run.os.console;
  if (!c.pointRemapping) {
    selectColour(run.os.console, run.config, ColourRole::Warning);
    con.write("NORMP ");
    selectColour(run.os.console, run.config, ColourRole::Normal);
  }
  selectColour(run.os.console, run.config, ColourRole::Third);
  const struct {
    bool on;
    const char* text;
  } flags[] = {
      {c.languageMarker == 0, "GER "},      {c.stripImm != 0, "Flags "},
      {c.transitClearCrash != 0, "Crash "}, {c.clearInTransit != 0, "Tran "},
      {c.moveBadOrigin != 0, "Org "},       {c.moveBadDest != 0, "Dest "},
      {c.echomailCheck != 0, "NoEcho "},    {c.multiNet != 0, "MNetW "},
  };
  for (const auto& f : flags)
    if (f.on) con.write(f.text);
  selectColour(run.os.console, run.config, ColourRole::Normal);
  con.endLine();
  con.endLine();
}

void LoadLanguageFile(Run& run) {
  std::string data;
  // Five short lines are read; a FIFO or a device of that name counts as no file.
  constexpr uint64_t kLanguageFileBytes = uint64_t(64) * 1024;
  if (!tryReadFileStart(resolvePath(joinPath(run.state.systemDir, "VELMOR.LNG")), &data,
                        kLanguageFileBytes))
    return;
  std::vector<std::string> lines = splitTextLines(data);
  lines.resize(5);
  RunState& s = run.state;
  s.FromLabel = padRight(lines[0], 10);
  s.ToLabel = padRight(lines[1], 10);
  s.SubjectLabel = padRight(lines[2], 10);
  s.TextFollowsLine = lines[3];
  s.TextEndsLine = lines[4];
}

void CleanWorkDirectories(Run& run) {
  const SystemConfig& c = run.config;
  std::vector<std::string> done;  // host directories, each cleaned once
  run.area.netmailListing = DirListing{};
  for (std::string_view text :
       {c.netmailDir.view(), c.nodelistDir.view(), c.badMailDir.view(),
        c.recMailDir.view(), std::string_view(run.state.systemDir)}) {
    if (text.empty()) continue;
    std::string dir = resolvePath(text);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    std::vector<std::string> removed;
    if (done.size() == 1 && text == c.netmailDir.view()) {
      // The netmail directory, read once here for the next free number and the scan
      // too (they read it again only when it has changed meanwhile).
      DirListing& listing = run.area.netmailListing;
      if (tryListDirectory(dir, &listing))
        removed = removeStaleTempFiles(dir, listing);
      else if (errno != ENOENT && errno != ENOTDIR && errno != EACCES)
        throwIoFault("read directory", dir, errno);
    } else {
      removed = removeStaleTempFiles(dir);
    }
    for (const std::string& name : removed)
      logLine(run.log, '!', "Removed stale temporary file " + joinPath(text, name));
  }
}

int FinishRun(Run& run) {
  Console& con = run.os.console;
  if (run.state.UnprotectAllMode) {
    // RENUM still renumbers here; VELMOR.TIM stays away and REMIND does not run.
    if (run.state.RenumRequested) RenumberAtEnd(run);
    con.endLine();
  } else {
    touchTimeStamp(run.area, run.config);
    if (run.state.RenumRequested) RenumberAtEnd(run);
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.endLine();
    run.index.release();
    // Once for all crash reminders, when they are all in place.
    MessageWork work = run.work();
    if (run.state.RemindRequested && RunReminders(work)) SignalMailerRescan();
  }
  run.state.EndTicks = run.os.clock.monotonicSeconds();
  double seconds = run.state.EndTicks - run.state.StartTicks;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", seconds < 0 ? 0.0 : seconds);
  con.endLine();
  con.setColour(kLightGrey);
  con.writeLine(std::string("Using Velmor ") + kVersion + run.state.VersionSuffix.str() +
                " for " + buf + " seconds");
  return 0;
}

int RunVelmor(Run& run) {
  RunState& s = run.state;
  Console& con = run.os.console;
  // --help and --version need no VELMOR.SYS and start nothing.
  if (ShowHelpOrVersion(run)) return kExitNormal;
  s.StartTicks = run.os.clock.monotonicSeconds();
  s.Debug = false;
  s.UnprotectAllMode = false;
  s.StartDir = currentDir();
  con.setColour(kLightGrey);
  con.endLine();
  con.writeLine(std::string("Velmor   Vers. ") + kVersion);
  con.endLine();
  ReadMailerFlags(run);
  run.config = LoadConfig(con, run.log, s.configPath);
  s.ServerPrefix = envValue("VLSERVER");
  PrepareConfig(run.config, s.ServerPrefix.view());
  // Read only from here on; the command line's switches are the last change to it.
  const SystemConfig& c = run.config;
  selectColour(con, c, ColourRole::Normal);
  run.texts.own.domainText =
      c.domain.empty() ? std::string() : atPrefixed(c.domain.view());
  run.texts.ownAddress = {c.ownZone, c.ownNet, c.ownNode, c.ownPoint};
  s.IsPoint = c.ownPoint != 0;
  con.endLine();
  run.texts.viaText = "Via Velmor" + s.VersionSuffix.str() + " ";
  s.systemDir = c.systemDir.empty() ? programDir() : c.systemDir.str();
  ParseCommandLine(run);
  if (run.texts.own.addressText.empty()) {
    const MsgAddress& a = run.texts.ownAddress;
    run.texts.own.addressText = addressText(a.zone, a.net, a.node, a.point);
  }
  ShowOwnAddress(run);
  if (s.Debug) showActiveAkas(run);
  PrepareRunDates(run);
  openLog(con, run.log, c, s.systemDir);
  s.exitHandlerArmed = true;
  StopForPendingError(run);
  CleanWorkDirectories(run);
  RemoveStampForUnprot(run);
  CheckIndex({c, con, run.log, s.error}, run.os.args);
  if (c.germanTexts) setGermanLabels(s);
  LoadLanguageFile(run);
  RestoreDirectories(run);
  LoadIndex(con, c, s.Verbose, run.index);
  if (argPresent(run.os.args, "CHKIDX"))
    CheckIndexInteractive(con, run.index, {extraListedNodes(c), s.Debug ? &con : nullptr},
                          run.texts.ownAddress, s.StartDir);
  countNextFreeNumbers(run.area, c, con, run.log, s.error);
  if (s.Debug) showNextFreeNumbers(run.area, c, con);
  ShowOptionFlags(run);
  scanNetmailDir(run.area, c, s.GoldEdMode, s.SavedDriveDir, con, run.log, s.error);
  if (s.Debug) con.delay(2000);
  RunScanLoop(run);
  return FinishRun(run);
}
