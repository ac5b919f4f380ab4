// SPDX-License-Identifier: GPL-2.0-or-later
// Systems for end-to-end runs: a system directory with an empty netmail area and a
// VELMOR.SYS for node 2:2448/400 that the test can change before each run; and the
// netmail area over it with the real FidoNet nodelist to compile.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

// The system of `sysop` at 2:2448/400 with its netmail area, the language marker and
// point remapping on; no nodelist, no domain.
struct SystemDir {
  TempDir dir;
  SysBuilder sys;
  std::string netmail = dir / "netmail";
  explicit SystemDir(std::string_view sysop) {
    makeDirs(netmail);
    sys.sysopName(sysop).address(2, 2448, 400).netmailDir(netmail);
    sys.set(SysByte::languageMarker).set(SysByte::pointRemapping);
  }
  // Writes VELMOR.SYS and runs velmor in `cwd` with `input`.
  ProgramResult runIn(const std::string& cwd, const std::vector<std::string>& args,
                      std::map<std::string, std::string> env,
                      std::string_view input = {}) {
    writeBytes(dir / "VELMOR.SYS", sys.bytes());
    env["VELMOR"] = dir.path();
    return runProgram(VELMOR_EXE, args, cwd, env, input);
  }
  // The same in the system directory.
  ProgramResult run(const std::vector<std::string>& args = {},
                    std::map<std::string, std::string> env = {}) {
    return runIn(dir.path(), args, std::move(env));
  }
  // The same run with the clock standing at `when` ("1991-01-05 13:38:55"), so the
  // dates the run writes into messages and the log are known. File times stay real.
  ProgramResult runAt(const std::string& when, const std::vector<std::string>& args = {},
                      std::map<std::string, std::string> env = {}) {
    writeBytes(dir / "VELMOR.SYS", sys.bytes());
    env["VELMOR"] = dir.path();
    return runProgramAt(when, VELMOR_EXE, args, dir.path(), env);
  }
};

// Test Sysop's system with the domain fidonet and the real nodelist NODELIST.122 to
// compile.
struct NetmailArea : SystemDir {
  NetmailArea() : SystemDir("Test Sysop") {
    makeDirs(dir / "nodelist");
    writeBytes(dir / "nodelist/NODELIST.122",
               readBytes(VELMOR_REALDATA_DIR "/nodelist/NODELIST.122"));
    sys.nodelistDir(dir / "nodelist").domain("fidonet");
    sys.nodelistCount(1).nodelist(0, {"NODELIST.???", 2});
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
  // Gives the system the RecMail and BadMail directories rec/ and bad/.
  void addRecAndBadMail() {
    makeDirs(dir / "rec");
    makeDirs(dir / "bad");
    sys.recMailDir(dir / "rec").badMailDir(dir / "bad");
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
  // Writes message `n` as N.MSG, an hour old.
  void put(int n, const std::string& bytes) {
    put(std::to_string(n) + ".MSG", bytes, 3600);
  }
  std::string read(int n) const { return readBytes(msg(std::to_string(n) + ".MSG")); }
  FileTime time(int n) const { return getFileTime(msg(std::to_string(n) + ".MSG")); }
  // The message files in the directory `sub` of the system.
  std::set<std::string> names(const std::string& sub) const {
    std::set<std::string> out;
    for (const FoundFile& f : findFiles(dir / sub, "*.MSG")) out.insert(f.name);
    return out;
  }
  // Writes an empty VELMOR.TIM, `secondsAgo` old.
  void stamp(int secondsAgo) {
    writeBytes(msg("VELMOR.TIM"), "");
    ageFile(msg("VELMOR.TIM"), secondsAgo);
  }
};
