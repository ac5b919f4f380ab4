// SPDX-License-Identifier: GPL-2.0-or-later
// Kludge lines.
#include "msgstore/kludge.h"

#include <algorithm>
#include <cstring>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "dates/dates.h"
#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "textutil/text.h"

namespace {

constexpr int kMaxKludgeLine = 80;  // the CR must lie within these bytes from the 0x01

struct LineSpan {
  size_t start = 0, crAt = 0;  // offsets into the text
};

// The first line with `key` in the text: its 0x01 and its CR. The header's fields are
// never searched: a key there is a name or subject that a sender wrote.
bool findKludge(std::string_view text, std::string_view key, LineSpan* span) {
  // An empty key would match at offset 0 and turn the first line into a kludge, so it counts as
  // not found.
  const size_t at = key.empty() ? std::string_view::npos : text.find(key);
  if (at == std::string_view::npos) return false;
  // The window includes the 0x01 itself: with the 0x01 at offset 0, a CR at offset 79 is found and
  // one at offset 80 is not. A first match without a CR in reach ends the search; later lines with
  // the key are not tried.
  const size_t end = std::min(at + kMaxKludgeLine, text.size());
  const size_t cr = text.substr(0, end).find('\r', at);
  if (cr == std::string_view::npos) return false;
  span->start = at;
  span->crAt = cr;
  return true;
}

}  // namespace

std::string kludgeValue(const MessageWork& work, std::string_view key) {
  return kludgeValue(std::string_view(work.msg.working), key);
}

std::string kludgeValue(std::string_view text, std::string_view key) {
  LineSpan span;
  if (!findKludge(text, key, &span)) return {};
  std::string line(text.substr(span.start, span.crAt - span.start));
  // A NUL ends a text for every reader: a value is never taken past one, so no rewrite
  // copies it into a message's text.
  if (size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  // Looked for after the cut at the NUL, so a blank behind the NUL doesn't count. A line without a
  // blank comes back whole and therefore not empty, which lets callers tell it from a missing one.
  size_t space = line.find(' ');
  return space == std::string::npos ? line : line.substr(space + 1);
}

bool deleteKludge(MessageWork& work, std::string_view key) {
  std::string& text = work.msg.working;
  LineSpan span;
  if (!findKludge(text, key, &span)) return false;
  // Only one LF goes with the CR. In "a", CR, 0x01, "TOPT 5", CR, LF, "b" the line starts at 2 and
  // its CR is at 9, so end becomes 11 and nine bytes go.
  size_t end = span.crAt + 1;
  if (end < text.size() && text[end] == '\n') ++end;
  text.erase(span.start, end - span.start);
  return true;
}

std::string msgidSerial(MessageWork& work) {
  // Raised before use, so successive calls differ until the low word wraps after 65536 of them. On
  // day 0x22DDE a counter of 0xBFEF gives "2ddebff0".
  ++work.texts.msgidCounter;
  uint16_t day = uint16_t(Today(work.clock));
  return lowcaseText(hexWord(day) + hexWord(uint16_t(work.texts.msgidCounter)));
}

void writeMsgidLine(MessageWork& work, const OwnIdentity& own) {
  std::string line = "\x01MSGID: ";
  line += own.addressText.view();
  line += own.domainText.view();
  line += ' ';
  line += msgidSerial(work);
  writeTextLine(work, line);
}

void writePidAndTz(MessageWork& work) {
  writePidLine(work);
  writeTzLine(work);
}

void writePidLine(MessageWork& work) {
  // The check reads the loaded text, not the lines already written to the new one, so a second
  // call would write a second PID line.
  if (kludgeValue(work, kKeyPid).empty() && hasAttr(work.msg.current.header, Attr::Local))
    writeTextLine(work, std::string("\x01PID: VL ") + kVersion);
}

void writeTzLine(MessageWork& work) {
  if (work.config.timeZone == 99) return;
  std::string line = "\x01TZ ";
  if (!work.state.TzText.empty())
    line += work.state.TzText.view();
  else
    line += std::to_string(work.config.timeZone);
  writeTextLine(work, line);
}

// The tail follows the domain directly and must bring its own leading blank, as in " to .7". The
// date text has to be set before the call.
std::string viaLineText(const MessageWork& work, const OwnIdentity& own,
                        std::string_view tail) {
  std::string line = "\x01";
  line += work.texts.viaText.view();
  line += own.addressText.view();
  line += own.domainText.view();
  line += tail;
  line += ' ';
  line += work.texts.logDateText.view();
  return line;
}

OwnIdentity akaIdentity(const AkaEntry& aka) {
  return {addressText(aka.zone, aka.net, aka.node, aka.point),
          Text255(aka.domain.view())};
}

bool isOwnNode(const MessageWork& work) {
  const ::MsgHeader& h = work.msg.current.header;
  const MsgAddress& own = work.texts.ownAddress;
  if (h.destNet == own.net && h.destNode == own.node) return true;
  // Only the first akaCount entries are in use; what lies beyond them is not compared.
  for (int i = 0; i < work.config.akaCount; ++i) {
    const AkaEntry& aka = work.config.akas[i];
    if (h.destNet == aka.net && h.destNode == aka.node) return true;
  }
  return false;
}

bool isOwnPointNet(const MessageWork& work) {
  uint16_t net = work.msg.current.header.destNet;
  if (net == work.config.mainPointNet) return true;
  for (int i = 0; i < work.config.akaCount; ++i)
    if (net == work.config.akas[i].pointNet) return true;
  return false;
}

bool isForThisSystem(const MessageWork& work) {
  // An own node counts only with the own point, so work.route must be filled in first. For a point
  // net neither node nor point matters.
  return (isOwnNode(work) && work.route.destPoint == work.config.ownPoint) ||
         isOwnPointNet(work);
}
