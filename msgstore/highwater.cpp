// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising a tosser's highwater mark, and keeping it below the mail the tosser
// must still export.
#include "msgstore/highwater.h"

#include <cerrno>
#include <cstring>

#include "context/log.h"
#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "msgstore/netmail_area.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The letters of a header text field up to its NUL, in lower case; blanks, hyphens
// and underscores left out, so the spellings of the different tossers compare equal.
std::string letters(const uint8_t* field, int size) {
  // fieldText gives an empty text for a field without a NUL, so such a field comes out as "" here
  // and matches no expected word. "High-Water mark" comes out as "highwatermark".
  std::string out;
  for (char c : fieldText(field, size)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

// The mark's name on disk, as the log names it.
std::string markName(const NetmailArea& area) {
  const std::string& scanned = area.plainNames[1];
  return scanned.empty() ? baseName(resolveCase(netmailPath(area, "1.MSG"))) : scanned;
}

}  // namespace

bool isHighwaterMark(const MsgHeader& header) {
  if (letters(header.subject, kSubjectTextSize) != "highwatermark") return false;
  const bool noNodes = header.origNet == 0 && header.origNode == 0 &&
                       header.destNet == 0 && header.destNode == 0;
  // Either test is enough. Mail from 2448/1 to "Test Sysop" about the highwater mark fails both
  // and stays mail.
  return noNodes || letters(header.toUserName, kNameSize) == "all";
}

bool fileIsHighwaterMark(const std::string& path) {
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) return false;
  uint8_t rec[kHeaderSize];
  size_t got = 0;
  // A read can succeed and still deliver fewer bytes, so the count is checked too: decodeHeader
  // takes all 190 bytes, and the rest of rec would be uninitialised.
  if (!f.tryReadAt(0, rec, kHeaderSize, &got) || got < size_t(kHeaderSize)) return false;
  return isHighwaterMark(decodeHeader(rec));
}

bool tosserExports(const MsgHeader& header) {
  return hasAttr(header, Attr::Local) && !hasAttr(header, Attr::Sent);
}

bool handBackToTosser(bool tosserMode, bool forThisSystem, MsgHeader& header) {
  if (!tosserMode || forThisSystem || !hasAttr(header, Attr::Sent) ||
      hasAttr(header, Attr::Local))
    return false;
  header.Attribute = uint16_t((header.Attribute | Attr::Local) & ~Attr::Sent);
  return true;
}

void keepBelowHighwaterMark(const NetmailArea& area, Log& log, uint16_t number,
                            const MsgHeader& header) {
  if (!area.highwaterMark || number < 2 || !tosserExports(header)) return;
  lowerHighwaterMark(area, log, uint16_t(number - 1), messageName(area, number));
}

std::optional<uint16_t> highwaterNumber(const NetmailArea& area) {
  if (!area.highwaterMark) return std::nullopt;
  FileHandle f;
  if (!f.tryOpen(netmailPath(area, markName(area)), FileHandle::Access::Read))
    return std::nullopt;
  uint8_t rec[kHeaderSize];
  size_t got = 0;
  if (!f.tryReadAt(0, rec, kHeaderSize, &got) || got < size_t(kHeaderSize))
    return std::nullopt;
  const MsgHeader mark = decodeHeader(rec);
  if (!isHighwaterMark(mark)) return std::nullopt;
  return mark.replyTo;
}

void lowerHighwaterMark(const NetmailArea& area, Log& log, uint16_t to,
                        const std::string& what) {
  if (!area.highwaterMark) return;
  const std::string name = markName(area);
  const std::string path = netmailPath(area, name);
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::ReadWrite)) {
    const int err = errno;
    // A mark that has gone is no longer there to hold anything back.
    if (err == ENOENT) return;
    if (!f.tryOpen(path, FileHandle::Access::Read)) return;
    uint8_t rec[kHeaderSize];
    size_t got = 0;
    if (!f.tryReadAt(0, rec, kHeaderSize, &got) || got < size_t(kHeaderSize)) return;
    const MsgHeader mark = decodeHeader(rec);
    if (!isHighwaterMark(mark) || mark.replyTo <= to) return;
    logLine(log, '!',
            "highwater mark " + name + " not lowered from " +
                std::to_string(mark.replyTo) + " to " + std::to_string(to) + " for " +
                what + ": " + std::strerror(err) + "; the tosser passes over messages " +
                std::to_string(to + 1) + " to " + std::to_string(mark.replyTo));
    return;
  }
  uint8_t rec[kHeaderSize];
  if (f.readAt(0, rec, kHeaderSize) < size_t(kHeaderSize)) return;
  MsgHeader mark = decodeHeader(rec);
  if (!isHighwaterMark(mark) || mark.replyTo <= to) return;
  const uint16_t from = mark.replyTo;
  const FileTime time = f.openedInfo().time;
  mark.replyTo = to;
  writeHeaderAt(f, mark);
  // The mark is the tosser's record, not new mail: it keeps its time.
  f.trySetTime(time);
  f.close();
  logLine(log, '*',
          "highwater mark " + name + " lowered from " + std::to_string(from) + " to " +
              std::to_string(to) + " for " + what);
}
