// SPDX-License-Identifier: GPL-2.0-or-later
// velmor serving points: node 2:250/100 without a domain, its points in pointnet
// 30000 (Anna Berg point 3 and Paul Point point 7, both 4D unless a test says
// otherwise), the VAVUraza number 99. Mail to the points arrives at the boss with TOPT
// or by name; mail from them arrives in pointnet form or under their names. The files
// it leaves byte for byte, their times, and the log.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

using namespace std::string_literals;

const char* const kWhen = "1991-01-05 13:38:55";
// The first MSGID serial of a run at kWhen: day 142814 since 1600 (0x2dde), and the
// seconds of the day, 49135, raised by one (0xbff0).
const std::string kFirstSerial = "2ddebff0";

std::string via(std::string_view address, std::string_view tail) {
  return "\x01Via Velmor  " + std::string(address) + std::string(tail) +
         " Sat 05 Jan 1991 13:38\r\n";
}

struct PointArea : NetmailArea {
  PointArea() {
    addRecAndBadMail();
    sys.timeZone(99);  // no TZ line
    sys.address(2, 250, 100);
    sys.domain("");  // no domain
    sys.set(SysByte::pointRemapping).mainPointNet(30000).vavurazaNumber(99);
    // The boss and the AKA node are not in the nodelist; list them.
    sys.extraNodeCount(2).extraNode(0, {2, 250, 100}).extraNode(1, {2, 251, 5});
    sys.pointCount(2);
    sys.point(0, {"Anna", 30000, 3, 1, 1}).point(1, {"Paul Point", 30000, 7, 1, 1});
  }
  ProgramResult go(const std::vector<std::string>& args = {}) {
    ProgramResult r = runAt(kWhen, args);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    return r;
  }
};

// Hans Muster at 2:246/1020 (listed) writes to the boss.
MsgFileBuilder toBoss(std::string_view to = "Paul Point") {
  return fromHans().to(to).toNode(250, 100);
}

const std::string kIntl = "\x01INTL 2:250/100 2:246/1020\r";
const std::string kMsgid = "\x01MSGID: 2:246/1020 1\r";
const std::string kFromHans = " from Hans Muster (2:246/1020.0)\n";

TEST(PointsE2E, MailForPointsAtTheBoss) {
  const struct {
    const char* name;
    std::function<void(PointArea&)> setUp;
    MsgFileBuilder message;
    std::string body;
    MsgFileBuilder want;
    std::string wantBody;
    std::string log;
  } cases[] = {
      {"4D point 7: one TOPT line first, INTL gone, Via, marks", nullptr, toBoss(),
       kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r", toBoss().trackFlags(5),
       "\x01TOPT 7\r\n" + kMsgid + "Hi\r\n" + via("2:250/100.0", " to .7") + "\0"s,
       "+ --:--:--  to (.7)" + kFromHans},
      {"3D point 7: to mainPointNet/7",
       [](PointArea& a) {
         a.sys.point(1, {"Paul Point", 30000, 7, 0, 1});
       },
       toBoss(), kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r",
       toBoss().route(246, 1020, 30000, 7).trackFlags(5),
       kMsgid + "Hi\r\n" + via("2:250/100.0", " to .7") + "\0"s,
       "- --:--:--  to (.7)" + kFromHans},
      {"TOPT 9 without an entry: a 3D point", nullptr, toBoss("Gast"),
       kIntl + "\x01TOPT 9\rHi\r",
       toBoss("Gast").route(246, 1020, 30000, 9).trackFlags(5),
       "Hi\r\n" + via("2:250/100.0", " to .9") + "\0"s,
       "- --:--:--  to (.9)" + kFromHans},
      {"TOPT 99, the VAVUraza: private only, then tracked in the same run", nullptr,
       toBoss("Vera").attribute(0x0213), kIntl + "\x01TOPT 99\rHi\r",
       toBoss("Vera").attribute(0x0201).trackFlags(1),
       "Hi\r\n" + via("2:250/100.0", " from VAVUraza 99") + via("2:250/100.0", "") +
           "\0"s,
       "- --:--:--  to VAVUraza 99" + kFromHans +
           "+ --:--:--  Hans Muster (2:246/1020.0) to Vera (2:250/100.99)\n"},
      {"by name to Anna Berg's point",
       [](PointArea& a) { a.sys.set(SysByte::remapByName); }, toBoss("Anna Berg"),
       kIntl + "Hi\r", toBoss("Anna Berg").trackFlags(5),
       "\x01TOPT 3\r\nHi\r\n" + via("2:250/100.0", " to .3") + "\0"s,
       "+ --:--:--  to (.3)" + kFromHans},
  };
  for (const auto& c : cases) {
    PointArea a;
    if (c.setUp) c.setUp(a);
    a.put(5, c.message.file(c.body));
    FileTime old = a.time(5);
    a.go();
    EXPECT_EQ(c.want.bytes + c.wantBody, a.read(5)) << c.name;
    EXPECT_EQ(old, a.time(5)) << c.name;
    EXPECT_EQ(c.log, a.actions()) << c.name;
  }
}

