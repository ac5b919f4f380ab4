// SPDX-License-Identifier: GPL-2.0-or-later
// Mail to and from the points: the files each conversion leaves, its marks, its log
// line, and the own address it gives back. The system is node 2:250/100 without a
// domain, its points in pointnet 30000; Anna (point 3) and Paul (point 7) are 4D
// points, the VAVUraza number is 99.
#include "rewrite/points.h"

#include <gtest/gtest.h>

#include <functional>

#include "msgstore/header.h"
#include "msgstore/message_route.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

std::string via(std::string_view address, std::string_view tail) {
  return "\x01Via Velmor  " + std::string(address) + std::string(tail) +
         " Sat 05 Jan 1991 13:38\r\n";
}

void pointSystem(NetmailDir& d) {
  SystemConfig& c = d.run.config;
  c.ownZone = 2, c.ownNet = 250, c.ownNode = 100;
  d.run.texts.ownAddress = {2, 250, 100, 0};
  d.run.texts.own.addressText = "2:250/100.0";
  d.run.texts.own.domainText = "";
  c.mainPointNet = 30000;
  c.vavurazaNumber = 99;
  c.pointCount = 3;
  c.points[0] = {"Anna", 30000, 3, 1, 1};
  c.points[1] = {"Paul Point", 30000, 7, 1, 1};
  c.points[2] = {"", 30000, 8, 0, 1};  // an empty name matches nothing
}

// Hans Muster at 2:246/1020 writes to the boss.
MsgFileBuilder toBoss() { return fromHans().to("Paul Point").toNode(250, 100); }

const std::string kIntl = "\x01INTL 2:250/100 2:246/1020\r";
const std::string kMsgid = "\x01MSGID: 2:246/1020 1\r";

// A message that a point step takes, and what it leaves: the header afterwards and the
// text after it, and the log.
struct PointCase {
  const char* name;
  std::function<void(NetmailDir&)> setUp;
  MsgFileBuilder message;
  std::string body;
  MsgFileBuilder want;  // the header afterwards
  std::string wantBody;
  std::string log;
};

// Runs `operation` on the case's message at the boss 2:250/100: the file it leaves
// keeps its time, and the run's own address and point net stay as they were.
void runPointStep(const PointCase& c, void (*operation)(MessageWork&)) {
  NetmailDir d;
  pointSystem(d);
  if (c.setUp) c.setUp(d);
  d.put(5, c.message.file(c.body));
  FileTime old = d.time(5);
  ASSERT_TRUE(openHeader(d.work));
  ASSERT_TRUE(loadMessage(d.work));
  PrepareMessage(d.work);
  operation(d.work);
  EXPECT_EQ(c.want.bytes + c.wantBody, d.read(5)) << c.name;
  EXPECT_EQ(old, d.time(5)) << c.name;
  EXPECT_EQ(c.log, d.logLines()) << c.name;
  EXPECT_EQ("2:250/100.0", d.run.texts.own.addressText.view()) << c.name;
  EXPECT_EQ("", d.run.texts.own.domainText.view()) << c.name;
  EXPECT_EQ(2, d.run.texts.ownAddress.zone) << c.name;
  EXPECT_EQ(30000, d.run.config.mainPointNet) << c.name;
}

void paul3D(NetmailDir& d) { d.run.config.points[1].fourD = 0; }

