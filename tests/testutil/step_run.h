// SPDX-License-Identifier: GPL-2.0-or-later
// What a run holds for the steps of its messages, without the run itself: the
// configuration, the run's state and texts, the log, the netmail area's tables, the
// templates read and the message in work. The tests of msgstore/, rewrite/ and
// generate/ set a run up with it, as start-up does, and link nothing of run/.
#pragma once

#include "context/config.h"
#include "context/log.h"
#include "context/run_start.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "msgstore/message_route.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/platform.h"

struct StepRun {
  Platform& os;
  SystemConfig config;
  RunState state;
  RunTexts texts;
  MessageInWork msg;
  NetmailArea area;
  Log log;
  TemplateFiles templates;
  MessageRoute pipe;

  explicit StepRun(Platform& platform) : os(platform) { log.clock = &os.clock; }
  MessageWork work() {
    return {config, state, texts, os.console, os.clock, log, area, templates, msg, pipe};
  }
};

// As start-up's InitialiseRun and PrepareRunDates.
inline void InitialiseRun(StepRun& run) {
  initialiseRunRecords(run.config, run.state, run.texts, run.log, run.os.clock);
}
inline void PrepareRunDates(StepRun& run) {
  prepareRunDates(run.texts, run.log, run.state, run.os.clock);
}
