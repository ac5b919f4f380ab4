// SPDX-License-Identifier: GPL-2.0-or-later
// The tracking step: marks, FLAGS, PID and TZ, the Via line and its AKA, the log line
// and the kept file time.
#include "rewrite/tracking.h"

#include <gtest/gtest.h>

#include "msgstore/message_route.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

// The fixture's own address with its domain, as the Via line shows it when no AKA takes its place.
const std::string kVia = "\x01Via Velmor  2:2448/400.0@fidonet Sat 05 Jan 1991 13:38\r\n";

// Hans Muster at 2:246/1020 writes to Eva Weber at 2:240/5 through this system.
MsgFileBuilder transit() {
  return fromHans()
      .to("Eva Weber")
      .toNode(240, 5)
      .attribute(Attr::Private | Attr::InTransit);
}

// "IMM " with its blank is looked for first and loses four characters, so "CFM IMM DIR" becomes
// "CFM DIR". At the end of a value there is no blank after it; then three characters go and the
// blank before it stays, as in "DIR ".
TEST(StripImmFlag, Cases) {
  const struct {
    const char* value;
    const char* stripped;
  } cases[] = {
      {"IMM", ""},
      {"DIR IMM", "DIR "},
      {"IMM DIR", "DIR"},
      {"DIR", "DIR"},
      {"CFM IMM DIR", "CFM DIR"},
      {"IMMX", "X"},  // no "IMM " but an IMM: three characters go
  };
  for (const auto& c : cases) EXPECT_EQ(c.stripped, StripImmFlag(c.value)) << c.value;
}

struct FlagsCase {
  const char* name;
  // Sets FrontDoorMode, one of the two mailer modes in which the FLAGS line is rewritten; the
  // other is DBridgeMode.
  bool frontDoor;
  uint8_t stripImm;
  // 0x0021 is private mail in transit, 0x0101 private local mail. The local bit decides between a
  // Via line and the PID and TZ lines, and it also keeps FLAGS as it is.
  uint16_t attribute;
  std::string body;  // the text as stored
  std::string want;  // the text after tracking, NUL excluded
};

TEST(TrackingStep, FlagsPidTzAndVia) {
  // Split after "\x01" because the F of FLAGS is a hex digit and would become part of the escape.
  const std::string kFlagsImm =
      "\x01"
      "FLAGS IMM\r";
  const FlagsCase cases[] = {
      {"IMM alone goes", true, 1, 0x0021, "\x01MSGID: 1\r" + kFlagsImm + "Hi\r",
       "\x01MSGID: 1\rHi\r\n" + kVia},
      {"DIR IMM keeps DIR and its blank, first", true, 1, 0x0021,
       "\x01MSGID: 1\r\x01"
       "FLAGS DIR IMM\rHi\r",
       "\x01"
       "FLAGS DIR \r\n\x01MSGID: 1\rHi\r\n" +
           kVia},
      {"IMM DIR keeps DIR", true, 1, 0x0021,
       "\x01"
       "FLAGS IMM DIR\r\nHi\r",
       "\x01"
       "FLAGS DIR\r\nHi\r\n" +
           kVia},
      {"no IMM: moved first, unchanged", true, 1, 0x0021,
       "\x01MSGID: 1\r\x01"
       "FLAGS DIR\rHi\r",
       "\x01"
       "FLAGS DIR\r\n\x01MSGID: 1\rHi\r\n" +
           kVia},
      {"not the mailer that needs it", false, 1, 0x0021, kFlagsImm + "Hi\r",
       kFlagsImm + "Hi\r\n" + kVia},
      {"switch off", true, 0, 0x0021, kFlagsImm + "Hi\r", kFlagsImm + "Hi\r\n" + kVia},
      {"local: PID, no Via, FLAGS stays", true, 1, 0x0101, kFlagsImm + "Hi\r",
       "\x01PID: VL 4.24\r\n" + kFlagsImm + "Hi\r\n"},
      {"local with a PID keeps it alone", true, 1, 0x0101, "\x01PID: GE\rHi\r",
       "\x01PID: GE\rHi\r\n"},
  };
  for (const FlagsCase& c : cases) {
    NetmailDir d;
    d.run.state.FrontDoorMode = c.frontDoor;
    d.run.config.stripImm = c.stripImm;
    MsgFileBuilder b = transit().attribute(c.attribute);
    d.put(5, b.file(c.body));
    FileTime old = d.time(5);
    ASSERT_TRUE(openHeader(d.work));
    // Loaded and prepared first, because this test compares the step's log line, which is built
    // from the names and addresses in work.route. The tests that skip PrepareMessage don't look at
    // that line.
    ASSERT_TRUE(loadMessage(d.work));
    PrepareMessage(d.work);
    TrackingStep(d.work);
    EXPECT_EQ(b.trackFlags(0x0001).bytes + c.want + "\0"s, d.read(5)) << c.name;
    EXPECT_EQ(old, d.time(5)) << c.name;
    EXPECT_EQ("+ --:--:--  Hans Muster (2:246/1020.0) to Eva Weber (2:240/5.0)\r\n",
              d.logLines())
        << c.name;
  }
}