// Point 7 belongs to the pointnet of the AKA 2:251/5: that AKA is its boss. The
// transit message after it is tracked with the main address again.
TEST(PointsE2E, AkaBossAndTheMainAddressAfterIt) {
  PointArea a;
  a.sys.akaCount(1);
  a.sys.aka(0, {.zone = 2, .net = 251, .node = 5, .pointNet = 30001, .active = 1});
  a.sys.point(1, {"Paul Point", 30001, 7, 1, 1});
  a.put(5, toBoss().file(kIntl + "\x01TOPT 7\r" + kMsgid + "Hi\r"));
  MsgFileBuilder transit = toBoss("Eva").route(246, 1020, 246, 2000).attribute(0x0021);
  a.put(6, transit.file("Hi\r"));
  a.go();
  EXPECT_EQ(toBoss().route(246, 1020, 251, 5).trackFlags(5).bytes +
                "\x01INTL 2:251/5 2:246/1020\r\n\x01TOPT 7\r\n" + kMsgid + "Hi\r\n" +
                via("2:251/5.0", " to .7") + "\0"s,
            a.read(5));
  EXPECT_EQ(transit.trackFlags(1).bytes + "Hi\r\n" + via("2:250/100.0", "") + "\0"s,
            a.read(6));
  EXPECT_EQ("+ --:--:--  to (.7)" + kFromHans +
                "+ --:--:--  Hans Muster (2:246/1020.0) to Eva (2:246/2000.0)\n",
            a.actions());
}

TEST(PointsE2E, MailFromAPointLeavesFromTheBoss) {
  PointArea a;
  a.put(5, paulToHans().file("\x01MSGID: 2:30000/7 12345678\rHi\r"));
  // An FMPT line that was there stays behind the new one.
  a.put(6, paulToHans().file("\x01MSGID: 2:250/100.7 1\r\x01"
                             "FMPT 7\rHi\r"));
  FileTime old = a.time(5);
  a.go();
  MsgFileBuilder boss = paulToHans(250, 100).trackFlags(3);
  EXPECT_EQ(boss.bytes +
                "\x01"
                "FMPT 7\r\n\x01MSGID: 2:250/100.7 " +
                kFirstSerial + "\r\nHi\r\n" + via("2:250/100.0", " from .7") + "\0"s,
            a.read(5));
  EXPECT_EQ(old, a.time(5));
  EXPECT_EQ(boss.bytes +
                "\x01"
                "FMPT 7\r\n\x01MSGID: 2:250/100.7 1\r\x01"
                "FMPT 7\rHi\r\n" +
                via("2:250/100.0", " from .7") + "\0"s,
            a.read(6));
  const std::string line =
      "+ --:--:--  remapped from Paul Point (.7) to Hans Muster (2:246/1020.0)\n";
  EXPECT_EQ(line + line, a.actions());
}

