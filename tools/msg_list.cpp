// SPDX-License-Identifier: GPL-2.0-or-later
// The message listing of velmorcfg msgs.
#include "tools/msg_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "context/address.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/kludge.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

// Prints the messages of a directory as readable text. listMessages picks and sorts the files,
// reads the start of each and passes it to listOne, which decodes the header, takes zones and
// points from the text behind it and appends a block of labelled lines. Words of bits become names
// through two tables, and fixed-size text fields become UTF-8. Output and errors are appended to
// the caller's strings, which are not cleared first.
struct BitName {
  uint16_t bit;
  const char* name;
};

// Names print in the order of this table. 0x0400 has an entry under its own number so that it
// prints in this place; without it bitNames would put the same text after all the names.
const BitName kAttrNames[] = {
    {Attr::Private, "Private"},
    {Attr::Crash, "Crash"},
    {Attr::Recd, "Recd"},
    {Attr::Sent, "Sent"},
    {Attr::FileAttached, "FileAttached"},
    {Attr::InTransit, "InTransit"},
    {Attr::Orphan, "Orphan"},
    {Attr::KillSent, "KillSent"},
    {Attr::Local, "Local"},
    {Attr::HoldForPickup, "HoldForPickup"},
    {0x0400, "0x0400"},
    {Attr::FileRequest, "FileRequest"},
    {Attr::ReturnReceiptRequest, "ReturnReceiptRequest"},
    {Attr::IsReturnReceipt, "IsReturnReceipt"},
    {Attr::AuditRequest, "AuditRequest"},
    {Attr::FileUpdateReq, "FileUpdateReq"},
};

const BitName kMarkNames[] = {
    {Track::Handled, "Handled"},         {Track::FromPointDone, "FromPointDone"},
    {Track::ToPointDone, "ToPointDone"}, {Track::BadDestDone, "BadDestDone"},
    {Track::BadOrigDone, "BadOrigDone"},
};

// Puts the names of the set bits in table order, then the set bits the table lacks as one
// hexadecimal number. With a table of 0x0001 and 0x0002, the word 0x0015 gives the first name and
// then 0x0014.
template <size_t N>
std::string bitNames(uint16_t word, const BitName (&names)[N]) {
  std::string s;
  uint16_t named = 0;
  for (const BitName& b : names) {
    named = uint16_t(named | b.bit);
    if (!(word & b.bit)) continue;
    if (!s.empty()) s += ' ';
    s += b.name;
  }
  if (uint16_t rest = uint16_t(word & ~named)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", unsigned(rest));
    if (!s.empty()) s += ' ';
    s += hex;
  }
  return s.empty() ? "-" : s;
}

