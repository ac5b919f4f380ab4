// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising a tosser's highwater mark: the spellings that count, and the mail that
// only looks like one; lowering it, and only ever lowering it.
#include "msgstore/highwater.h"

#include <gtest/gtest.h>

#include "msgstore/header.h"
#include "platform/files.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"
#include "tests/testutil/testutil.h"

namespace {

struct HighwaterCase {
  const char* what;
  const char* to;
  const char* subject;
  uint16_t origNet, origNode, destNet, destNode;
  bool mark;
};

const HighwaterCase kCases[] = {
    {"as the tosser of the real area writes it", "All", "HighWater mark", 0, 0, 0, 0,
     true},
    {"words apart, capitals", "All", "High Water Mark", 0, 0, 0, 0, true},
    {"upper case, one word", "ALL", "HIGHWATERMARK", 0, 0, 0, 0, true},
    {"with a hyphen", "All", "High-water mark", 0, 0, 0, 0, true},
    {"addressed to All from a node", "all", "HighWater mark", 2448, 400, 2448, 400, true},
    {"to nobody, no nodes", "", "HighWater mark", 0, 0, 0, 0, true},
    {"mail to the sysop about it", "Test Sysop", "HighWater mark", 2448, 1, 2448, 400,
     false},
    {"a reply", "All", "Re: HighWater mark", 0, 0, 0, 0, false},
    {"another subject", "All", "High water", 0, 0, 0, 0, false},
    {"no subject", "All", "", 0, 0, 0, 0, false},
};

TEST(IsHighwaterMark, Cases) {
  for (const HighwaterCase& c : kCases) {
    MsgFileBuilder b;
    b.from("CrashMail II").to(c.to).subject(c.subject);
    b.route(c.origNet, c.origNode, c.destNet, c.destNode);
    const MsgHeader h = decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()));
    EXPECT_EQ(c.mark, isHighwaterMark(h)) << c.what;
  }
}

// A subject that fills its field has no end, so it is text and never a mark.
TEST(IsHighwaterMark, SubjectWithoutEndIsNoMark) {
  MsgFileBuilder b;
  b.to("All").subject(std::string(72, 'h'));
  EXPECT_FALSE(
      isHighwaterMark(decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()))));
}

TEST(FileIsHighwaterMark, TheRealTossersFile) {
  EXPECT_TRUE(fileIsHighwaterMark(VELMOR_REALDATA_DIR "/msg/crashmail/1.MSG"));
  EXPECT_FALSE(fileIsHighwaterMark(VELMOR_REALDATA_DIR "/msg/crashmail/2.MSG"));
  TempDir dir;
  MsgFileBuilder b;
  b.to("All").subject("HighWater mark");
  writeBytes(dir / "short.MSG", b.bytes.substr(0, 189));  // no whole header
  EXPECT_FALSE(fileIsHighwaterMark(dir / "short.MSG"));
  EXPECT_FALSE(fileIsHighwaterMark(dir / "missing.MSG"));
}

TEST(TosserExports, OnlyLocalUnsentMail) {
  const struct {
    uint16_t attribute;
    bool exported;
  } cases[] = {
      {Attr::Private | Attr::Local, true},
      {Attr::Local | Attr::Crash | Attr::FileAttached, true},
      {Attr::Private | Attr::Local | Attr::Sent, false},  // exported already
      {Attr::Private | Attr::Sent, false},                // imported by the tosser
      {Attr::Private, false},                             // someone else's mail
  };
  for (const auto& c : cases) {
    MsgHeader h;
    h.Attribute = c.attribute;
    EXPECT_EQ(c.exported, tosserExports(h)) << c.attribute;
  }
}

