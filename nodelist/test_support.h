// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for the nodelist index: a run whose nodelist directory is a fresh
// temporary directory, nodelist texts, and index bytes written out by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/log.h"
#include "platform/files.h"
#include "run/startup.h"
#include "tests/testutil/run_fixture.h"

// Index records spelled out independently of the compiler's writers.
inline std::string zon(uint16_t z) {
  return std::string("Zon") + char(z & 0xFF) + char(z >> 8);
}
inline std::string net(uint16_t n) {
  return std::string("Net") + char(n & 0xFF) + char(n >> 8);
}
inline std::string nod(uint16_t n) {
  return std::string() + char(n & 0xFF) + char(n >> 8);
}
inline std::string endMarker() { return zon(0xFFFF); }

// CR LF after every line.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) (s += l) += "\r\n";
  return s;
}

// A run with own address 2:2448/400, its nodelist directory a temporary directory, and
// the start directory saved and restored around the test.
struct NodelistRun {
  TempDir dir;
  TestRun t;
  Run& run;
  std::string startDir;

  explicit NodelistRun(std::string_view input = {}) : t(input), run(t.run) {
    InitialiseRun(run);
    PrepareRunDates(run);
    startDir = currentDir();
    run.state.StartDir = startDir;
    run.config.ownZone = 2;
    run.config.ownNet = 2448;
    run.config.ownNode = 400;
    run.msg.ownAddress = {2, 2448, 400, 0};
    run.config.nodelistDir = dir.path();
    run.config.normalColour = 7;
    run.config.warningColour = 14;
  }
  ~NodelistRun() { changeDir(startDir); }

  // The nodelist table: names with their default zones.
  void table(std::initializer_list<std::pair<const char*, uint16_t>> entries) {
    run.config.nodelistCount = 0;
    for (const auto& [name, zone] : entries) {
      NodelistEntry& e = run.config.nodelists[run.config.nodelistCount++];
      e.name = name;
      e.zone = zone;
    }
  }
  // Opens the log as VELMOR.LOG in the temporary directory.
  void openTestLog() {
    run.config.logPath = dir / "VELMOR.LOG";
    openLog(run.os.console, run.log, run.config, run.state.systemDir);
  }
  // The log so far, with the run's header line and times masked.
  std::string log() {
    closeLog(run.log);
    return maskLogTimes(readBytes(dir / "VELMOR.LOG"));
  }
  std::string index() const { return readBytes(dir / "VELMOR.IDX"); }
  void setIndex(std::string_view bytes) {
    run.index.buffer.assign(bytes.begin(), bytes.end());
  }
};
