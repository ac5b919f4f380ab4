// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests of the shared records need of a run, without one: a console that
// writes into a string, a clock that stands at Saturday 5 January 1991, 13:38:55, a
// configuration and the log, its header dated as start-up dates it.
#pragma once

#include <string>

#include "context/config.h"
#include "context/log.h"
#include "context/stop.h"
#include "platform/console.h"
#include "tests/testutil/testutil.h"

struct LogFixture {
  std::string out;  // what the console shows
  Console console{&out, {}};
  FixedClock clock{{1991, 1, 5, 6, 13, 38, 55}};
  SystemConfig config;
  Log log;
  LogFixture() {
    log.clock = &clock;
    log.headerLine = logHeaderLine("Sat 05 Jan 1991 13:38", " ");
  }
};
