// SPDX-License-Identifier: GPL-2.0-or-later
// Kludge lines: reading and deleting in the buffer, the lines the run writes, MSGID
// serials, and address texts.
#include "msgstore/kludge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "msgstore/message_file.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

const std::string kHeader(190, '\0');

// A run whose loaded text is that of `bytes` (a header and its text), as the kludge
// functions see the current message.
struct KludgeRun {
  TestRun t;
  StepRun& run = t.run;
  MessageWork& work = t.work;
  std::string header;
  explicit KludgeRun(std::string_view bytes) {
    InitialiseRun(run);
    load(bytes);
  }
  void load(std::string_view bytes) {
    header = std::string(bytes.substr(0, 190));
    run.msg.working = std::string(bytes.size() > 190 ? bytes.substr(190) : "");
  }
  std::string text() const { return header + run.msg.working; }
  size_t size() const { return text().size(); }
  // Output written to the rewrite stream.
  std::string written() { return run.msg.rewriting; }
  void openStream() {
    run.msg.rewriting.clear();
    run.msg.rewriteOpen = true;
  }
};

TEST(KludgeValue, Cases) {
  struct Case {
    const char* name;
    std::string text;  // after the header
    std::string_view key;
    std::string value;
  };
  const std::string line79 = "\x01TOPT " + std::string(73, '1');  // 79 bytes before CR
  const Case cases[] = {
      {"intl",
       "\x01INTL 1:2/3 1:4/5\r\n\x01"
       "FMPT 7\r",
       kKeyIntl, "1:2/3 1:4/5"},
      {"fmpt",
       "\x01INTL 1:2/3 1:4/5\r\x01"
       "FMPT 7\r",
       kKeyFmpt, "7"},
      {"pid", "text\r\x01PID: VL 4.24\r", kKeyPid, "VL 4.24"},
      {"msgid key", "\x01MSGID: 2:2448/400 1234abcd\r", kKeyMsgid, "2:2448/400 1234abcd"},
      {"first of two", "\x01TOPT 3\r\x01TOPT 4\r", kKeyTopt, "3"},
      {"no space",
       "\x01"
       "FMPT\r",
       kKeyFmpt,
       "\x01"
       "FMPT"},
      {"empty value", "\x01TOPT \r", kKeyTopt, ""},
      {"case matters", "\x01topt 5\r", kKeyTopt, ""},
      {"missing", "plain text\r", kKeyIntl, ""},
      {"no CR", "\x01TOPT 5", kKeyTopt, ""},  // the stale CR beyond is not seen
      {"LF only", "\x01TOPT 5\n", kKeyTopt, ""},
      {"79 bytes", line79 + "\r", kKeyTopt, line79.substr(6)},
      {"80 bytes", line79 + "1\r", kKeyTopt, ""},
      {"key cut by the end", "text\x01TOP", kKeyTopt, ""},
      // A NUL ends the value: nothing after it reaches a rewritten text.
      {"embedded NUL", "\x01TOPT 1\0002\r"s, kKeyTopt, "1"},
  };
  for (const Case& c : cases) {
    KludgeRun k(kHeader + c.text);
    EXPECT_EQ(c.value, kludgeValue(k.work, c.key)) << c.name;
  }
}

// A key that a sender put into a name or the subject is text: neither read nor
// deleted, so no text byte is ever pulled into the fixed header fields.
TEST(KludgeValue, KeyInAHeaderFieldIsNotAKludge) {
  std::string header = kHeader;
  header.replace(72, 9, "\x01TOPT 12\r");  // in the subject field
  KludgeRun k(header + "\x01TOPT 5\r");
  EXPECT_EQ("5", kludgeValue(k.work, kKeyTopt));
  KludgeRun onlyHeader(header + "text\r");
  EXPECT_EQ("", kludgeValue(onlyHeader.work, kKeyTopt));
}

