// SPDX-License-Identifier: GPL-2.0-or-later
// The message store's run-wide state: the current message, the own address in use and
// the date texts of the run. The results of the netmail scan are msgstore's
// NetmailArea.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "context/address.h"
#include "context/msg_header.h"
#include "msgstore/message.h"
#include "platform/files.h"
#include "textutil/fixed_text.h"

struct MessageStore {
  // The current message: its number, and the message as a value once read.
  uint16_t currentMsgNo = 0;
  Message current;
  bool inWork = false;  // one message is being worked through: changes wait
  // The header as the message came, for the texts of the message returned to its
  // sender.
  ::MsgHeader savedHeader;
  // The text as loadMessage last took it, which the kludge functions search and change
  // for the rewrite to come: a change here reaches the message only through a
  // rewrite, and the next load starts from the message's text again.
  std::string working;
  std::string rewriting;  // the rewrite stream's bytes since beginRewrite
  bool rewriteOpen = false;

  // The own address in use and the texts of the lines the run writes.
  MsgAddress ownAddress;
  OwnIdentity own;  // the main address as the lines show it
  Text255 viaText;  // "Via Velmor" + version suffix + " "
  uint32_t msgidCounter = 0;
  Text255 logDateText;        // "Sat 05 Jan 1991 13:38"
  FixedText<20> ftsDateText;  // "05 Jan 91  13:38:55" and a NUL
};
