// SPDX-License-Identifier: GPL-2.0-or-later
// Kludge lines.
#include "msgstore/kludge.h"

#include <algorithm>
#include <cstring>

#include "context/run.h"
#include "dates/dates.h"
#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "textutil/text.h"

namespace {

constexpr int kMaxKludgeLine = 80;  // the CR must lie within these bytes from the 0x01

struct LineSpan {
  uint16_t start = 0, crAt = 0;
};

// The first line with `key` in the text: its 0x01 and its CR. The header's fields are
// never searched: a key there is a name or subject that a sender wrote.
bool findKludge(const MessageStore& m, std::string_view key, LineSpan* span) {
  if (m.msgLength <= kHeaderSize) return false;
  const uint8_t* b = m.MessageBuffer.data();
  uint16_t found =
      searchBytes(b + kHeaderSize, uint16_t(m.msgLength - kHeaderSize),
                  reinterpret_cast<const uint8_t*>(key.data()), uint16_t(key.size()));
  if (found == kNotFound) return false;
  int at = kHeaderSize + found;
  int end = std::min<int>(at + kMaxKludgeLine, m.msgLength);
  const void* cr = std::memchr(b + at, '\r', size_t(end - at));
  if (!cr) return false;
  span->start = uint16_t(at);
  span->crAt = uint16_t(static_cast<const uint8_t*>(cr) - b);
  return true;
}

int akaCount(const SystemConfig& c) { return c.akaCount; }

}  // namespace

std::string kludgeValue(const Run& run, std::string_view key) {
  LineSpan span;
  if (!findKludge(run.msg, key, &span)) return {};
  std::string line(
      reinterpret_cast<const char*>(run.msg.MessageBuffer.data()) + span.start,
      size_t(span.crAt - span.start));
  // A NUL ends a text for every reader: a value is never taken past one, so no rewrite
  // copies it into a message's text.
  if (size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  size_t space = line.find(' ');
  return space == std::string::npos ? line : line.substr(space + 1);
}

bool deleteKludge(Run& run, std::string_view key) {
  MessageStore& m = run.msg;
  LineSpan span;
  if (!findKludge(m, key, &span)) return false;
  int end = span.crAt + 1;
  if (end < m.msgLength && m.MessageBuffer[size_t(end)] == '\n') ++end;
  uint8_t* b = m.MessageBuffer.data();
  std::memmove(b + span.start, b + end, size_t(m.msgLength - end));
  m.msgLength = uint16_t(m.msgLength - (end - span.start));
  return true;
}

std::string msgidSerial(Run& run) {
  ++run.msg.msgidCounter;
  uint16_t day = uint16_t(Today(run.os.clock));
  return lowcaseText(hexWord(day) + hexWord(uint16_t(run.msg.msgidCounter)));
}

void writeMsgidLine(Run& run) {
  std::string line = "\x01MSGID: ";
  line += run.msg.ownAddressText.view();
  line += run.msg.domainText.view();
  line += ' ';
  line += msgidSerial(run);
  writeTextLine(run, line);
}

void writePidAndTz(Run& run) {
  writePidLine(run);
  writeTzLine(run);
}

void writePidLine(Run& run) {
  if (kludgeValue(run, kKeyPid).empty() && hasAttr(run.msg.MsgHeader, Attr::Local))
    writeTextLine(run, std::string("\x01PID: VL ") + kVersion);
}

void writeTzLine(Run& run) {
  if (run.config.timeZone == 99) return;
  std::string line = "\x01TZ ";
  if (!run.state.TzText.empty())
    line += run.state.TzText.view();
  else
    line += std::to_string(run.config.timeZone);
  writeTextLine(run, line);
}

std::string viaLineText(const Run& run, std::string_view tail) {
  std::string line = "\x01";
  line += run.msg.viaText.view();
  line += run.msg.ownAddressText.view();
  line += run.msg.domainText.view();
  line += tail;
  line += ' ';
  line += run.msg.logDateText.view();
  return line;
}

void useAkaTexts(Run& run, const AkaEntry& aka) {
  run.msg.ownAddressText = addressText(aka.zone, aka.net, aka.node, aka.point);
  run.msg.domainText = aka.domain.view();
}

OwnTextsKept::OwnTextsKept(Run& run)
    : run_(run), address_(run.msg.ownAddressText), domain_(run.msg.domainText) {}

OwnTextsKept::~OwnTextsKept() {
  run_.msg.ownAddressText = address_;
  run_.msg.domainText = domain_;
}

bool isOwnNode(const Run& run) {
  const ::MsgHeader& h = run.msg.MsgHeader;
  const MsgAddress& own = run.msg.ownAddress;
  if (h.destNet == own.net && h.destNode == own.node) return true;
  for (int i = 0; i < akaCount(run.config); ++i) {
    const AkaEntry& aka = run.config.akas[i];
    if (h.destNet == aka.net && h.destNode == aka.node) return true;
  }
  return false;
}

bool isOwnPointNet(const Run& run) {
  uint16_t net = run.msg.MsgHeader.destNet;
  if (net == run.config.mainPointNet) return true;
  for (int i = 0; i < akaCount(run.config); ++i)
    if (net == run.config.akas[i].pointNet) return true;
  return false;
}