// A line that starts in the header and ends in the text is not one either.
TEST(KludgeValue, LineStraddlingTheHeaderEnd) {
  std::string header = kHeader;
  header.replace(186, 4, "\x01TOP");
  KludgeRun k(header + "T 5\rtext\r");
  EXPECT_EQ("", kludgeValue(k.work, kKeyTopt));
  EXPECT_FALSE(deleteKludge(k.work, kKeyTopt));
}

TEST(DeleteKludge, RemovesTheLineAndItsLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;
  };
  const Case cases[] = {
      {"CR LF", "\x01TOPT 5\r\nrest\r", "rest\r"},
      {"CR alone", "\x01TOPT 5\rrest\r", "rest\r"},
      {"CR CR", "\x01TOPT 5\r\rrest", "\rrest"},
      {"middle", "a\r\x01TOPT 5\r\nb\r", "a\rb\r"},
      {"at the end", "a\r\x01TOPT 5\r", "a\r"},
      {"too long", "\x01TOPT " + std::string(80, '1') + "\r",
       "\x01TOPT " + std::string(80, '1') + "\r"},
      {"no CR", "\x01TOPT 5", "\x01TOPT 5"},
  };
  for (const Case& c : cases) {
    KludgeRun k(kHeader + c.text);
    bool removed = deleteKludge(k.work, kKeyTopt);
    EXPECT_EQ(kHeader + c.after, k.text()) << c.name;
    EXPECT_EQ(c.text != c.after, removed) << c.name;
  }
}

TEST(DeleteKludge, AnLfBeyondTheMessageStays) {
  KludgeRun k(kHeader + "\x01TOPT 5\r");
  ASSERT_TRUE(deleteKludge(k.work, kKeyTopt));
  EXPECT_EQ(190u, k.size());
}

TEST(DeleteKludge, RepeatedDeletionWalksThroughTheLines) {
  KludgeRun k(kHeader + "\x01TOPT 1\r\ntext\r\x01TOPT 2\r\x01INTL 1:1/1 1:2/2\r\0"s);
  EXPECT_TRUE(deleteKludge(k.work, kKeyTopt));
  EXPECT_EQ("2", kludgeValue(k.work, kKeyTopt));
  EXPECT_TRUE(deleteKludge(k.work, kKeyTopt));
  EXPECT_EQ("", kludgeValue(k.work, kKeyTopt));
  EXPECT_FALSE(deleteKludge(k.work, kKeyTopt));
  EXPECT_EQ(kHeader + "text\r\x01INTL 1:1/1 1:2/2\r" + std::string(1, '\0'), k.text());
  // The moved-down bytes left copies behind the end; none of them is found.
  EXPECT_TRUE(deleteKludge(k.work, kKeyIntl));
  EXPECT_EQ("", kludgeValue(k.work, kKeyIntl));
  EXPECT_EQ(kHeader + "text\r" + std::string(1, '\0'), k.text());
}

// A key inside the header of a message without text is left where it is: the header
// keeps every byte and the length stays.
TEST(DeleteKludge, KeyInTheHeaderOfAHeaderOnlyMessage) {
  std::string header = kHeader;
  header.replace(72, 9, "\x01TOPT 12\r");
  KludgeRun k(header + "\0"s);  // 191 bytes
  EXPECT_FALSE(deleteKludge(k.work, kKeyTopt));
  EXPECT_EQ(191u, k.size());
  EXPECT_EQ(header + "\0"s, k.text());
  EXPECT_EQ("", kludgeValue(k.work, kKeyTopt));
}