TEST(PointsE2E, MailUnderAPointsNameReplacesItsFmpt) {
  PointArea a;
  a.sys.set(SysByte::nameFromPointAlways);
  MsgFileBuilder anna = paulToHans(250, 100).from("Anna Berg");
  a.put(5, anna.file("\x01MSGID: 2:250/100.9 1\r\x01"
                     "FMPT 9\rHi\r"));
  a.go();
  EXPECT_EQ(anna.trackFlags(3).bytes +
                "\x01"
                "FMPT 3\r\n\x01MSGID: 2:250/100.9 1\rHi\r\n" +
                via("2:250/100.0", " from .3") + "\0"s,
            a.read(5));
  EXPECT_EQ("+ --:--:--  Anna Berg (.3) to Hans Muster (2:246/1020.0)\n", a.actions());
}

// Pointnet mail for a 4D point goes to the boss with TOPT; -R turns remapping on for
// one run when the configuration has it off.
TEST(PointsE2E, PointnetMailForA4DPointAndTheSwitch) {
  for (bool configured : {true, false}) {
    PointArea a;
    a.sys.set(SysByte::pointRemapping, configured);
    MsgFileBuilder m = toBoss().route(246, 1020, 30000, 7);
    a.put(5, m.file("Hi\r"));
    a.go(configured ? std::vector<std::string>{} : std::vector<std::string>{"-R"});
    EXPECT_EQ(toBoss().trackFlags(5).bytes + "\x01TOPT 7\r\nHi\r\n" +
                  via("2:250/100.0", " to .7") + "\0"s,
              a.read(5))
        << configured;
    EXPECT_EQ("? --:--:--  to 4D (.7)" + kFromHans, a.actions()) << configured;
  }
  PointArea off;  // -R turns configured remapping off: only tracked
  MsgFileBuilder m = toBoss().route(246, 1020, 30000, 7);
  off.put(5, m.file("Hi\r"));
  off.go({"-R"});
  EXPECT_EQ(m.trackFlags(1).bytes + "Hi\r\n" + via("2:250/100.0", "") + "\0"s,
            off.read(5));
}

