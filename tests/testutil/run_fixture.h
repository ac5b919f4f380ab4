// SPDX-License-Identifier: GPL-2.0-or-later
// A run context for unit tests: a console that writes into a string, a clock that
// stands at Saturday 5 January 1991, 13:38:55.
#pragma once

#include <string>
#include <string_view>

#include "run/run.h"
#include "tests/testutil/testutil.h"

struct TestRun {
  std::string out;
  Console console;
  FixedClock clock;
  Platform os;
  Run run;
  MessageWork work;  // what the steps of the run's current message use

  explicit TestRun(std::string_view input = {},
                   LocalDateTime now = {1991, 1, 5, 6, 13, 38, 55})
      : console(&out, input),
        clock(now),
        os{console, clock, {}},
        run(os),
        work(run.work()) {}
};