TEST(MsgidSerial, DayThenCounterInLowerCaseHex) {
  KludgeRun k(kHeader);
  // 5 January 1991 is day 142814 (0x22DDE); 13:38:55 is second 49135 (0xBFEF).
  EXPECT_EQ(49135u, k.run.texts.msgidCounter);
  EXPECT_EQ("2ddebff0", msgidSerial(k.work));
  EXPECT_EQ("2ddebff1", msgidSerial(k.work));
  k.run.texts.msgidCounter = 0x1FFFE;
  EXPECT_EQ("2ddeffff", msgidSerial(k.work));
  EXPECT_EQ("2dde0000", msgidSerial(k.work));  // the low word wraps
  EXPECT_EQ(0x20000u, k.run.texts.msgidCounter);
}

TEST(WrittenLines, MsgidPidTzAndVia) {
  KludgeRun k(kHeader + "text\r");
  StepRun& run = k.run;
  MessageWork& work = k.work;
  run.texts.own.addressText = "2:2448/400.0";
  run.texts.own.domainText = "@fidonet";
  run.texts.viaText = "Via Velmor  ";
  PrepareRunDates(run);
  run.config.timeZone = 99;
  run.msg.current.header.Attribute = Attr::Local;
  k.openStream();
  writeMsgidLine(work, run.texts.own);
  writePidAndTz(work);
  EXPECT_EQ("\x01MSGID: 2:2448/400.0@fidonet 2ddebff0\r\n\x01PID: VL 4.24\r\n",
            k.written());
  EXPECT_EQ("\x01Via Velmor  2:2448/400.0@fidonet to .7 Sat 05 Jan 1991 13:38",
            viaLineText(work, run.texts.own, " to .7"));

  struct TzCase {
    uint16_t attr;
    std::string text;
    int16_t zone;
    const char* tz;
    std::string out;
  };
  const TzCase cases[] = {
      {Attr::Local, "text\r\x01PID: Other 1\r", 99, "", ""},  // has a PID line
      {0, "text\r", 99, "", ""},                              // not local
      {0, "text\r", 99, "CET-1", ""},  // 99 is no time zone, whatever TZ holds
      {0, "text\r", -2, "", "\x01TZ -2\r\n"},
      {0, "text\r", 0, "", "\x01TZ 0\r\n"},
      {0, "text\r", 1, "CET-1", "\x01TZ CET-1\r\n"},
      {Attr::Local, "text\r", 60, "", "\x01PID: VL 4.24\r\n\x01TZ 60\r\n"},
  };
  for (const TzCase& c : cases) {
    k.load(kHeader + c.text);
    run.msg.current.header.Attribute = c.attr;
    run.config.timeZone = c.zone;
    run.state.TzText = c.tz;
    k.openStream();
    writePidAndTz(work);
    EXPECT_EQ(c.out, k.written()) << c.text << " " << c.zone;
  }
}

TEST(OwnNode, OwnAddressAndEveryAka) {
  KludgeRun k(kHeader);
  StepRun& run = k.run;
  MessageWork& work = k.work;
  run.texts.ownAddress = {2, 2448, 400, 0};
  run.config.akaCount = 2;
  run.config.akas[0] = {1, 135, 364, 0, {}, 30001, 0};  // inactive still counts
  run.config.akas[1] = {3, 633, 280, 0, {}, 0, 1};
  run.config.akas[2] = {3, 700, 1, 0, {}, 30002, 1};  // beyond the count
  run.config.mainPointNet = 24480;
  struct Case {
    uint16_t net, node;
    bool own, pointNet;
  };
  const Case cases[] = {
      {2448, 400, true, false}, {135, 364, true, false},   {633, 280, true, false},
      {700, 1, false, false},   {2448, 401, false, false}, {24480, 7, false, true},
      {30001, 1, false, true},  {30002, 1, false, false},
  };
  for (const Case& c : cases) {
    run.msg.current.header.destNet = c.net;
    run.msg.current.header.destNode = c.node;
    EXPECT_EQ(c.own, isOwnNode(work)) << c.net << "/" << c.node;
    EXPECT_EQ(c.pointNet, isOwnPointNet(work)) << c.net << "/" << c.node;
  }
}

}  // namespace
