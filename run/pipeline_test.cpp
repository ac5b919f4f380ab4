// SPDX-License-Identifier: GPL-2.0-or-later
// The per-message pipeline: which step takes a message, what it leaves where, and the
// log line it writes. One table of switches, attributes and marks against outcomes.
#include "run/pipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "msgstore/header.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/run_fixture.h"

namespace {

using namespace std::string_literals;

// What a row expects of a message file: the message as it was put, but for what the
// steps changed. A part left empty is as put.
struct Became {
  std::optional<uint16_t> attribute = std::nullopt;
  std::optional<uint16_t> marks = std::nullopt;
  std::function<void(MsgFileBuilder&)> fields = nullptr;  // names and addresses changed
  // All after the header, with the NUL that ends it.
  std::optional<std::string> text = std::nullopt;
};

struct Outcome {
  std::vector<std::string> netmail, rec, bad;  // file names left in each directory
  std::string log;                             // log lines, times masked
  Became message = {};  // the message where it was left: netmail, RecMail or BadMail
  Became copy = {};     // a copy in BadMail: the message as it stood when copied
};

// One row of a table. setUp may be null for a run with the default configuration, and body stands
// last with a default so that a row names it only when the kludge lines matter.
struct Case {
  const char* name;
  std::function<void(NetmailDir&)> setUp;
  MsgFileBuilder message;
  Outcome want;
  std::string body = "Hi\r";
};

std::string expectedFile(const Case& c, const Became& b) {
  MsgFileBuilder m = c.message;
  if (b.fields) b.fields(m);
  if (b.attribute) m.attribute(*b.attribute);
  if (b.marks) m.trackFlags(*b.marks);
  return b.text ? m.bytes + *b.text : m.file(c.body);
}

uint16_t wordAt(const std::string& bytes, size_t off) {
  return uint16_t(uint8_t(bytes[off]) | uint8_t(bytes[off + 1]) << 8);
}

// A file left by a row against the message wanted, header and text apart, so that a
// failure says which part differs.
void expectMessage(const std::string& want, const std::string& got,
                   const std::string& what) {
  ASSERT_GE(got.size(), size_t(kHeaderSize)) << what;
  EXPECT_EQ(want.substr(0, kHeaderSize), got.substr(0, kHeaderSize))
      << what << ", the header" << std::hex << ": attribute "
      << wordAt(got, kOffAttribute) << " for " << wordAt(want, kOffAttribute)
      << ", marks " << wordAt(got, kOffTrackFlags) << " for "
      << wordAt(want, kOffTrackFlags);
  EXPECT_EQ(want.substr(kHeaderSize), got.substr(kHeaderSize)) << what << ", the text";
}

void check(const Case& c) {
  NetmailDir d;
  d.listed(2, 246, 1020);
  d.listed(2, 2448, 400);
  if (c.setUp) c.setUp(d);
  d.put(5, c.message.file(c.body));
  ProcessMessage(d.run);
  EXPECT_EQ(c.want.netmail, d.names("netmail")) << c.name;
  EXPECT_EQ(c.want.rec, d.names("rec")) << c.name;
  EXPECT_EQ(c.want.bad, d.names("bad")) << c.name;
  const std::string message = expectedFile(c, c.want.message);
  // Where copies are kept, no message is moved to BadMail: what is there is a copy.
  const std::string copy = expectedFile(c, c.want.copy);
  const bool copies = d.run.config.copyBadMail != 0;
  for (const std::string sub : {"netmail", "rec", "bad"}) {
    for (const std::string& name : d.names(sub)) {
      expectMessage(
          sub == "bad" && copies ? copy : message,
          readBytes(d.dir / std::string(sub).append("/").append(name)),
          std::string(c.name).append(": ").append(sub).append("/").append(name));
    }
  }
  // "$REC" in a wanted log line stands for the RecMail directory as configured.
  std::string log = c.want.log;
  for (size_t at; (at = log.find("$REC")) != std::string::npos;)
    log.replace(at, 4, d.run.config.recMailDir.str());
  EXPECT_EQ(log, d.logLines()) << c.name;
}

// The line of a message that fell through every step to tracking. Both points are .0 because the
// default body has neither a FMPT nor a TOPT line, and kludgeNumber answers 0 then.
const std::string kTracked =
    "+ --:--:--  Hans Muster (2:246/1020.0) to Test Sysop (2:2448/400.0)\r\n";

// The Via line of the own node at the fixed clock's time, `tail` after the address.
std::string via(std::string_view tail) {
  return "\x01Via Velmor  2:2448/400.0@fidonet" + std::string(tail) +
         " Sat 05 Jan 1991 13:38\r\n";
}

// The text "Hi\r" as the tracking step leaves it: its last line ended, the Via line.
const std::string kTrackedText = "Hi\r\n" + via("") + "\0"s;
const Became kTrackedHi{.marks = Track::Handled, .text = kTrackedText};

// The text "Hi\r" behind the warning about an unlisted origin.
const std::string kWarnedText =
    "\x01PID: VL 4.24\r\n"
    "WARNING !! The origin address on the following message was *not* listed in the\r\n"
    "NodeList at 2:2448/400.0. Do not reply to this message via my system because\r\n"
    "the message will be returned as undeliverable.  Sorry for any inconvenience.\r\n"
    "\r\nTest Sysop - Sysop, 2:2448/400.0@fidonet\r\n\r\n"
    "-----------------  M E S S A G E   T E X T   F O L L O W S  -----------------"
    "\r\n\r\nHi\r\n\0"s;

TEST(ProcessMessage, DisposalOfReceivedAndSentMail) {
  const Case cases[] = {
      {"received, to the sysop in capitals: moved to RecMail",
       [](NetmailDir& d) {
         d.run.config.handleReceivedMail = 1;
         d.run.config.keepReceivedMail = 1;
         d.run.area.nextRecMailNo = 12;
       },
       hansToSysop().to("TEST SYSOP").attribute(Attr::Recd),
       {{}, {"12.msg"}, {}, "~ --:--:--  rec message moved to $REC/12.msg\r\n"}},
      {"received, keeping off: deleted",
       [](NetmailDir& d) { d.run.config.handleReceivedMail = 1; },
       hansToSysop().attribute(Attr::Recd),
       {{}, {}, {}, "~ --:--:--  rec message deleted\r\n"}},
      {"received, empty sysop name: deleted",
       [](NetmailDir& d) {
         d.run.config.handleReceivedMail = 1;
         d.run.config.keepReceivedMail = 1;
         d.run.config.sysopName = "";
       },
       hansToSysop().attribute(Attr::Recd),
       {{}, {}, {}, "~ --:--:--  rec message deleted\r\n"}},
      {"received and sent: taken as received",
       [](NetmailDir& d) {
         d.run.config.handleReceivedMail = 1;
         d.run.config.deleteSentMail = 1;
       },
       hansToSysop().attribute(Attr::Recd | Attr::Sent),
       {{}, {}, {}, "~ --:--:--  rec message deleted\r\n"}},
      {"sent by the sysop, kept",
       [](NetmailDir& d) { d.run.config.keepSentMail = 1; },
       hansToSysop().from("Test Sysop").to("Hans Muster").attribute(Attr::Sent),
       {{}, {"1.msg"}, {}, "~ --:--:--  sent msg moved to $REC/1.msg\r\n"}},
      {"sent by someone else, deleted",
       [](NetmailDir& d) {
         d.run.config.keepSentMail = 1;
         d.run.config.deleteSentMail = 1;
       },
       hansToSysop().attribute(Attr::Sent),
       {{}, {}, {}, "~ --:--:--  sent message deleted \r\n"}},
      {"received without the switch: tracked like any other",
       nullptr,
       hansToSysop().attribute(Attr::Recd),
       {{"5.MSG"}, {}, {}, kTracked, kTrackedHi}},
  };
  for (const Case& c : cases) check(c);
}

// Transit mail from 2:246/1020 to 2:240/5, both listed.
MsgFileBuilder transit() {
  return hansToSysop()
      .to("Eva Weber")
      .route(246, 1020, 240, 5)
      .attribute(Attr::InTransit);
}

// The text PrepareMessage builds as routeText, with each address in its own parentheses. Tracking
// lines put the name in front of the address instead.
const std::string kRoute = "(2:246/1020.0) to (2:240/5.0)";
const std::string kTransitTracked =
    "+ --:--:--  Hans Muster (2:246/1020.0) to Eva Weber (2:240/5.0)\r\n";

// Only the destination is added here; the origin is listed by the caller. Without this entry the
// message would be treated as mail to an unknown node and not simply tracked.
void listTransitEnds(NetmailDir& d) { d.listed(2, 240, 5); }

TEST(ProcessMessage, FileRequestsAndTransitCleaning) {
  const Case cases[] = {
      {"a file request from elsewhere is deleted",
       [](NetmailDir& d) { d.run.config.deleteFileRequests = 1; },
       hansToSysop().subject("FILES.ZIP").attribute(Attr::FileRequest),
       {{}, {}, {}, "~ --:--:--  del freq FILES.ZIP from (2:246/1020.0)\r\n"}},
      {"a local file request stays",
       [](NetmailDir& d) { d.run.config.deleteFileRequests = 1; },
       hansToSysop().attribute(Attr::FileRequest | Attr::Local),
       {{"5.MSG"},
        {},
        {},
        kTracked,
        {.marks = Track::Handled, .text = "\x01PID: VL 4.24\r\nHi\r\n\0"s}}},
      {"transit: crash, file attach and private, one line each",
       [](NetmailDir& d) {
         listTransitEnds(d);
         d.run.config.transitClearCrash = d.run.config.transitClearFileAttach =
             d.run.config.transitSetPrivate = 1;
       },
       transit().attribute(Attr::InTransit | Attr::Crash | Attr::FileAttached),
       {{"5.MSG"},
        {},
        {},
        "* --:--:--  del crashbit " + kRoute + "\r\n* --:--:--  del fileattachbit " +
            kRoute + "\r\n* --:--:--  add privatebit " + kRoute + "\r\n" +
            kTransitTracked,
        {.attribute = Attr::InTransit | Attr::Private,
         .marks = Track::Handled,
         .text = kTrackedText}}},
      {"transit without the switches: only tracked",
       listTransitEnds,
       transit().attribute(Attr::InTransit | Attr::Crash),
       {{"5.MSG"}, {}, {}, kTransitTracked, kTrackedHi}},
      {"transit tracked before: cleaned all the same, not tracked again",
       [](NetmailDir& d) {
         listTransitEnds(d);
         d.run.config.transitClearCrash = 1;
       },
       transit().attribute(Attr::InTransit | Attr::Crash).trackFlags(Track::Handled),
       {{"5.MSG"},
        {},
        {},
        "* --:--:--  del crashbit " + kRoute + "\r\n",
        {.attribute = Attr::InTransit}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ProcessMessage, TransitCleaningKeepsTheFileTime) {
  NetmailDir d;
  d.listed(2, 246, 1020);
  listTransitEnds(d);
  d.run.config.transitClearCrash = d.run.config.transitSetPrivate = 1;
  MsgFileBuilder m = transit().attribute(Attr::InTransit | Attr::Crash);
  d.put(5, m.file("Hi\r"));
  FileTime old = d.time(5);
  ProcessMessage(d.run);
  EXPECT_EQ(old, d.time(5));
  std::string want =
      m.attribute(Attr::InTransit | Attr::Private).trackFlags(1).bytes +
      "Hi\r\n\x01Via Velmor  2:2448/400.0@fidonet Sat 05 Jan 1991 13:38\r\n" + "\0"s;
  EXPECT_EQ(want, d.read(5));
}

TEST(ProcessMessage, AliasesAndRobots) {
  auto aka = [](NetmailDir& d) {
    d.run.config.akaCount = 1;
    d.run.config.akas[0] = {1, 100, 7, 0, "@othernet", 0, 1};
    d.run.config.areaFixExitCode = 5;
    d.run.config.raidExitCode = 6;
    d.run.config.areaFixAltName = "Quillfeder";  // what start-up puts in an empty name
  };
  const Case cases[] = {
      {"an alias is readdressed to the sysop",
       [](NetmailDir& d) {
         d.run.config.aliasCount = 2;
         d.run.config.aliases[0] = {"Webmaster", 1, 0};  // one switch off
         d.run.config.aliases[1] = {"webmaster", 1, 1};
       },
       hansToSysop().to("The Webmaster"),
       {{"5.MSG"},
        {},
        {},
        "? --:--:--  rename to sysop for webmaster\r\n+ --:--:--  Hans Muster "
        "(2:246/1020.0) to The Webmaster (2:2448/400.0)\r\n",
        {.marks = Track::Handled,
         // The name is filled with zeros up to the last byte of its field.
         .fields =
             [](MsgFileBuilder& m) { m.to(std::string(35, '\0')).to("Test Sysop"); },
         .text = kTrackedText}}},
      // Remapped to AreaFix without an FMPT line: rewritten as it was, its last line
      // ended.
      {"AreaFix at an AKA's net and node, whatever the zone",
       aka,
       hansToSysop().to("AreaFix").route(246, 1020, 100, 7),
       {{"5.MSG"},
        {},
        {},
        "? --:--:--  to AreaFix (2:100/7.0) from (2:246/1020.0)\r\n",
        {.text = "Hi\r\n\0"s}}},
      {"the robot's other name",
       aka,
       hansToSysop().to("quillfeder"),
       {{"5.MSG"},
        {},
        {},
        "? --:--:--  to quillfeder (2:2448/400.0) from (2:246/1020.0)\r\n"}},
      {"received AreaFix mail is not robot mail",
       aka,
       hansToSysop().to("AreaFix").attribute(Attr::Recd),
       {{"5.MSG"},
        {},
        {},
        "+ --:--:--  Hans Muster (2:246/1020.0) to AreaFix (2:2448/400.0)\r\n",
        kTrackedHi}},
      {"Tick Tack is Raid mail",
       aka,
       hansToSysop().to("Tick Tack"),
       {{"5.MSG"}, {}, {}, "? --:--:--  to Raid (2:2448/400.0) from (2:246/1020.0)\r\n"}},
      // No later step writes the message: the new name reaches the file on its own.
      {"the robots read the name an alias gave: Raid mail for a sysop Stickel",
       [](NetmailDir& d) {
         d.run.config.sysopName = "Eva Stickel";
         d.run.config.aliasCount = 1;
         d.run.config.aliases[0] = {"Webmaster", 1, 1};
       },
       hansToSysop().to("Webmaster"),
       {{"5.MSG"},
        {},
        {},
        "? --:--:--  rename to sysop for Webmaster\r\n"
        "? --:--:--  to Raid (2:2448/400.0) from (2:246/1020.0)\r\n",
        {.fields = [](MsgFileBuilder& m) { m.to("Eva Stickel"); }}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ProcessMessage, RobotMailSetsTheExitFlags) {
  struct FlagCase {
    const char* to;
    uint8_t areaFixCode;
    bool areaFix, raid;
  } cases[] = {{"AreaFix", 5, true, false},
               {"AreaFix", 0, false, false},
               {"Raid", 0, false, true},
               {"Hans", 5, false, false}};
  for (const auto& c : cases) {
    NetmailDir d;
    d.listed(2, 246, 1020);
    d.listed(2, 2448, 400);
    d.run.config.areaFixExitCode = c.areaFixCode;
    d.run.config.raidExitCode = 6;
    d.put(5, hansToSysop().to(c.to).file("Hi\r"));
    ProcessMessage(d.run);
    EXPECT_EQ(c.areaFix, d.run.state.AreaFixDetected) << c.to;
    EXPECT_EQ(c.raid, d.run.state.RaidDetected) << c.to;
  }
}

TEST(ProcessMessage, UnlistedEndsWithoutABounce) {
  const Case cases[] = {
      {"both ends unlisted: deleted, nothing kept",
       nullptr,
       hansToSysop().route(999, 1, 998, 2),
       {{}, {}, {}, "* --:--:--  bad org & dest (2:999/1.0) to (2:998/2.0)\r\n"}},
      {"both ends unlisted with copies: the copy stays in BadMail",
       [](NetmailDir& d) { d.run.config.copyBadMail = 1; },
       hansToSysop().route(999, 1, 998, 2),
       {{}, {}, {"1.msg"}, "* --:--:--  bad org & dest (2:999/1.0) to (2:998/2.0)\r\n"}},
      {"the own point net goes to the boss, marked",
       [](NetmailDir& d) {
         d.run.config.ownPointNets = 1;
         d.run.config.mainPointNet = 30000;
       },
       hansToSysop().route(246, 1020, 30000, 7),
       {{"5.MSG"},
        {},
        {},
        "",
        {.marks = Track::BadDestDone,
         .fields = [](MsgFileBuilder& m) { m.route(246, 1020, 2448, 400); }}}},
      {"other zones pass on to tracking",
       [](NetmailDir& d) { d.run.config.ignoreOtherZones = 1; },
       hansToSysop().to("Eva Weber").route(246, 1020, 998, 2),
       {{"5.MSG"},
        {},
        {},
        "+ --:--:--  Hans Muster (2:246/1020.0) to Eva Weber (3:998/2.0)\r\n",
        {.marks = Track::Handled,
         .text = "\x01INTL 3:998/2 2:246/1020\rHi\r\n" + via("") + "\0"s}},
       "\x01INTL 3:998/2 2:246/1020\rHi\r"},
      {"a message returned before is not returned again",
       nullptr,
       hansToSysop()
           .to("Eva Weber")
           .route(246, 1020, 999, 2)
           .trackFlags(Track::BadDestDone),
       {{"5.MSG"},
        {},
        {},
        "+ --:--:--  Hans Muster (2:246/1020.0) to Eva Weber (2:999/2.0)\r\n",
        {.marks = Track::BadDestDone | Track::Handled, .text = kTrackedText}}},
  };
  for (const Case& c : cases) check(c);
}

const std::string kUnknownOrigin =
    "! --:--:--  unknown origin (2:999/1.0) to (2:2448/400.0)\r\n";

TEST(ProcessMessage, UnlistedOriginIsWarnedAbout) {
  const Case cases[] = {
      {"copies kept: the copy as it came, the warning in the message",
       [](NetmailDir& d) { d.run.config.copyBadMail = 1; },
       hansToSysop().route(999, 1, 2448, 400),
       {{"5.MSG"},
        {},
        {"1.msg"},
        kUnknownOrigin,
        {.marks = Track::BadOrigDone, .text = kWarnedText}}},
      {"moved: the warned message in BadMail",
       [](NetmailDir& d) { d.run.config.moveBadOrigin = 1; },
       hansToSysop().route(999, 1, 2448, 400),
       {{},
        {},
        {"1.msg"},
        kUnknownOrigin,
        {.marks = Track::BadOrigDone, .text = kWarnedText}}},
      // The tosser marked it sent as it imported it: it is handed back to be exported,
      // as tracked transit mail is.
      {"transit in tosser mode: the copy as cleaned, the warned message handed back",
       [](NetmailDir& d) {
         listTransitEnds(d);
         d.run.state.TosserMode = true;
         d.run.config.copyBadMail = d.run.config.transitClearCrash = 1;
       },
       transit()
           .route(999, 1, 240, 5)
           .attribute(Attr::InTransit | Attr::Crash | Attr::Sent),
       {{"5.MSG"},
        {},
        {"1.msg"},
        "* --:--:--  del crashbit (2:999/1.0) to (2:240/5.0)\r\n"
        "! --:--:--  unknown origin (2:999/1.0) to (2:240/5.0)\r\n",
        {.attribute = Attr::InTransit | Attr::Local,
         .marks = Track::BadOrigDone,
         .text = kWarnedText},
        {.attribute = Attr::InTransit | Attr::Sent}}},
  };
  for (const Case& c : cases) check(c);
}

// Warned transit mail handed back to the tosser is mail it must export: the highwater
// mark (message 1, the highest number exported) goes below it, or the tosser, which
// exports only above its mark, would never send it.
TEST(ProcessMessage, MailHandedBackGoesAboveTheHighwaterMark) {
  NetmailDir d;
  d.listed(2, 240, 5);
  d.run.state.TosserMode = true;
  d.run.config.copyBadMail = 1;
  d.run.area.highwaterMark = true;
  MsgFileBuilder mark = MsgFileBuilder().subject("HighWater mark").replyTo(9);
  writeBytes(d.net("1.MSG"), mark.file(""));
  d.put(5, transit()
               .route(999, 1, 240, 5)
               .attribute(Attr::InTransit | Attr::Sent)
               .file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(mark.replyTo(4).file(""), readBytes(d.net("1.MSG")));
  EXPECT_EQ(
      "! --:--:--  unknown origin (2:999/1.0) to (2:240/5.0)\r\n"
      "* --:--:--  highwater mark 1.MSG lowered from 9 to 4 for 5.MSG\r\n",
      d.logLines());
}

TEST(ProcessMessage, OwnPointNetIsReaddressedToTheBoss) {
  NetmailDir d;
  d.listed(2, 246, 1020);
  d.run.config.ownPointNets = 1;
  d.run.config.mainPointNet = 30000;
  MsgFileBuilder m = hansToSysop().route(246, 1020, 30000, 7);
  d.put(5, m.file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(m.route(246, 1020, 2448, 400).trackFlags(Track::BadDestDone).file("Hi\r"),
            d.read(5));
}

// The points of 2:2448/400 live in pointnet 24480: Paul Point, point 7, in 4D form;
// the VAVUraza number is 99.
void withPoints(NetmailDir& d) {
  SystemConfig& c = d.run.config;
  c.pointRemapping = 1;
  c.mainPointNet = 24480;
  c.vavurazaNumber = 99;
  c.pointCount = 1;
  c.points[0] = {"Paul Point", 24480, 7, 1, 1};
  d.listed(2, 246, 1020);
  d.listed(2, 2448, 400);
  d.listed(2, 24480, 7);
}

// Kept for the VAVUraza, the message goes on through the checks and is tracked in the
// same run: private only, its Via line and the tracking's, marked Handled.
TEST(ProcessMessage, VavurazaMailIsTrackedInTheSameRun) {
  NetmailDir d;
  withPoints(d);
  d.put(5, hansToSysop().attribute(0x0211).file("\x01TOPT 99\rHi\r"));
  FileTime old = d.time(5);
  ProcessMessage(d.run);
  EXPECT_EQ(hansToSysop().attribute(0x0201).trackFlags(1).bytes + "Hi\r\n" +
                via(" from VAVUraza 99") + via("") + "\0"s,
            d.read(5));
  EXPECT_EQ(old, d.time(5));
  EXPECT_EQ(
      "- --:--:--  to VAVUraza 99 from Hans Muster (2:246/1020.0)\r\n"
      "+ --:--:--  Hans Muster (2:246/1020.0) to Test Sysop (2:2448/400.99)\r\n",
      d.logLines());
}

// Mail to the boss that no point step takes keeps its in-transit bit for the later
// rewrite that clears it: here the warning of an unknown origin, kept as a copy.
TEST(ProcessMessage, InTransitStaysForTheRewriteThatClearsIt) {
  NetmailDir d;
  withPoints(d);
  d.run.config.clearInTransit = 1;
  d.run.config.copyBadMail = 1;
  d.put(5, hansToSysop().route(999, 1, 2448, 400).attribute(0x0021).file("Hi\r"));
  ProcessMessage(d.run);
  std::string after = d.read(5);
  ASSERT_GT(after.size(), 190u);
  EXPECT_EQ(0x01, after[186]);
  EXPECT_EQ(Track::BadOrigDone, uint8_t(after[142]));
}

// Mail from a pointnet that is both the main one and an AKA's is remapped once.
TEST(ProcessMessage, MailFromAPointIsRemappedOnce) {
  NetmailDir d;
  withPoints(d);
  d.run.config.akaCount = 1;
  d.run.config.akas[0] = {2, 2448, 400, 0, "@fidonet", 24480, 1};
  MsgFileBuilder m = hansToSysop().from("Paul Point").to("Hans Muster");
  d.put(5, m.route(24480, 7, 246, 1020).file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(m.route(2448, 400, 246, 1020).trackFlags(3).bytes +
                "\x01"
                "FMPT 7\r\nHi\r\n" +
                via(" from .7") + "\0"s,
            d.read(5));
  EXPECT_EQ("+ --:--:--  remapped from Paul Point (.7) to Hans Muster (2:246/1020.0)\r\n",
            d.logLines());
}

// Mail that Paul wrote to an unknown node comes back to the boss with his TOPT line,
// and goes on to him as mail for a 4D point.
TEST(ProcessMessage, AReturnedMessageGoesOnToThePoint) {
  NetmailDir d;
  withPoints(d);
  MsgFileBuilder m = hansToSysop().from("Paul Point").to("Fritz");
  d.put(5, m.route(2448, 400, 246, 9999)
               .file("\x01"
                     "FMPT 7\rHi\r"));
  ProcessMessage(d.run);
  std::string after = d.read(5);
  ASSERT_GT(after.size(), 200u);
  EXPECT_EQ(Track::Handled | Track::ToPointDone | Track::BadDestDone,
            uint8_t(after[142]));
  const std::string first = "\x01TOPT 7\r\n\x01MSGID: ";
  EXPECT_EQ(first, after.substr(190, first.size()));
  EXPECT_EQ(std::string::npos, after.find("\x01TOPT", 191)) << "one TOPT line";
  EXPECT_NE(std::string::npos, after.find(via(" to .7")));
  EXPECT_EQ(
      "! --:--:--  unknown dest. (2:2448/400.7) to (2:246/9999.0)\r\n"
      "+ --:--:--  to (.7) from Paul Point (2:2448/400.7)\r\n",
      d.logLines());
}

// Nothing of one message reaches the next: INTL, points and texts are read anew.
// The route of a message (its INTL, TOPT and texts) is the message's own: nothing of
// one message reaches the next, whose log line names its own addresses.
TEST(ProcessMessage, StateIsRebuiltForEveryMessage) {
  NetmailDir d;
  d.listed(2, 246, 1020);
  d.listed(2, 2448, 400);
  d.put(5, hansToSysop().file("\x01INTL 2:2448/400 2:246/1020\r\x01TOPT 3\rHi\r"));
  ProcessMessage(d.run);
  d.put(6, hansToSysop().subject("").file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(
      "+ --:--:--  Hans Muster (2:246/1020.0) to Test Sysop (2:2448/400.3)\r\n"
      "+ --:--:--  Hans Muster (2:246/1020.0) to Test Sysop (2:2448/400.0)\r\n",
      d.logLines());
}

TEST(ProcessMessage, UnprotectAllAndTheEditorSkip) {
  NetmailDir d;
  d.run.state.UnprotectAllMode = true;
  MsgFileBuilder m = hansToSysop().trackFlags(Track::Handled | Track::BadOrigDone);
  d.put(5, m.file("Hi\r"));
  FileTime old = d.time(5);
  ProcessMessage(d.run);
  EXPECT_EQ(m.trackFlags(0).file("Hi\r"), d.read(5));
  EXPECT_EQ(old, d.time(5));
  EXPECT_EQ("", d.logLines());

  NetmailDir g;
  g.run.state.GoldEdMode = true;
  MsgFileBuilder handled = hansToSysop().trackFlags(Track::Handled);
  g.put(5, handled.file("Hi\r"));
  ProcessMessage(g.run);
  EXPECT_EQ(handled.file("Hi\r"), g.read(5));
  EXPECT_EQ("", g.logLines());
}

// A message that arrived with its Handled mark set is not tracked again; a file attach
// is marked without a rewrite.
TEST(ProcessMessage, MarksGuardAgainstASecondTreatment) {
  NetmailDir d;
  d.listed(2, 246, 1020);
  d.listed(2, 2448, 400);
  MsgFileBuilder handled = hansToSysop().trackFlags(Track::Handled);
  d.put(5, handled.file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(handled.file("Hi\r"), d.read(5));
  MsgFileBuilder attach = hansToSysop().attribute(Attr::FileAttached);
  d.put(6, attach.file("Hi\r"));
  ProcessMessage(d.run);
  EXPECT_EQ(attach.trackFlags(Track::Handled).file("Hi\r"), d.read(6));
  EXPECT_EQ("", d.logLines());
}

}  // namespace

namespace {

// Every switch on, every robot code set, a few AKAs: the most a message can go through.
void everythingOn(NetmailDir& d) {
  SystemConfig& c = d.run.config;
  for (uint8_t* sw :
       {&c.transitClearCrash, &c.clearInTransit, &c.clearOrphan,
        &c.transitClearFileAttach, &c.transitSetPrivate, &c.areaFixLineEnds, &c.stripImm,
        &c.deleteFileRequests, &c.echomailCheck, &c.multiNet, &c.handleReceivedMail,
        &c.keepReceivedMail, &c.copyBadMail, &c.ignoreOtherZones, &c.keepSentMail,
        &c.ownPointNets, &c.zoneAwareLookup})
    *sw = 1;
  c.areaFixExitCode = 5;
  c.raidExitCode = 6;
  c.mainPointNet = 30000;
  c.areaFixAltName = "Quillfeder";
  c.akaCount = 2;
  c.akas[0] = {1, 100, 7, 0, "@othernet", 30001, 1};
  c.akas[1] = {3, 246, 1, 0, "@third", 0, 1};
  c.aliasCount = 1;
  c.aliases[0] = {"Sysop", 1, 1};
  c.pointRemapping = c.remapByName = c.nameFromPointAlways = 1;
  c.vavurazaNumber = 5;
  c.pointCheckNet = 246;
  c.pointCount = 3;
  c.points[0] = {"", 30000, 0, 1, 1};
  c.points[1] = {"Hans", 30000, 5, 1, 1};
  c.points[2] = {"N", 30001, 2, 0, 1};
  d.run.state.IsPoint = true;
  d.run.state.FrontDoorMode = true;
  d.listed(2, 246, 1020);
  d.listed(2, 2448, 400);
}

// Messages from strangers: whatever their bytes, the pipeline ends with the message
// left, rewritten, moved or deleted, and touches no other file.
TEST(ProcessMessage, HostileMessages) {
  const std::string noNul(36, 'N');
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"names without NUL, a 72-byte subject",
       MsgFileBuilder().from(noNul).to(noNul).subject(std::string(72, 'S')).file("Hi\r")},
      {"kludges without CR",
       MsgFileBuilder().route(999, 1, 998, 2).file("\x01INTL 2:1/1 2:2/2\x01TOPT 5")},
      {"INTL of 50 characters without a blank",
       MsgFileBuilder()
           .route(246, 1020, 2448, 400)
           .file("\x01INTL " + std::string(50, '9') + "\rHi\r")},
      {"TOPT and FMPT not numbers", MsgFileBuilder()
                                        .route(999, 1, 2448, 400)
                                        .file("\x01TOPT x\r\x01"
                                              "FMPT -\rHi\r")},
      {"an AREA line at byte 9 of the text",
       MsgFileBuilder().route(246, 1020, 2448, 400).file("123456789AREA:X\rHi\r")},
      {"0x01 among the last three bytes",
       MsgFileBuilder().route(246, 1020, 2448, 400).file("AREA:X\rHi\x01\x01")},
      {"exactly a header", MsgFileBuilder().route(999, 1, 998, 2).bytes},
      {"a header and a NUL, to AreaFix",
       MsgFileBuilder().to("AreaFix").route(246, 1020, 2448, 400).file("")},
      {"every attribute", MsgFileBuilder().attribute(0xFFFF).file("Hi\r")},
  };
  for (const auto& c : cases) {
    NetmailDir d;
    everythingOn(d);
    writeBytes(d.net("1.MSG"), "another message");
    d.put(5, c.bytes);
    ProcessMessage(d.run);
    EXPECT_EQ("another message", readBytes(d.net("1.MSG"))) << c.name;
    if (exists(d.net("5.MSG"))) {
      std::string after = d.read(5);
      EXPECT_GE(after.size(), 190u) << c.name;
    }
  }
}

TEST(ProcessMessage, RandomMessagesUnderEverySwitch) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // \001 rather than \x01 where a hex digit follows: an octal escape ends after three
  // digits.
  const char* pieces[] = {"\x01INTL ",      "\x01TOPT ", "\001FMPT ", "\x01MSGID: ",
                          "\001FLAGS IMM ", "AREA:",     "\r",        "\n",
                          "2:246/1020 ",    "5",         " "};
  for (int round = 0; round < 200; ++round) {
    NetmailDir d;
    everythingOn(d);
    std::string header(190, '\0');
    for (char& ch : header) ch = char(next() >> 24);
    std::string text;
    int n = int(next() % 30);
    for (int i = 0; i < n; ++i) {
      if (next() % 3 == 0)
        text += char(next() >> 24);
      else
        text += pieces[next() % std::size(pieces)];
    }
    d.put(5, header + text);
    try {
      ProcessMessage(d.run);
    } catch (const IoFault& fault) {
      ADD_FAILURE() << "round " << round << ": " << fault.what();
    }
  }
}

// A message that disappeared after the scan is an I/O fault: the run stops and says so.
TEST(ProcessMessage, VanishedMessageIsAnIoFault) {
  NetmailDir d;
  // No file was put under this number. The fault must come out of ProcessMessage; a quiet return
  // would look like a message that was simply passed over.
  d.run.msg.currentMsgNo = 9;
  EXPECT_THROW(ProcessMessage(d.run), IoFault);
}

}  // namespace