std::string timeText(FileTime t) {
  std::time_t sec = std::time_t(t.sec);
  std::tm tm{};
  localtime_r(&sec, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// "net/node.point", with "zone:" in front when the zone is known.
std::string shownAddress(bool hasZone, uint16_t zone, uint16_t net, uint16_t node,
                         uint16_t point) {
  std::string s = hasZone ? std::to_string(zone) + ":" : "";
  return s + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

// The message number of a file name "N.MSG" (any case), or 0.
int messageNumber(const std::string& name) {
  const size_t dot = name.find('.');
  // One to five characters must stand before the first dot, so the number is at most 99999 and
  // can't overflow an int. A second dot fails too: 1.2.MSG has the ending .2.MSG.
  if (dot == 0 || dot == std::string::npos || dot > 5 ||
      !sameNameNoCase(name.substr(dot), ".MSG"))
    return 0;
  int n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// A name in the listed directory. The directory is a host path already (the command
// line's, turned at the start), so "/" joins, whatever separator the text holds.
std::string inDir(const std::string& host, std::string_view name) {
  std::string path = host;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

void line(std::string* out, std::string_view label, const std::string& value) {
  std::string l = "  ";
  l.append(label);
  l += ':';
  // Values start in column 12. resize also cuts, so a label may have at most 7 characters to keep
  // its colon and a blank after it: two blanks, Subject and the colon make 10.
  l.resize(11, ' ');
  *out += l;
  *out += value;
  *out += '\n';
}

// data must hold at least kHeaderSize bytes: decodeHeader gets a pointer without a length, so the
// size test in listMessages has to come first.
void listOne(const MsgAddress& own, int number, const FoundFile& f,
             const std::string& data, bool isNew, std::string* out) {
  const MsgHeader h = decodeHeader(reinterpret_cast<const uint8_t*>(data.data()));
  const bool highwater = number == 1 && isHighwaterMark(h);
  // The kludges as velmor reads them: from the text, as far as a message is loaded.
  const size_t len = std::min(data.size(), size_t(kMessageLoadLimit));
  const std::string text = data.size() > size_t(kHeaderSize)
                               ? data.substr(kHeaderSize, len - kHeaderSize)
                               : "";
  const std::string intl = kludgeValue(text, kKeyIntl);
  MsgAddress dest, orig;
  if (!intl.empty()) {
    // The destination comes first, then the origin. In 2:10/20 2:30/40 the blank is at 7, so dest
    // is read from the first seven characters and orig from position 8. Without a blank, substr
    // with npos takes the whole value for dest.
    const size_t space = intl.find(' ');
    dest = parseAddress(own, intl.substr(0, space));
    if (space != std::string::npos) orig = parseAddress(own, intl.substr(space + 1));
  }
  uint16_t toPoint = 0, fromPoint = 0;  // a missing or malformed line reads as 0
  readNumber(kludgeValue(text, kKeyTopt), &toPoint);
  readNumber(kludgeValue(text, kKeyFmpt), &fromPoint);

  std::string head =
      f.name + "  " + std::to_string(f.size) + " bytes  " + timeText(f.time);
  if (highwater)
    head += "  the tosser's highwater mark: " + std::to_string(h.replyTo) +
            " (never worked on as mail)";
  else if (isNew)
    head += "  new";
  // The size on disk is tested, as data is cut at the limit. A file of exactly the limit already
  // counts as too large.
  if (f.size >= uint64_t(kMessageLoadLimit))
    head += "  (too large: velmor never scans it)";
  if (f.readOnly) head += "  read-only";
  *out += head + "\n";
  // velmor reads a subject that fills its field as unmarked, and ends it at 69
  // characters before it first marks it.
  std::string marks = markNames(trackFlagsOf(h));
  if (!trackFlagsReadable(h))
    marks += " (the subject fills its field: its last bytes are text, not marks)";

  line(out, "Date", shownField(h.DateTime, kDateTimeSize));
  line(out, "From",
       shownField(h.fromUserName, kNameSize) + ", " +
           shownAddress(!intl.empty(), orig.zone, h.origNet, h.origNode, fromPoint));
  line(out, "To",
       shownField(h.toUserName, kNameSize) + ", " +
           shownAddress(!intl.empty(), dest.zone, h.destNet, h.destNode, toPoint));
  line(out, "Subject", shownSubject(h));
  line(out, "Attr", attributeNames(h.Attribute));
  line(out, "Marks", marks);
}

}  // namespace

std::string shownField(const uint8_t* field, int size) {
  const void* nul = std::memchr(field, 0, size_t(size));
  std::string s(reinterpret_cast<const char*>(field),
                nul ? size_t(static_cast<const uint8_t*>(nul) - field) : size_t(size));
  // This runs on the raw bytes, before the conversion makes multi-byte characters. The cast
  // matters where char is signed: without it bytes from 0x80 up would be negative, so less than
  // 0x20, and turn into question marks.
  for (char& c : s)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  return cp437ToUtf8(s);
}

std::string shownSubject(const MsgHeader& h) {
  uint8_t subject[kSubjectTextSize + 2];
  std::memcpy(subject, h.subject, kSubjectTextSize);
  // Low byte first: a word of 0x4241 continues the subject with AB. When the subject has a NUL
  // earlier, shownField stops there and these two bytes don't show.
  subject[kSubjectTextSize] = uint8_t(h.trackFlags);
  subject[kSubjectTextSize + 1] = uint8_t(h.trackFlags >> 8);
  return shownField(subject, sizeof subject);
}

std::string attributeNames(uint16_t attribute) { return bitNames(attribute, kAttrNames); }
std::string markNames(uint16_t marks) { return bitNames(marks, kMarkNames); }

// False means that the directory or at least one file could not be read; an unreadable file
// doesn't stop the listing of the others. Links, special files and files too short for a header
// are reported in out and leave the result true.
bool listMessages(const std::string& dir, std::string* out, std::string* err) {
  const std::string host = resolvePath(dir);
  std::vector<FoundFile> files;
  try {
    files = findFiles(host, "*.MSG");
  } catch (const IoFault& fault) {
    *err += "velmorcfg: cannot read the directory " + dir + ": " + fault.reason + "\n";
    return false;
  }
  std::vector<std::pair<int, FoundFile>> messages;
  for (FoundFile& f : files)
    if (int n = messageNumber(f.name); n > 0 && !f.isDir) messages.push_back({n, f});
  // Two names can share a number, such as 7.MSG and 07.MSG; the stable sort keeps them in the
  // order findFiles gave.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  FileTime stamp;
  const bool hasStamp = tryGetFileTime(resolveCase(inDir(host, "VELMOR.TIM")), &stamp);
  *out += dir + ": " + std::to_string(messages.size()) +
          (messages.size() == 1 ? " message" : " messages") + ", " +
          (hasStamp ? "VELMOR.TIM " + timeText(stamp)
                    : std::string("no VELMOR.TIM (velmor takes every message as new)")) +
          "\n";

  // Addresses of kludges are completed from no own address: the listing shows them as
  // the message holds them.
  const MsgAddress own{};
  bool ok = true;
  for (const auto& [n, f] : messages) {
    std::string data;
    const std::string path = inDir(host, f.name);
    if (f.isLink || !f.isRegular || f.links > 1) {
      *out += "\n" + f.name +
              (f.isLink       ? "  a symbolic link"
               : !f.isRegular ? "  a FIFO, a device or a socket"
                              : "  a hard link") +
              ": not a message, velmor leaves it alone\n";
      continue;
    }
    // Cleared so that a failure that sets no errno is reported as EIO and not with a stale value
    // from an earlier call.
    errno = 0;
    // As velmor reads it: never through a symlink, never more than its buffer holds.
    if (!tryReadFileStart(path, &data, kMessageLoadLimit, FileHandle::Access::Read)) {
      *err +=
          "velmorcfg: cannot read " + path + ": " + errorText(errno ? errno : EIO) + "\n";
      ok = false;
      continue;
    }
    *out += "\n";
    if (data.size() < size_t(kHeaderSize)) {
      *out += f.name + "  " + std::to_string(data.size()) +
              " bytes: too short for a message header\n";
      continue;
    }
    // Without VELMOR.TIM each message is new and stamp is not looked at. With it a file must be
    // strictly newer; an equal time is not new.
    listOne(own, n, f, data, !hasStamp || f.time > stamp, out);
  }
  return ok;
}