// The value 99 switches the TZ line off; with 1 the line follows directly after PID, ahead of the
// text.
TEST(TrackingStep, TimeZoneLineUnless99) {
  for (int16_t zone : {int16_t(99), int16_t(1)}) {
    NetmailDir d;
    d.run.config.timeZone = zone;
    d.run.state.TzText = "";
    MsgFileBuilder b = transit().attribute(0x0101);
    d.put(5, b.file("Hi\r"));
    ASSERT_TRUE(openHeader(d.work));
    TrackingStep(d.work);
    std::string tz = zone == 99 ? "" : "\x01TZ 1\r\n";
    EXPECT_EQ(b.trackFlags(1).bytes + "\x01PID: VL 4.24\r\n" + tz + "Hi\r\n\0"s,
              d.read(5));
  }
}

// With multiNet on and neither end in the main net 2448, the AKAs are searched. For mail from net
// 100 to net 200 the first entry, net 300, fits neither end; the second fits the destination, so
// the line carries 1:200/9.0@othernet. With 2448 as origin the search is skipped.
TEST(TrackingStep, NoViaSwitchAndTheViaAka) {
  const struct {
    const char* name;
    uint8_t noVia, multiNet;
    uint16_t origNet, destNet;
    std::string via;
  } cases[] = {
      {"no Via", 1, 0, 100, 200, ""},
      {"main address without the switch", 0, 0, 100, 200, kVia},
      {"the AKA of the destination net", 0, 1, 100, 200,
       "\x01Via Velmor  1:200/9.0@othernet Sat 05 Jan 1991 13:38\r\n"},
      {"a main-net end keeps the main address", 0, 1, 2448, 200, kVia},
  };
  for (const auto& c : cases) {
    NetmailDir d;
    d.run.config.noVia = c.noVia;
    d.run.config.multiNet = c.multiNet;
    d.run.config.akaCount = 2;
    d.run.config.akas[0] = {1, 300, 3, 0, "@third", 0, 1};
    d.run.config.akas[1] = {1, 200, 9, 0, "@othernet", 0, 1};
    MsgFileBuilder b = transit().route(c.origNet, 1, c.destNet, 2);
    d.put(5, b.file("Hi\r"));
    ASSERT_TRUE(openHeader(d.work));
    TrackingStep(d.work);
    EXPECT_EQ(b.trackFlags(1).bytes + "Hi\r\n" + c.via + "\0"s, d.read(5)) << c.name;
    // The AKA may stand in for the own address in one Via line only; the run's identity has to be
    // the main one afterwards.
    EXPECT_EQ("2:2448/400.0", d.run.texts.own.addressText.view()) << "restored";
    EXPECT_EQ("@fidonet", d.run.texts.own.domainText.view()) << "restored";
  }
}

// The two values 0x0020 are unrelated: one is the warning mark in the track flags, which is kept
// and joined by Handled to 0x0021, the other the transit bit of the attribute, which is cleared
// and leaves 0x0001.
TEST(TrackingStep, KeepsAWarningMarkAndClearsTransitWhenAsked) {
  NetmailDir d;
  d.run.config.clearInTransit = 1;
  MsgFileBuilder b = transit().trackFlags(0x0020);
  d.put(5, b.file("Hi\r"));
  ASSERT_TRUE(openHeader(d.work));
  TrackingStep(d.work);
  EXPECT_EQ(b.trackFlags(0x0021).attribute(0x0001).bytes + "Hi\r\n" + kVia + "\0"s,
            d.read(5));
}

// A message too large to load can never get its Via line: it is marked all the same,
// so that no later run tries again, and its text stays as it is.
TEST(TrackingStep, AMessageTooLargeToLoadIsMarkedAndLeftAlone) {
  NetmailDir d;
  MsgFileBuilder b = transit();
  // With the 190-byte header and the closing NUL this makes a file of 32192 bytes, the size the
  // log line reports.
  const std::string text = std::string(32000, 'x') + "\r";
  d.put(5, b.file(text));
  ASSERT_TRUE(openHeader(d.work));
  TrackingStep(d.work);
  EXPECT_EQ(b.trackFlags(Track::Handled).file(text), d.read(5));
  EXPECT_EQ(
      "! --:--:--  5.MSG has grown to 32192 bytes, too large to load; left alone\r\n",
      d.logLines());
}

// A failure at any file operation of the step leaves the message as it was or
// tracked whole: never marked without its Via line, which a later run would not add.
TEST(TrackingStep, AFailureLeavesTheMessageOldOrTrackedWhole) {
  MsgFileBuilder b = transit();
  const std::string old = b.file("Hi\r");
  // Spelled out by hand, so the run without a failure is checked against it as well before the
  // failing runs begin.
  const std::string tracked = b.trackFlags(1).bytes + "Hi\r\n" + kVia + "\0"s;
  uint64_t count = 0;
  {
    NetmailDir d;
    d.put(5, old);
    ASSERT_TRUE(openHeader(d.work));
    // Placed after openHeader, so that the count covers the operations of the step, including its
    // own loading of the message.
    failFileOperation(0);
    TrackingStep(d.work);
    count = fileOperationCount();
    ASSERT_EQ(tracked, d.read(5));
  }
  // One run per operation, each on a new directory, so that no run starts from the remains of
  // another.
  for (uint64_t n = 1; n <= count; ++n) {
    NetmailDir d;
    d.put(5, old);
    ASSERT_TRUE(openHeader(d.work));
    failFileOperation(n);
    try {
      TrackingStep(d.work);
    } catch (const IoFault&) {
    }
    // Ends the fault before the test reads the file itself.
    failFileOperation(0);
    std::string now = d.read(5);
    // A marked message without its Via line equals neither text and fails here, as does a file cut
    // short.
    EXPECT_TRUE(now == old || now == tracked) << "operation " << n << ": " << now;
  }
}

}  // namespace
