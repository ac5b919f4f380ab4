// SPDX-License-Identifier: GPL-2.0-or-later
// The records of a run for unit tests, `R` being the run context (run/'s Run) or the
// part of it that the steps of a message work on (StepRun): a console that writes into
// a string, a clock that stands at Saturday 5 January 1991, 13:38:55.
#pragma once

#include <string>
#include <string_view>

#include "msgstore/message_work.h"
#include "platform/platform.h"
#include "tests/testutil/testutil.h"

template <class R>
struct TestRunOf {
  std::string out;
  Console console;
  FixedClock clock;
  Platform os;
  R run;
  MessageWork work;  // what the steps of the run's current message use

  explicit TestRunOf(std::string_view input = {},
                     LocalDateTime now = {1991, 1, 5, 6, 13, 38, 55})
      : console(&out, input),
        clock(now),
        os{console, clock, {}},
        run(os),
        work(run.work()) {}
};
