// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist compiler: keeps VELMOR.IDX current at start-up, choosing the newest
// numbered nodelist for a "???" name, and writing the zones, nets and node numbers of
// the configured nodelists together with the system's own pointnets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

struct ExternalError;
struct Log;
struct SystemConfig;

// What a compilation works with: the configuration, the console it shows its progress
// and messages on, the log, and the external error that a stop records.
struct CompileServices {
  const SystemConfig& config;
  Console& console;
  Log& log;
  ExternalError& error;
};

// The totals of one compilation and the records written so far.
struct NodelistCompilation {
  uint32_t zones = 0, nets = 0, nodes = 0;
  bool zoneFound = false;  // a Zone line, or a net under a file's default zone
  std::vector<uint8_t> index;
};

// Makes sure a valid index is there, in the configured nodelist directory (worked on
// by its path; the current directory stays): compiles when a nodelist is newer than
// VELMOR.IDX or the index is missing, and once more for every COMPILE word of `args`.
// Stops with error 19 when the directory can't be entered or the index is missing or
// below 1000 bytes, with error 18 when a pattern finds no numbered file. A compilation
// that stopped leaves the old index, which the run then uses, saying why on standard
// error and in a "!" log line.
void CheckIndex(const CompileServices& s, const std::vector<std::string>& args);

// The file to read for a nodelist table name: the name itself, or for a name ending
// in "???" the match in the directory `dir` (a host path) with the greatest number in
// its last three characters (the first found on a tie). Stops with error 18 when no
// match carries a number.
std::string FindNodelistFile(const CompileServices& s, const std::string& dir,
                             std::string_view name);

// Compiles all nodelist table entries into VELMOR.IDX in the directory `dir` (a host
// path, as currentDir names it). The new index replaces the old one only when
// complete: when any of the files can't be opened or read, holds more than 64 MB, or
// does not match the CRC its first line states (cut short, or still being written),
// none of them is compiled, the old index stays, the summary gives counts of 0, and
// the result says why. Empty when the compilation finished.
std::string CompileNodelists(const CompileServices& s, const std::string& dir);

// Appends the records of one nodelist text (read as the file `fileName`) to `comp`,
// showing its progress row. `zoneDefault` is the zone until the file's first Zone
// line. The text's CRC is not checked here.
void CompileNodelistFile(const SystemConfig& config, Console& con,
                         NodelistCompilation& comp, std::string_view text,
                         uint16_t zoneDefault, std::string_view fileName);