TEST(RemapToPoint, Cases) {
  const std::string from = " from Hans Muster (2:246/1020.0)\r\n";
  const std::string rest = kMsgid + "Hi\r\n";
  const PointCase cases[] = {
      {"4D point: one TOPT line first, INTL gone, Via, marks", nullptr, toBoss(),
       kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r", toBoss().trackFlags(5),
       "\x01TOPT 7\r\n" + rest + via("2:250/100.0", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + from},
      {"3D point: mainPointNet/7, TOPT and INTL gone", paul3D, toBoss(),
       kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r",
       toBoss().route(246, 1020, 30000, 7).trackFlags(5),
       rest + via("2:250/100.0", " to .7") + "\0"s, "- --:--:--  to (.7)" + from},
      {"3D point: two TOPT lines both go", paul3D, toBoss(),
       "\x01TOPT 7\r\n\x01TOPT 7\r\nHi\r",
       toBoss().route(246, 1020, 30000, 7).trackFlags(5),
       "Hi\r\n" + via("2:250/100.0", " to .7") + "\0"s, "- --:--:--  to (.7)" + from},
      // As the pipeline passes on mail to any node of the point-check net.
      {"4D point of mail for another node: to the boss", nullptr,
       toBoss().route(246, 1020, 250, 999), "\x01TOPT 7\rHi\r", toBoss().trackFlags(5),
       "\x01TOPT 7\r\nHi\r\n" + via("2:250/100.0", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + from},
      {"4D point: a second TOPT line goes too", nullptr, toBoss(),
       "\x01TOPT 7\r\x01TOPT 8\rHi\r", toBoss().trackFlags(5),
       "\x01TOPT 7\r\nHi\r\n" + via("2:250/100.0", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + from},
      {"no entry 9: a 3D point", nullptr, toBoss(), "\x01TOPT 9\rHi\r",
       toBoss().route(246, 1020, 30000, 9).trackFlags(5),
       "Hi\r\n" + via("2:250/100.0", " to .9") + "\0"s, "- --:--:--  to (.9)" + from},
      // Point 0 is the own point number of a node: no Via line.
      {"TOPT not a number: node 0 of mainPointNet", nullptr, toBoss(),
       "\x01TOPT x7\rHi\r", toBoss().route(246, 1020, 30000, 0).trackFlags(5),
       "Hi\r\n\0"s, "- --:--:--  to (.0)" + from},
      {"3D: the pointnet of the entry the to-name holds",
       [](NetmailDir& d) {
         d.run.config.points[0] = {"Hugo", 30002, 4, 0, 0};
       },
       toBoss().to("Hugo Klein"), "\x01TOPT 9\rHi\r",
       toBoss().to("Hugo Klein").route(246, 1020, 30002, 9).trackFlags(5),
       "Hi\r\n" + via("2:250/100.0", " to .9") + "\0"s, "- --:--:--  to (.9)" + from},
      {"VAVUraza: private only, no marks, the Via line names it", nullptr,
       toBoss().attribute(0x0213), kIntl + "\x01TOPT 99\rHi\r",
       toBoss().attribute(0x0201),
       "Hi\r\n" + via("2:250/100.0", " from VAVUraza 99") + "\0"s,
       "- --:--:--  to VAVUraza 99" + from},
      {"no TOPT, no name match: untouched, INTL kept", nullptr, toBoss(), kIntl + "Hi\r",
       toBoss(), kIntl + "Hi\r\0"s, ""},
      {"remapping by name: Anna Berg's point",
       [](NetmailDir& d) { d.run.config.remapByName = 1; }, toBoss().to("Anna Berg"),
       kIntl + "Hi\r", toBoss().to("Anna Berg").trackFlags(5),
       "\x01TOPT 3\r\nHi\r\n" + via("2:250/100.0", " to .3") + "\0"s,
       "+ --:--:--  to (.3)" + from},
      {"the name wins over a TOPT line that disagrees",
       [](NetmailDir& d) { d.run.config.remapByName = 1; }, toBoss().to("ANNA BERG"),
       "\x01TOPT 7\rHi\r", toBoss().to("ANNA BERG").trackFlags(5),
       "\x01TOPT 3\r\nHi\r\n" + via("2:250/100.0", " to .3") + "\0"s,
       "+ --:--:--  to (.3)" + from},
      {"by name only with the remap flag",
       [](NetmailDir& d) {
         d.run.config.remapByName = 1;
         d.run.config.points[0].remap = 0;
       },
       toBoss().to("Anna Berg"), "Hi\r", toBoss().to("Anna Berg"), "Hi\r\0"s, ""},
      {"an entry without a name matches no message",
       [](NetmailDir& d) { d.run.config.remapByName = 1; }, toBoss().to("Nobody"), "Hi\r",
       toBoss().to("Nobody"), "Hi\r\0"s, ""},
      {"an entry for point 0 does not catch mail without TOPT",
       [](NetmailDir& d) {
         d.run.config.points[2] = {"Zero", 30000, 0, 1, 0};
       },
       toBoss(), "Hi\r", toBoss(), "Hi\r\0"s, ""},
      {"a point system remapping to itself writes no Via line",
       [](NetmailDir& d) { d.run.texts.ownAddress.point = 7; }, toBoss(),
       "\x01TOPT 7\rHi\r", toBoss().trackFlags(5), "\x01TOPT 7\r\nHi\r\n\0"s,
       "+ --:--:--  to (.7)" + from},
      {"AKA boss: INTL first, the AKA's Via line",
       [](NetmailDir& d) {
         SystemConfig& c = d.run.config;
         c.points[1].pointNet = 30001;
         c.akaCount = 2;
         c.akas[0] = {2, 251, 5, 0, "", 30001, 1};
         c.akas[1] = {2, 252, 6, 0, "", 30001, 0};  // not active
       },
       toBoss(), kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r",
       toBoss().route(246, 1020, 251, 5).trackFlags(5),
       "\x01INTL 2:251/5 2:246/1020\r\n\x01TOPT 7\r\n" + rest +
           via("2:251/5.0", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + from},
      {"AKA boss in another zone and domain, no INTL in the message",
       [](NetmailDir& d) {
         SystemConfig& c = d.run.config;
         c.points[1].pointNet = 30001;
         c.akaCount = 1;
         c.akas[0] = {300, 251, 5, 0, "@othernet", 30001, 1};
       },
       toBoss(), "\x01TOPT 7\rHi\r", toBoss().route(246, 1020, 251, 5).trackFlags(5),
       "\x01INTL 300:251/5 2:246/1020\r\n\x01TOPT 7\r\nHi\r\n" +
           via("300:251/5.0@othernet", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + from},
  };
  for (const PointCase& c : cases) runPointStep(c, RemapToPoint);
}

TEST(RemapToPoint, ConsoleLines) {
  NetmailDir d;
  pointSystem(d);
  d.put(5, toBoss().route(246, 1020, 250, 100).file("\x01TOPT 99\rHi\r"));
  ASSERT_TRUE(openHeader(d.work));
  ASSERT_TRUE(loadMessage(d.work));
  PrepareMessage(d.work);
  RemapToPoint(d.work);
  EXPECT_EQ(" to VAVUraza 99 from 246/1020", d.t.out);
  d.put(6, toBoss().file("\x01TOPT 9\rHi\r"));
  ASSERT_TRUE(openHeader(d.work));
  ASSERT_TRUE(loadMessage(d.work));
  PrepareMessage(d.work);
  d.t.out.clear();
  RemapToPoint(d.work);
  EXPECT_EQ("to .9 ", d.t.out);
}

// Pointnet mail for 30000/n.
MsgFileBuilder toPointnet(uint16_t node) {
  return toBoss().route(246, 1020, 30000, node);
}

TEST(ConvertPointnetTo4D, OnlyForAFourDimensionalEntry) {
  const struct {
    const char* name;
    uint16_t node;
    bool isPoint;  // ConvertPointSystemTo4D instead
    bool converted;
  } cases[] = {
      {"4D point 7: to the boss with TOPT 7", 7, false, true},
      {"3D point 8 is left alone", 8, false, false},
      {"no entry 9 is left alone", 9, false, false},
      {"a point system converts whatever the table says", 9, true, true},
  };
  for (const auto& c : cases) {
    NetmailDir d;
    pointSystem(d);
    d.run.config.points[2].name = "Otto";
    d.put(5, toPointnet(c.node).file("Hi\r"));
    ASSERT_TRUE(openHeader(d.work));
    ASSERT_TRUE(loadMessage(d.work));
    PrepareMessage(d.work);
    if (c.isPoint)
      ConvertPointSystemTo4D(d.work);
    else
      ConvertPointnetTo4D(d.work);
    std::string n = std::to_string(c.node);
    if (!c.converted) {
      EXPECT_EQ(toPointnet(c.node).file("Hi\r"), d.read(5)) << c.name;
      EXPECT_EQ("", d.logLines()) << c.name;
      continue;
    }
    EXPECT_EQ(toBoss().trackFlags(5).bytes + "\x01TOPT " + n + "\r\nHi\r\n" +
                  via("2:250/100.0", " to ." + n) + "\0"s,
              d.read(5))
        << c.name;
    EXPECT_EQ("? --:--:--  to 4D (." + n + ") from Hans Muster (2:246/1020.0)\r\n",
              d.logLines())
        << c.name;
  }
}

void akaPointnet(NetmailDir& d) {
  SystemConfig& c = d.run.config;
  c.akaCount = 1;
  c.akas[0] = {300, 251, 5, 0, "@othernet", 30001, 1};
}

const std::string kToHans = ") to Hans Muster (2:246/1020.0)\r\n";

TEST(RemapFromPoint, Cases) {
  const PointCase cases[] = {
      {"from 30000/7: FMPT and a new MSGID first, Via last", nullptr, paulToHans(),
       "\x01MSGID: 2:30000/7 12345678\rHi\r",
       paulToHans().route(250, 100, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 7\r\n\x01MSGID: 2:250/100.7 2ddebff0\r\nHi\r\n" +
           via("2:250/100.0", " from .7") + "\0"s,
       "+ --:--:--  remapped from Paul Point (.7" + kToHans},
      {"a MSGID without :30000/ stays", nullptr, paulToHans(),
       "\x01MSGID: 2:250/100.7 12345678\rHi\r",
       paulToHans().route(250, 100, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 7\r\n\x01MSGID: 2:250/100.7 12345678\rHi\r\n" +
           via("2:250/100.0", " from .7") + "\0"s,
       "+ --:--:--  remapped from Paul Point (.7" + kToHans},
      {"an FMPT line that was there stays after the new one", nullptr, paulToHans(),
       "\x01"
       "FMPT 7\rHi\r",
       paulToHans().route(250, 100, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 7\r\n\x01"
       "FMPT 7\rHi\r\n" +
           via("2:250/100.0", " from .7") + "\0"s,
       "+ --:--:--  remapped from Paul Point (.7" + kToHans},
      {"the AKA of a remapped point's pointnet, full zone number",
       [](NetmailDir& d) {
         akaPointnet(d);
         d.run.config.points[1].pointNet = 30001;
       },
       paulToHans(30001, 7), "\x01MSGID: 300:30001/7 1\rHi\r",
       paulToHans().route(251, 5, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 7\r\n\x01MSGID: 300:251/5.7@othernet 2ddebff0\r\nHi\r\n" +
           via("300:251/5.0@othernet", " from .7") + "\0"s,
       "+ --:--:--  remapped from Paul Point (.7" + kToHans},
      {"an AKA's pointnet without a point entry: the main address", akaPointnet,
       paulToHans(30001, 4).from("Otto"), "\x01MSGID: 300:30001/4 1\rHi\r",
       paulToHans().from("Otto").route(250, 100, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 4\r\n\x01MSGID: 300:30001/4 1\rHi\r\n" +
           via("2:250/100.0", " from .4") + "\0"s,
       "+ --:--:--  remapped from Otto (.4" + kToHans},
  };
  for (const PointCase& c : cases) runPointStep(c, RemapFromPoint);
}

// A message too large to load can never get its FMPT line: it leaves from the boss,
// marked, so that no later run tries again, and its text stays as it is.
TEST(RemapFromPoint, AMessageTooLargeToLoadIsReaddressedAndMarked) {
  NetmailDir d;
  pointSystem(d);
  const std::string text = std::string(32000, 'x') + "\r";
  d.put(5, paulToHans().file(text));
  FileTime old = d.time(5);
  ASSERT_TRUE(openHeader(d.work));
  RemapFromPoint(d.work);
  EXPECT_EQ(paulToHans()
                .route(250, 100, 246, 1020)
                .trackFlags(Track::FromPointDone | Track::Handled)
                .file(text),
            d.read(5));
  EXPECT_EQ(old, d.time(5));
  EXPECT_EQ(
      "! --:--:--  5.MSG has grown to 32192 bytes, too large to load; left alone\r\n",
      d.logLines());
}

// Anna writes as the boss, with or without her FMPT line.
MsgFileBuilder fromAnna() { return paulToHans(250, 100).from("Anna Berg"); }

TEST(RemapFromPointByName, Cases) {
  const PointCase cases[] = {
      {"replaces the FMPT line the message had", nullptr, fromAnna(),
       "\x01MSGID: 2:250/100.9 1\r\x01"
       "FMPT 9\rHi\r",
       fromAnna().trackFlags(3),
       "\x01"
       "FMPT 3\r\n\x01MSGID: 2:250/100.9 1\rHi\r\n" +
           via("2:250/100.0", " from .3") + "\0"s,
       "+ --:--:--  Anna Berg (.3" + kToHans},
      {"from the pointnet: a new MSGID", nullptr, paulToHans(30000, 3).from("Anna Berg"),
       "\x01MSGID: 2:30000/3 1\rHi\r", fromAnna().trackFlags(3),
       "\x01"
       "FMPT 3\r\n\x01MSGID: 2:250/100.3 2ddebff0\r\nHi\r\n" +
           via("2:250/100.0", " from .3") + "\0"s,
       "+ --:--:--  Anna Berg (.3" + kToHans},
      {"a point of an AKA's pointnet leaves from that AKA",
       [](NetmailDir& d) {
         akaPointnet(d);
         d.run.config.points[0].pointNet = 30001;
       },
       fromAnna(), "\x01MSGID: 300:30001/3 1\rHi\r",
       fromAnna().route(251, 5, 246, 1020).trackFlags(3),
       "\x01"
       "FMPT 3\r\n\x01MSGID: 300:251/5.3@othernet 2ddebff0\r\nHi\r\n" +
           via("300:251/5.0@othernet", " from .3") + "\0"s,
       "+ --:--:--  Anna Berg (.3" + kToHans},
      {"no configured name: untouched and unmarked", nullptr,
       fromAnna().from("Hans Muster"),
       "\x01"
       "FMPT 9\rHi\r",
       fromAnna().from("Hans Muster"),
       "\x01"
       "FMPT 9\rHi\r\0"s,
       ""},
      {"a name without the remap flag: untouched",
       [](NetmailDir& d) { d.run.config.points[0].remap = 0; }, fromAnna(), "Hi\r",
       fromAnna(), "Hi\r\0"s, ""},
  };
  for (const PointCase& c : cases) runPointStep(c, RemapFromPointByName);
}

// A failure at any file operation of a conversion leaves the message as it was or
// converted whole: address, marks and text change together, so the next run neither
// converts it a second time (two TOPT or Via lines) nor never (a lost FMPT).
TEST(PointConversions, AFailureLeavesTheMessageOldOrConvertedWhole) {
  const struct {
    const char* name;
    std::string message;
    std::function<void(NetmailDir&)> setUp;
    std::function<void(MessageWork&)> convert;
  } conversions[] = {
      {"to 4D point Paul", toBoss().file(kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r"),
       nullptr, RemapToPoint},
      {"to 3D point Paul", toBoss().file(kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r"),
       paul3D, RemapToPoint},
      {"pointnet mail to 4D point 7", toPointnet(7).file("Hi\r"), nullptr,
       ConvertPointnetTo4D},
      {"from point 7", paulToHans().file("\x01MSGID: 2:30000/7 12345678\rHi\r"), nullptr,
       RemapFromPoint},
  };
  for (const auto& c : conversions) {
    auto start = [&](NetmailDir& d) {
      pointSystem(d);
      if (c.setUp) c.setUp(d);
      d.put(5, c.message);
      ASSERT_TRUE(openHeader(d.work));
      ASSERT_TRUE(loadMessage(d.work));
      PrepareMessage(d.work);
    };
    std::string converted;
    uint64_t count = 0;
    {
      NetmailDir d;
      start(d);
      failFileOperation(0);
      c.convert(d.work);
      count = fileOperationCount();
      converted = d.read(5);
      ASSERT_NE(c.message, converted) << c.name;
    }
    for (uint64_t n = 1; n <= count; ++n) {
      NetmailDir d;
      start(d);
      failFileOperation(n);
      try {
        c.convert(d.work);
      } catch (const IoFault&) {
      }
      failFileOperation(0);
      std::string now = d.read(5);
      EXPECT_TRUE(now == c.message || now == converted)
          << c.name << ", operation " << n << " failing";
    }
  }
}

// The debug view of the conversions, and which of several AKAs of a point's pointnet
// the mail leaves from (the last).
TEST(PointConversions, DebugLines) {
  auto twoAkas = [](NetmailDir& d) {
    SystemConfig& c = d.run.config;
    c.remapByName = 1;
    c.points[0].pointNet = c.points[1].pointNet = 30001;
    c.akaCount = 2;
    c.akas[0] = {300, 251, 5, 0, "@othernet", 30001, 1};
    c.akas[1] = {300, 252, 6, 0, "@othernet", 30001, 1};
  };
  const struct {
    const char* name;
    std::string message;
    void (*convert)(MessageWork&);
    std::string out;
    uint16_t origNet, origNode;  // afterwards
  } cases[] = {
      {"to Anna by name, INTL deleted", toBoss().to("Anna Berg").file(kIntl + "Hi\r"),
       RemapToPoint,
       "Remapp_to_Point\n found : Anna Berg TRUE\nDeleting INTL\n"
       "changing from 2:250/100.0 to 300:252/6.0\n 4d-Point 3",
       246, 1020},
      {"from Anna by name: each AKA taken", fromAnna().file("Hi\r"), RemapFromPointByName,
       "Name_from_Point\nChanging to 300:251/5.0\nChanging to 300:252/6.0\n"
       "Remapping from Point 3 to 246/1020",
       252, 6},
      {"from Paul's pointnet: no AKA lines", paulToHans(30001, 7).file("Hi\r"),
       RemapFromPoint, "Remapp_from_Point\nRemapping from Point 7\n", 252, 6},
  };
  for (const auto& c : cases) {
    NetmailDir d;
    pointSystem(d);
    twoAkas(d);
    d.run.state.Debug = true;
    d.put(5, c.message);
    ASSERT_TRUE(openHeader(d.work));
    ASSERT_TRUE(loadMessage(d.work));
    PrepareMessage(d.work);
    d.t.out.clear();
    c.convert(d.work);
    EXPECT_EQ(c.out, d.t.out) << c.name;
    EXPECT_EQ(c.origNet, d.work.msg.current.header.origNet) << c.name;
    EXPECT_EQ(c.origNode, d.work.msg.current.header.origNode) << c.name;
  }
}

}  // namespace
