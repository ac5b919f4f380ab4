// SPDX-License-Identifier: GPL-2.0-or-later
// A system for end-to-end runs: a netmail area, the real FidoNet nodelist to compile,
// and a VELMOR.SYS for node 2:2448/400 that the test can change before each run.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

struct NetmailArea {
  TempDir dir;
  SysBuilder sys;
  std::string netmail = dir / "netmail";
  NetmailArea() {
    makeDirs(netmail);
    makeDirs(dir / "nodelist");
    writeBytes(dir / "nodelist/NODELIST.122",
               readBytes(VELMOR_REALDATA_DIR "/nodelist/NODELIST.122"));
    sys.sysopName("Test Sysop").address(2, 2448, 400);
    sys.netmailDir(netmail).nodelistDir(dir / "nodelist").domain("fidonet");
    sys.set(SysByte::languageMarker)
        .set(SysByte::pointRemapping)
        .nodelistCount(1)
        .nodelist(0, {"NODELIST.???", 2});
  }
  // Writes VELMOR.SYS and runs velmor in the system directory.
  ProgramResult run(const std::vector<std::string>& args = {},
                    std::map<std::string, std::string> env = {}) {
    writeBytes(dir / "VELMOR.SYS", sys.bytes());
    env["VELMOR"] = dir.path();
    return runProgram(VELMOR_EXE, args, dir.path(), env);
  }
  // The same run with the clock standing at `when` ("1991-01-05 13:38:55"), so the
  // dates the run writes into messages and the log are known. File times stay real.
  ProgramResult runAt(const std::string& when, const std::vector<std::string>& args = {},
                      std::map<std::string, std::string> env = {}) {
    writeBytes(dir / "VELMOR.SYS", sys.bytes());
    env["VELMOR"] = dir.path();
    return runProgramAt(when, VELMOR_EXE, args, dir.path(), env);
  }
  // The log's action lines with their times masked: the run's header and the
  // nodelist compilation left out.
  std::string actions() const {
    std::string out;
    std::string log = maskLogTimes(readBytes(dir / "VELMOR.LOG"));
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      if (!line.empty() && !line.starts_with("----------") &&
          std::string("~*?+-!").find(line[0]) != std::string::npos)
        out += line + "\n";
      at = end + 2;
    }
    return out;
  }
  std::string msg(std::string_view name) const {
    return netmail + "/" + std::string(name);
  }
  // Message `n` of a series that Hans Muster wrote to the sysop, as tossed: "message n",
  // "text of message n", no attribute.
  static std::string numberedMessage(int n) {
    return tossedToSysop("message " + std::to_string(n))
        .attribute(0)
        .file("text of message " + std::to_string(n) + "\r");
  }
  // Writes `bytes` as `name` in the netmail directory, `secondsAgo` old.
  void put(std::string_view name, const std::string& bytes, int secondsAgo = 60) {
    writeBytes(msg(name), bytes);
    ageFile(msg(name), secondsAgo);
  }
  // Writes an empty VELMOR.TIM, `secondsAgo` old.
  void stamp(int secondsAgo) {
    writeBytes(msg("VELMOR.TIM"), "");
    ageFile(msg("VELMOR.TIM"), secondsAgo);
  }
};
