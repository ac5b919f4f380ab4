// SPDX-License-Identifier: GPL-2.0-or-later
// The run context: one instance of every process-wide record, created by main (or by
// a test) and passed by reference to the procedures that need it.
#pragma once

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "context/stop.h"
#include "msgstore/message_file.h"
#include "msgstore/message_route.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "nodelist/nodelist_index.h"
#include "platform/platform.h"

struct Run {
  Platform& os;
  SystemConfig config;
  RunState state;
  RunTexts texts;
  MessageInWork msg;
  NetmailArea area;  // the netmail area as the scan found it
  Log log;
  NodelistIndex index;
  TemplateFiles templates;
  MessageRoute pipe;  // rebuilt for every message
  // The scan loop's group commit while the loop runs; none before and after it, so
  // that a commit outside the loop writes at once.
  CommitBatch* commits = nullptr;
  // The bound on the staged files of a group commit; a test sets a small one to walk
  // several groups over a few messages.
  size_t commitBatchFiles = CommitBatch::kCommitBatchFiles;

  explicit Run(Platform& platform) : os(platform) { log.clock = &os.clock; }
  // What the steps of `message` use, with its route.
  MessageWork work(MessageInWork& message, MessageRoute& route) {
    return {config, state,     texts,   os.console, os.clock, log,
            area,   templates, message, route,      commits};
  }
  // The same for the run's current message.
  MessageWork work() { return work(msg, pipe); }
};
