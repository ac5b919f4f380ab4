// SPDX-License-Identifier: GPL-2.0-or-later
// What the steps that work on one message use, and nothing more: the configuration and
// the run's settings read-only, the run's own texts, the console, the clock and the
// log, the netmail area's tables (the names, the next free numbers, the stamp), the
// templates read so far, and the message in work with its route. The pipeline makes
// one for each message; the reminders make their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "context/msg_header.h"
#include "msgstore/message.h"
#include "msgstore/message_route.h"

class Clock;
class CommitBatch;
class Console;
struct Log;
struct NetmailArea;
struct RunState;
struct RunTexts;
struct SystemConfig;

// The message a run works on now, and the state of its rewrite.
struct MessageInWork {
  uint16_t currentMsgNo = 0;  // its number in the netmail area
  Message current;            // the message as a value once read
  bool inWork = false;        // one message is being worked through: changes wait
  // The header as the message came, for the texts of the message returned to its
  // sender.
  ::MsgHeader savedHeader;
  // The text as loadMessage last took it, which the kludge functions search and change
  // for the rewrite to come: a change here reaches the message only through a
  // rewrite, and the next load starts from the message's text again.
  std::string working;
  std::string rewriting;  // the rewrite stream's bytes since beginRewrite
  bool rewriteOpen = false;
};

// The template files (VELMOR.WDT, VELMOR.ORG) as first read in a run, by name; none
// when the system directory has no such file. A run that bounces hundreds of messages
// looked each one up again, a directory listing every time it was missing.
using TemplateFiles = std::map<std::string, std::optional<std::string>, std::less<>>;

struct MessageWork {
  const SystemConfig& config;
  const RunState& state;
  RunTexts& texts;  // read-only but for the MSGID counter
  Console& console;
  const Clock& clock;
  Log& log;
  NetmailArea& area;
  TemplateFiles& templates;
  MessageInWork& msg;
  MessageRoute& route;  // filled from the message before its checks
  // The scan loop's group commit: the commit stages the message's changes there, for
  // the loop to publish with others. None: the commit writes them at once.
  CommitBatch* commits = nullptr;
};

// The debug view of the steps: `text` on the console, as a line of its own or
// continuing the current one, only when the run shows debug output.
void debugLine(MessageWork& work, std::string_view text);
void debugWrite(MessageWork& work, std::string_view text);
