// SPDX-License-Identifier: GPL-2.0-or-later
// The message store's run-wide state: the current message (its header, a saved copy,
// the whole-file buffer and the stream that rewrites it), the own address in use and
// the date texts of the run. The results of the netmail scan are msgstore's
// NetmailArea.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "context/address.h"
#include "context/msg_header.h"
#include "platform/files.h"
#include "textutil/fixed_text.h"

// The whole-file buffer; the scan never selects a file this large or larger.
constexpr int kMessageBufferSize = 32000;

// The output stream through which the current message file is rewritten. The bytes
// are gathered here and put in place in one atomic step when the stream is closed
// (a temporary file in the message's directory, renamed over it).
struct MessageTextFile {
  std::string path;  // host path of the bound file; empty = nothing bound
  std::string data;  // bytes written since beginRewrite
  bool open = false;
};

// The current message file as this message's steps last read or wrote it. The steps
// read the file again and again (the header, the whole file, after each change); the
// copy spares the reads of a file that only the run itself has written since. It is
// kept only while one message is worked through, and every write of the run to the
// file updates or drops it.
struct MessageFileCopy {
  bool kept = false;  // copies are kept: one message is being worked through
  bool valid = false;
  uint16_t number = 0;
  std::string name;
  std::string bytes;  // the file's bytes, or as many as the message buffer holds
  uint64_t size = 0;  // the file's size
  bool timeKnown = false;
  FileTime time;  // its modification time, when known
};

// The current message file as the run last read or wrote it. A change, a move or a
// delete goes ahead only while the file of that name is still this version: otherwise
// another program has written it meanwhile (a tosser still appending, say), and the
// message is left for the next run.
struct MessageFileState {
  bool known = false;
  uint16_t number = 0;
  FileInfo info;
  // Its time is that of the run's own write, not one given back: such a file must
  // not look new to the next run.
  bool ownTime = false;
};

struct MessageStore {
  // The current message.
  uint16_t currentMsgNo = 0;
  ::MsgHeader MsgHeader;
  ::MsgHeader savedHeader;
  FileTime savedFileTime;  // the file's modification time when openHeader read it
  // The whole message file, header included: offsets 0-189 are the header as stored,
  // the text starts at 190. Bytes at and after msgLength belong to no message.
  std::array<uint8_t, kMessageBufferSize> MessageBuffer{};
  uint16_t msgLength = 0;
  MessageTextFile messageTextFile;
  MessageFileCopy fileCopy;
  MessageFileState fileState;

  // The own address in use and the texts of the lines the run writes.
  MsgAddress ownAddress;
  FixedText<40> ownAddressText;
  Text255 domainText;  // "@" + domain, or empty
  Text255 viaText;     // "Via Velmor" + version suffix + " "
  uint32_t msgidCounter = 0;
  Text255 logDateText;        // "Sat 05 Jan 1991 13:38"
  FixedText<20> ftsDateText;  // "05 Jan 91  13:38:55" and a NUL
};
