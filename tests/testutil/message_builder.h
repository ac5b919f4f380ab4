// SPDX-License-Identifier: GPL-2.0-or-later
// Stored-message files for tests: the 190-byte header built byte by byte at the
// offsets of the file format, kept here apart from the production header code so that
// a test of that code does not take its layout from it; the kludge lines and text after
// it; and the few messages that most tests start from. Header-only, with no test
// framework, so the fuzz seeds build their messages with it too.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// The header record of a *.MSG file, as the format lays it out.
namespace MsgLayout {
constexpr int kFrom = 0, kTo = 36, kSubject = 72, kTrackFlags = 142, kDate = 144,
              kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170,
              kOrigNet = 172, kDestNet = 174, kFill = 176, kReplyTo = 184,
              kAttribute = 186, kNextReply = 188, kSize = 190;
// The subject field runs to the date; its last two bytes are the marks word.
constexpr int kNameSize = 36, kSubjectSize = 72, kDateSize = 20;
}  // namespace MsgLayout

struct MsgFileBuilder {
  std::string bytes = std::string(MsgLayout::kSize, '\0');  // the header record
  std::string kludges;  // kludge lines, put before the text by file()

  // `s` as it stands at `off`: no NUL added, the bytes after it kept (odd headers).
  MsgFileBuilder& text(int off, std::string_view s) {
    bytes.replace(size_t(off), s.size(), s);
    return *this;
  }
  MsgFileBuilder& u16(int off, uint16_t v) {
    bytes[size_t(off)] = char(v & 0xFF);
    bytes[size_t(off) + 1] = char(v >> 8);
    return *this;
  }
  // The names, the subject and the date: the text and the NUL that ends it, where the
  // field has room for one. The bytes after that NUL stay as they were, as when an
  // editor writes a shorter name over a longer one.
  MsgFileBuilder& from(std::string_view s) {
    return field(MsgLayout::kFrom, MsgLayout::kNameSize, s);
  }
  MsgFileBuilder& to(std::string_view s) {
    return field(MsgLayout::kTo, MsgLayout::kNameSize, s);
  }
  MsgFileBuilder& subject(std::string_view s) {
    return field(MsgLayout::kSubject, MsgLayout::kSubjectSize, s);
  }
  MsgFileBuilder& date(std::string_view s) {
    return field(MsgLayout::kDate, MsgLayout::kDateSize, s);
  }
  MsgFileBuilder& trackFlags(uint16_t v) { return u16(MsgLayout::kTrackFlags, v); }
  MsgFileBuilder& timesRead(uint16_t v) { return u16(MsgLayout::kTimesRead, v); }
  MsgFileBuilder& cost(uint16_t v) { return u16(MsgLayout::kCost, v); }
  // The eight bytes of the fill field, as they stand.
  MsgFileBuilder& fill(std::string_view s) { return text(MsgLayout::kFill, s); }
  MsgFileBuilder& replyTo(uint16_t v) { return u16(MsgLayout::kReplyTo, v); }
  MsgFileBuilder& nextReply(uint16_t v) { return u16(MsgLayout::kNextReply, v); }
  MsgFileBuilder& attribute(uint16_t v) { return u16(MsgLayout::kAttribute, v); }
  // The sender's and the recipient's net/node.
  MsgFileBuilder& fromNode(uint16_t net, uint16_t node) {
    return u16(MsgLayout::kOrigNet, net).u16(MsgLayout::kOrigNode, node);
  }
  MsgFileBuilder& toNode(uint16_t net, uint16_t node) {
    return u16(MsgLayout::kDestNet, net).u16(MsgLayout::kDestNode, node);
  }
  MsgFileBuilder& route(uint16_t origNet, uint16_t origNode, uint16_t destNet,
                        uint16_t destNode) {
    return fromNode(origNet, origNode).toNode(destNet, destNode);
  }
  // A kludge line: ^A, `line` and CR, after the ones added before.
  MsgFileBuilder& kludge(std::string_view line) {
    kludges.append(1, '\x01').append(line).append(1, '\r');
    return *this;
  }

  // The header, the kludge lines and `body`, without the NUL that ends a message: a
  // file a tosser is still writing.
  std::string unended(std::string_view body) const {
    return bytes + kludges + std::string(body);
  }
  // The whole file: header, kludge lines, `body` and the NUL that ends it.
  std::string file(std::string_view body) const {
    return unended(body) + std::string(1, '\0');
  }
  // Writes file(`body`) as `dir`/`number`.MSG; gives the path.
  std::string writeTo(const std::string& dir, int number,
                      std::string_view body = "Hi\r") const {
    std::string path = dir + "/" + std::to_string(number) + ".MSG";
    const std::string data = file(body);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f.write(data.data(), std::streamsize(data.size())))
      throw std::runtime_error("cannot write " + path);
    return path;
  }

 private:
  MsgFileBuilder& field(int off, size_t size, std::string_view s) {
    text(off, s);
    if (s.size() < size) bytes[size_t(off) + s.size()] = '\0';
    return *this;
  }
};

// The messages most tests start from. Hans Muster at 2:246/1020 (a listed node) writes
// `subject`, private, on 05 Jan 91 at 10:00:00; the recipient is the test's.
inline MsgFileBuilder fromHans(std::string_view subject = "Hello") {
  return MsgFileBuilder()
      .from("Hans Muster")
      .subject(subject)
      .date("05 Jan 91  10:00:00")
      .fromNode(246, 1020)
      .attribute(0x0001);
}
// ... to the sysop of this system, Test Sysop at 2:2448/400.
inline MsgFileBuilder hansToSysop(std::string_view subject = "Hello") {
  return fromHans(subject).to("Test Sysop").toNode(2448, 400);
}
// The same as a tosser leaves it in an area, tossed at 13:38:55.
inline MsgFileBuilder tossedToSysop(std::string_view subject) {
  return hansToSysop(subject).date("05 Jan 91  13:38:55");
}
// Paul Point, a point of the boss 2:250/100, writes "Hello" from his pointnet address
// (30000/7 unless said) to Hans Muster, private, on 05 Jan 91 at 10:00:00.
inline MsgFileBuilder paulToHans(uint16_t net = 30000, uint16_t node = 7) {
  return MsgFileBuilder()
      .from("Paul Point")
      .to("Hans Muster")
      .subject("Hello")
      .date("05 Jan 91  10:00:00")
      .route(net, node, 246, 1020)
      .attribute(0x0001);
}
