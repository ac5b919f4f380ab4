// SPDX-License-Identifier: GPL-2.0-or-later
// What a run gets from its host: the console, the clock and the command-line words.
// main passes the real ones; a test passes its own.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"

struct Platform {
  Console& console;
  const Clock& clock;
  std::vector<std::string> args;  // command-line words, without the program name
};