// How often `part` occurs in `text`.
size_t countOf(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A subject of 70 or 71 characters leaves no room in its field for the processing
// marks: every step that marks such a message first ends the subject at 69
// characters, so the mark is read back and later runs in GoldED mode (which select by
// mark, not by time) never treat the message twice: one warning, one copy.
TEST(PointsE2E, EveryMarkIsKeptUnderASubjectThatFillsItsField) {
  const struct {
    const char* name;
    std::function<void(PointArea&)> setUp;
    MsgFileBuilder message;
    std::string body;
    uint16_t mark;
    bool trackedLater;  // left untracked, as it is, by the first run
  } cases[] = {
      {"Handled: tracked", nullptr, toBoss("Vera").route(246, 1020, 246, 2000), "Hi\r",
       0x0001, false},
      {"BadOrigDone: copied and warned",
       [](PointArea& a) { a.sys.set(SysByte::copyBadMail); },
       toBoss("Vera").route(999, 1, 250, 100), "Hi\r", 0x0020, true},
      {"BadDestDone: an unlisted node of the own pointnet",
       [](PointArea& a) { a.sys.set(SysByte::ownPointNets); },
       toBoss("Vera").route(246, 1020, 30000, 9), "Hi\r", 0x0008, true},
      {"ToPointDone: to the 4D point", nullptr, toBoss(), "\x01TOPT 7\rHi\r", 0x0004,
       false},
      {"FromPointDone: from the point", nullptr, paulToHans(), "Hi\r", 0x0002, false},
  };
  const std::map<std::string, std::string> golded = {{"VLMROPT", "GOLDED"}};
  for (const auto& c : cases) {
    for (size_t length : {70u, 71u}) {
      const std::string subject(length, 'S');
      const std::string what = c.name + (" with " + std::to_string(length));
      PointArea a;
      if (c.setUp) c.setUp(a);
      MsgFileBuilder m = c.message;
      a.put(5, m.subject(subject).file(c.body));
      std::vector<std::string> files, logs;
      for (int run = 1; run <= 3; ++run) {
        ProgramResult r = a.runAt(kWhen, {}, golded);
        ASSERT_EQ(0, r.exitCode) << what << r.out << r.err;
        files.push_back(a.read(5));
        logs.push_back(a.actions());
      }
      ASSERT_GE(files[0].size(), 190u) << what;
      EXPECT_EQ(subject.substr(0, 69) + '\0', files[0].substr(72, 70)) << what;
      EXPECT_EQ(c.mark, uint8_t(files[0][142]) & c.mark) << what;
      if (c.trackedLater) {
        // The second run tracks it, as it would any message with this mark.
        EXPECT_EQ(c.mark | 0x0001, uint8_t(files[1][142])) << what;
        EXPECT_EQ(1u, countOf(logs[1], "+ --:--:--")) << what;
      } else {
        EXPECT_EQ(files[0], files[1]) << what;
        EXPECT_EQ(logs[0], logs[1]) << what;
      }
      EXPECT_EQ(files[1], files[2]) << what;
      EXPECT_EQ(logs[1], logs[2]) << what;
      EXPECT_EQ(c.mark == 0x0020 ? 1u : 0u, countOf(logs[2], "unknown origin")) << what;
      EXPECT_EQ(c.mark == 0x0020 ? 1u : 0u, findFiles(a.dir / "bad", "*.MSG").size())
          << what;
    }
  }
}

// From 2:999/1 (unlisted) to TOPT 9 at the boss, 31,990 bytes: the remap to the 3D
// point's unlisted 30000/9 grows the file past the load limit, and then both ends are
// unlisted. The copy in BadMail is the whole message as the run left it, and only then
// is it deleted.
TEST(PointsE2E, AMessageTheRunGrewPastTheLimitIsCopiedWholeBeforeItsDelete) {
  PointArea a;
  a.sys.set(SysByte::copyBadMail);
  MsgFileBuilder m = toBoss("Vera").route(999, 1, 250, 100);
  std::string body = "\x01TOPT 9\r";
  while (190 + body.size() + 1 + 61 < 31990) body += std::string(60, 'x') + "\r";
  body += std::string(31990 - 190 - 1 - body.size(), 'y') + "\r";
  const std::string original = m.file(body);
  ASSERT_EQ(31991u, original.size());
  a.put(5, original);
  ProgramResult r = a.go();
  EXPECT_EQ((std::set<std::string>{}), a.names("netmail")) << r.out;
  ASSERT_EQ((std::set<std::string>{"1.msg"}), a.names("bad")) << r.out;
  const std::string copy = readBytes(a.dir / "bad/1.msg");
  EXPECT_GT(copy.size(), 32000u);
  // Its TOPT line gone, its last line ended, the Via line added. Compared without
  // printing 32 kB on a failure.
  const std::string want = toBoss("Vera").route(999, 1, 30000, 9).trackFlags(5).bytes +
                           body.substr(8) + "\n" + via("2:250/100.0", " to .9") + "\0"s;
  EXPECT_EQ(want.size(), copy.size());
  EXPECT_TRUE(want == copy);
  EXPECT_EQ(
      "- --:--:--  to (.9) from Hans Muster (2:999/1.0)\n"
      "* --:--:--  bad org & dest (2:999/1.0) to (2:250/100.9)\n",
      a.actions());
}

// The same growth with a listed origin and MoveBadDestination: the bounce refuses the
// file, and so the message stays as the remap left it, not moved to BadMail unreturned.
TEST(PointsE2E, AMessageTheBounceRefusedIsLeftAlone) {
  PointArea a;
  a.sys.set(SysByte::moveBadDest);
  std::string body = "\x01TOPT 9\r";
  while (body.size() < 31990 - 190 - 1 - 61) body += std::string(60, 'x') + "\r";
  a.put(5, toBoss("Vera").file(body + std::string(31990 - 190 - 1 - body.size(), 'y')));
  ProgramResult r = a.go();
  EXPECT_EQ((std::set<std::string>{"5.MSG"}), a.names("netmail")) << r.out;
  EXPECT_EQ((std::set<std::string>{}), a.names("bad")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("too large to load; left alone")) << r.out;
  EXPECT_EQ(toBoss("Vera").route(246, 1020, 30000, 9).trackFlags(5).bytes,
            a.read(5).substr(0, 190));
}

}  // namespace