struct MarkDir : NetmailDir {
  explicit MarkDir(uint16_t number) {
    put(1, MsgFileBuilder()
               .from("CrashMail II")
               .to("All")
               .subject("HighWater mark")
               .replyTo(number)
               .attribute(9)
               .file(""));
    run.area.highwaterMark = true;
  }
  uint16_t number() const {
    const std::string b = read(1);
    return uint16_t(uint8_t(b[184]) | uint8_t(b[185]) << 8);
  }
  std::string log() const { return maskLogTimes(readBytes(dir / "VELMOR.LOG")); }
};

// Lowered in one write that keeps the mark's time and its other bytes; never raised.
TEST(LowerHighwaterMark, OnlyEverDown) {
  const struct {
    uint16_t mark, to, after;
  } cases[] = {{10, 4, 4}, {10, 9, 9}, {4, 4, 4}, {3, 4, 3}, {0, 1, 0}};
  for (const auto& c : cases) {
    MarkDir d(c.mark);
    const std::string before = d.read(1);
    const FileTime time = d.time(1);
    lowerHighwaterMark(d.run.area, d.run.log, c.to, "5.MSG");
    closeLog(d.run.log);
    EXPECT_EQ(c.after, d.number()) << c.mark << " to " << c.to;
    EXPECT_EQ(before.substr(0, 184), d.read(1).substr(0, 184));
    EXPECT_EQ(before.substr(186), d.read(1).substr(186));
    EXPECT_EQ(time, d.time(1));
    const std::string line = "* --:--:--  highwater mark 1.MSG lowered from " +
                             std::to_string(c.mark) + " to " + std::to_string(c.to) +
                             " for 5.MSG\r\n";
    EXPECT_EQ(c.after != c.mark, d.log().find(line) != std::string::npos) << d.log();
  }
}

// A file in message 1 that the scan found no mark, or that is mail now, is no one's
// record to change.
TEST(LowerHighwaterMark, NothingButAMark) {
  MarkDir d(10);
  d.run.area.highwaterMark = false;
  lowerHighwaterMark(d.run.area, d.run.log, 4, "5.MSG");
  EXPECT_EQ(10, d.number());
  d.run.area.highwaterMark = true;
  const std::string mail =
      MsgFileBuilder().from("Hans").to("Test Sysop").subject("Hi").replyTo(10).file("x");
  writeBytes(d.net("1.MSG"), mail);
  lowerHighwaterMark(d.run.area, d.run.log, 4, "5.MSG");
  EXPECT_EQ(mail, d.read(1));
}

// A mark that can't be opened for writing stays as it is, and the log says which
// numbers the tosser will pass over; the run goes on.
TEST(LowerHighwaterMark, AFailedOpenIsNamedInTheLog) {
  MarkDir d(10);
  failFileOperation(1);
  lowerHighwaterMark(d.run.area, d.run.log, 4, "5.MSG");
  failFileOperation(0);
  closeLog(d.run.log);
  EXPECT_EQ(10, d.number());
  EXPECT_NE(std::string::npos,
            d.log().find("! --:--:--  highwater mark 1.MSG not lowered from 10 to 4 for "
                         "5.MSG: Input/output error; the tosser passes over messages 5 "
                         "to 10\r\n"))
      << d.log();
}

// Only a message the tosser exports, written at or below the mark, moves it.
TEST(KeepBelowHighwaterMark, ForWhatTheTosserExports) {
  const struct {
    uint16_t number, attribute, after;
  } cases[] = {
      {5, Attr::Private | Attr::Local, 4},
      {10, Attr::Local, 9},
      {11, Attr::Local, 10},
      {5, Attr::Private | Attr::Sent, 10},
      {5, Attr::Local | Attr::Sent, 10},
  };
  for (const auto& c : cases) {
    MarkDir d(10);
    d.run.msg.currentMsgNo = c.number;
    MsgHeader h;
    h.Attribute = c.attribute;
    keepBelowHighwaterMark(d.run.area, d.run.log, c.number, h);
    EXPECT_EQ(c.after, d.number()) << c.number << " " << c.attribute;
  }
}

}  // namespace
