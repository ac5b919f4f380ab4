// SPDX-License-Identifier: GPL-2.0-or-later
// A run set up as velmor sets itself up before its scan, for unit tests of the steps
// that work on messages: node 2:2448/400@fidonet, a system directory with the log open,
// netmail, BadMail and RecMail directories, and the netmail directory current. `R` is
// the run context or StepRun: step_fixtures.h and run_fixture.h name the one of their
// layer NetmailDir.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "context/config.h"
#include "context/log.h"
#include "context/run_texts.h"
#include "msgstore/message_file.h"
#include "msgstore/netmail_area.h"
#include "platform/files.h"
#include "tests/testutil/test_run.h"

template <class R>
struct NetmailDirOf {
  TempDir dir;
  TestRunOf<R> t;
  R& run = t.run;
  MessageWork& work = t.work;
  std::string saved = currentDir();

  NetmailDirOf() {
    InitialiseRun(run);
    run.state.systemDir = dir.path();
    PrepareRunDates(run);
    for (const char* sub : {"netmail", "bad", "rec"}) makeDirs(dir / sub);
    SystemConfig& c = run.config;
    c.sysopName = "Test Sysop";
    c.ownZone = 2, c.ownNet = 2448, c.ownNode = 400;
    c.netmailDir = dir / "netmail";
    c.badMailDir = dir / "bad";
    c.recMailDir = dir / "rec";
    c.timeZone = 99;
    run.texts.ownAddress = {2, 2448, 400, 0};
    run.texts.own.addressText = "2:2448/400.0";
    run.texts.own.domainText = "@fidonet";
    run.texts.viaText = "Via Velmor  ";
    run.area.nextBadMailNo = run.area.nextRecMailNo = 1;
    openLog(run.os.console, run.log, run.config, run.state.systemDir);
    changeDir(dir / "netmail");
    run.area.netmailHostDir = currentDir();
  }
  ~NetmailDirOf() {
    closeLog(run.log);
    changeDir(saved);
  }
  std::string net(const std::string& name) const { return dir / ("netmail/" + name); }
  // Writes message `number` as N.MSG, an hour old, and makes it current.
  void put(uint16_t number, std::string_view bytes, int secondsAgo = 3600) {
    std::string name = std::to_string(number) + ".MSG";
    writeBytes(net(name), bytes);
    ageFile(net(name), secondsAgo);
    run.msg.currentMsgNo = number;
    run.area.presentFlags.set(number);
  }
  std::string read(uint16_t number) const {
    return readBytes(net(std::to_string(number) + ".MSG"));
  }
  FileTime time(uint16_t number) const {
    return getFileTime(net(std::to_string(number) + ".MSG"));
  }
  // The log without its run header and with the times masked.
  std::string logLines() const {
    std::string log = maskLogTimes(readBytes(dir / "VELMOR.LOG"));
    size_t headerEnd = log.find("\r\n", 2);  // after the empty line and the header
    return headerEnd == std::string::npos ? "" : log.substr(headerEnd + 2);
  }
  std::vector<std::string> names(const std::string& sub) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir / sub))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Lists an address as listed: the lookups find the extra listed nodes first.
  void listed(uint16_t zone, uint16_t net, uint16_t node) {
    SystemConfig& c = run.config;
    c.extraNodes[c.extraNodeCount++] = {zone, net, node};
  }
};
