// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for the nodelist index: a system whose nodelist directory is a fresh
// temporary directory, with the console, log and configuration the nodelist functions
// take, nodelist texts, and index bytes written out by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/address.h"
#include "context/config.h"
#include "context/log.h"
#include "context/stop.h"
#include "nodelist/compiler.h"
#include "nodelist/nodelist_index.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tests/testutil/testutil.h"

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

// Own address 2:2448/400, the nodelist directory a temporary directory, a console
// that writes into `out` and reads `input`, a clock that stands at Saturday 5 January
// 1991, 13:38:55; the current directory saved and restored around the test.
struct NodelistFixture {
  TempDir dir;
  std::string out;
  Console console;
  FixedClock clock{{1991, 1, 5, 6, 13, 38, 55}};
  SystemConfig config;
  Log velmorLog;
  ExternalError error;
  NodelistIndex loaded;             // the index in memory
  std::vector<std::string> args;    // the words of the command line
  bool verbose = true;              // not quiet: LoadIndex shows the size
  bool debug = false;               // the lookups write their trace lines
  MsgAddress own{2, 2448, 400, 0};  // the own address in use
  std::string startDir;

  explicit NodelistFixture(std::string_view input = {}) : console(&out, input) {
    startDir = currentDir();
    config.ownZone = 2;
    config.ownNet = 2448;
    config.ownNode = 400;
    config.nodelistDir = dir.path();
    config.normalColour = 7;
    config.warningColour = 14;
    velmorLog.clock = &clock;
    velmorLog.headerLine = logHeaderLine("Sat 05 Jan 1991 13:38", " ");
  }
  ~NodelistFixture() { changeDir(startDir); }

  CompileServices services() { return {config, console, velmorLog, error}; }
  LookupSettings lookups() {
    return {extraListedNodes(config), debug ? &console : nullptr};
  }

  // The nodelist table: names with their default zones.
  void table(std::initializer_list<std::pair<const char*, uint16_t>> entries) {
    config.nodelistCount = 0;
    for (const auto& [name, zone] : entries) {
      NodelistEntry& e = config.nodelists[config.nodelistCount++];
      e.name = name;
      e.zone = zone;
    }
  }
  // Opens the log as VELMOR.LOG in the temporary directory.
  void openTestLog() {
    velmorLog.file.open(dir / "VELMOR.LOG", FileHandle::Access::AppendCreate);
  }
  // The log so far, with the run's header line and times masked.
  std::string log() {
    velmorLog.file.close();
    return maskLogTimes(readBytes(dir / "VELMOR.LOG"));
  }
  std::string index() const { return readBytes(dir / "VELMOR.IDX"); }
  void setIndex(std::string_view bytes) {
    loaded.load(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
};
