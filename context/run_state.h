// SPDX-License-Identifier: GPL-2.0-or-later
// Run-wide state of one velmor run: switches, mailer flags, prepared texts, the
// directories to restore at exit and the timing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "context/stop.h"
#include "dates/dates.h"
#include "textutil/fixed_text.h"

constexpr const char* kVersion = "4.24";

// An external error that a directory switch finds before the exit handling is armed
// (its cut path names another directory); made once it is.
struct PendingExternalError {
  uint8_t code = 0;  // 0 = none
  std::string reason, cause;
};

struct RunState {
  bool Verbose = true;
  bool Debug = false;
  bool RenumRequested = false;
  bool RemindRequested = false;
  bool UnprotectAllMode = false;
  bool AreaFixDetected = false;
  bool RaidDetected = false;
  ExternalError error;
  PendingExternalError PendingError;
  bool DBridgeMode = false;
  bool FrontDoorMode = false;
  bool GoldEdMode = false;
  // VLMROPT word TOSSER: a *.MSG tosser, not the mailer, sends the area's mail on.
  bool TosserMode = false;
  FixedText<128> VlmrOptions;
  FixedText<40> ServerPrefix;
  Text255 TzText;
  std::string StartDir;       // host path of the directory current at start
  std::string SavedDriveDir;  // host path to restore at exit; empty = none
  bool IsPoint = false;
  FixedText<2> VersionSuffix;
  Text255 FromLabel, ToLabel, SubjectLabel, TextFollowsLine, TextEndsLine;
  double StartTicks = 0, EndTicks = 0;  // monotonic seconds

  std::string configPath;  // host path of VELMOR.SYS
  // The system directory in use: the configured one, or the program's own directory
  // (a host path, never cut) when none is configured.
  std::string systemDir;
  DayNumber today = kNoDay;
  bool exitHandlerArmed = false;
};
