// SPDX-License-Identifier: GPL-2.0-or-later
// velmor working through new netmail as a sysop runs it after a mail session, on the
// real FidoNet nodelist: the files it leaves in the netmail, RecMail and BadMail
// directories byte for byte, their times, its log and its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

using namespace std::string_literals;

const char* const kWhen = "1991-01-05 13:38:55";
const std::string kDate = "Sat 05 Jan 1991 13:38";
const std::string kVia = "\x01Via Velmor  2:2448/400.0@fidonet " + kDate + "\r\n";

struct PipelineArea : NetmailArea {
  PipelineArea() {
    addRecAndBadMail();
    sys.timeZone(99);  // no TZ line
    // No point remapping: mail to points is not these tests' matter.
    sys.set(SysByte::pointRemapping, 0);
  }
  ProgramResult go(const std::vector<std::string>& args = {},
                   std::map<std::string, std::string> env = {}) {
    return runAt(kWhen, args, std::move(env));
  }
};

// Every name in a directory.
std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.insert(e.path().filename().string());
  return out;
}

TEST(PipelineE2E, ReceivedMailToTheSysopInCapitalsGoesToRecMail) {
  PipelineArea a;
  a.sys.set(SysByte::handleReceivedMail).set(SysByte::keepReceivedMail);
  writeBytes(a.dir / "rec/7.msg", "older");
  std::string m = hansToSysop().to("TEST SYSOP").attribute(0x0005).file("Hi\r");
  a.put(3, m);
  FileTime old = a.time(3);
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ((std::set<std::string>{}), a.names("netmail"));
  EXPECT_EQ((std::set<std::string>{"7.msg", "8.msg"}), a.names("rec"));
  EXPECT_EQ(m, readBytes(a.dir / "rec/8.msg"));
  EXPECT_EQ(old, getFileTime(a.dir / "rec/8.msg"));
  EXPECT_EQ("~ --:--:--  rec message moved to " + a.dir / "rec/8.msg\n", a.actions());
}

// RecMail on another file system: the move copies, syncs and removes; the message
// arrives whole with its time, once, and nothing is left behind on either side.
TEST(PipelineE2E, RecMailOnAnotherFileSystem) {
  char tmpl[] = "/dev/shm/velmor-rec-XXXXXX";
  struct stat shm, here;
  PipelineArea a;
  if (stat("/dev/shm", &shm) != 0 || stat(a.dir.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || !mkdtemp(tmpl))
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string rec = tmpl;
  struct Gone {
    std::string dir;
    ~Gone() { std::filesystem::remove_all(dir); }
  } gone{rec};
  a.sys.set(SysByte::handleReceivedMail).set(SysByte::keepReceivedMail).recMailDir(rec);
  std::string m = hansToSysop().attribute(0x0005).file("Hi\r");
  a.put(3, m);
  FileTime old = a.time(3);
  ProgramResult r = a.go();
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ((std::set<std::string>{}), a.names("netmail"));
  std::set<std::string> arrived;
  for (const FoundFile& f : findFiles(rec, "*")) arrived.insert(f.name);
  EXPECT_EQ((std::set<std::string>{"1.msg"}), arrived);
  EXPECT_EQ(m, readBytes(rec + "/1.msg"));
  EXPECT_EQ(old, getFileTime(rec + "/1.msg"));
  EXPECT_EQ((std::set<std::string>{"VELMOR.TIM"}), [&] {
    std::set<std::string> left;
    for (const FoundFile& f : findFiles(a.netmail, "*")) left.insert(f.name);
    return left;
  }());
}

TEST(PipelineE2E, TransitMailIsCleanedAndTrackedWithItsOldTime) {
  PipelineArea a;
  a.sys.set(SysByte::transitClearCrash)
      .set(SysByte::transitClearFileAttach)
      .set(SysByte::transitSetPrivate);
  // From 2:246/1020 to 2:240/400, both listed, passing through.
  MsgFileBuilder m = hansToSysop().to("Eva Weber").route(246, 1020, 240, 400);
  a.put(4, m.attribute(0x0032).file("\x01MSGID: 2:246/1020 1\rHi\r"));
  FileTime old = a.time(4);
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(m.attribute(0x0021).trackFlags(1).bytes + "\x01MSGID: 2:246/1020 1\rHi\r\n" +
                kVia + "\0"s,
            a.read(4));
  EXPECT_EQ(old, a.time(4));
  const std::string route = "(2:246/1020.0) to (2:240/400.0)";
  EXPECT_EQ("* --:--:--  del crashbit " + route + "\n* --:--:--  del fileattachbit " +
                route + "\n* --:--:--  add privatebit " + route +
                "\n+ --:--:--  Hans Muster (2:246/1020.0) to Eva Weber (2:240/400.0)\n",
            a.actions());
  // The next run finds nothing new: the old time lies before the renewed stamp.
  ProgramResult again = a.go();
  EXPECT_NE(std::string::npos, again.out.find("Nothing to do !")) << again.out;
}

TEST(PipelineE2E, RobotMailEndsWithItsExitCode) {
  const struct {
    const char* to;
    uint16_t destNet, destNode;
    int code;
    std::string log;
    bool rewritten;  // remapped to AreaFix: written anew, so its last line ends in LF
  } cases[] = {
      // An AKA's net and node, in another zone than the AKA's own.
      {"AreaFix", 100, 7, 5, "? --:--:--  to AreaFix (2:100/7.0) from (2:246/1020.0)\n",
       true},
      {"Quillfeder", 2448, 400, 5,
       "? --:--:--  to Quillfeder (2:2448/400.0) from (2:246/1020.0)\n", false},
      {"Tick Tack", 2448, 400, 6,
       "? --:--:--  to Raid (2:2448/400.0) from (2:246/1020.0)\n", false},
  };
  for (const auto& c : cases) {
    PipelineArea a;
    a.sys.set(SysByte::areaFixExitCode, 5).set(SysByte::raidExitCode, 6).akaCount(1);
    a.sys.aka(0, {.zone = 1, .net = 100, .node = 7, .active = 1});
    std::string m = hansToSysop()
                        .to(c.to)
                        .route(246, 1020, c.destNet, c.destNode)
                        .file("\x01MSGID: 2:246/1020 1\rpassword\r");
    a.put(2, m);
    ProgramResult r = a.go();
    EXPECT_EQ(c.code, r.exitCode) << c.to << r.out << r.err;
    EXPECT_EQ(c.log, a.actions()) << c.to;
    // Not readdressed (no FMPT), not looked up, not tracked.
    if (c.rewritten) m.insert(m.size() - 1, "\n");
    EXPECT_EQ(m, a.read(2)) << c.to;
  }
}

TEST(PipelineE2E, AddressChecksWithoutABounce) {
  // Mail from 3:999/1 to 3:998/2 (both unlisted) through an INTL line.
  const std::string other = "\x01INTL 3:998/2 2:246/1020\rHi\r";
  {
    PipelineArea a;  // another zone passes on when asked
    a.sys.set(SysByte::ignoreOtherZones);
    MsgFileBuilder m = hansToSysop().to("Kim").route(246, 1020, 998, 2);
    a.put(5, m.file(other));
    ProgramResult r = a.go();
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(m.trackFlags(1).bytes + other + "\n" + kVia + "\0"s, a.read(5));
    EXPECT_EQ("+ --:--:--  Hans Muster (2:246/1020.0) to Kim (3:998/2.0)\n", a.actions());
  }
  {
    PipelineArea a;  // both ends unlisted: deleted, nothing kept
    a.put(6, hansToSysop().route(999, 1, 998, 2).file("Hi\r"));
    ProgramResult r = a.go();
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ((std::set<std::string>{}), a.names("netmail"));
    EXPECT_EQ((std::set<std::string>{}), a.names("bad"));
    EXPECT_NE(std::string::npos,
              r.out.find("unlisted origin and destination Deleting: 6.MSG"));
    EXPECT_EQ("* --:--:--  bad org & dest (2:999/1.0) to (2:998/2.0)\n", a.actions());
  }
  {
    PipelineArea a;  // the own point net goes to the boss
    a.sys.set(SysByte::ownPointNets).mainPointNet(30000);
    MsgFileBuilder m = hansToSysop().route(246, 1020, 30000, 7);
    a.put(7, m.file("Hi\r"));
    ProgramResult r = a.go();
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(m.route(246, 1020, 2448, 400).trackFlags(0x0008).file("Hi\r"), a.read(7));
    EXPECT_EQ("", a.actions());
  }
}

TEST(PipelineE2E, FlagsAndLocalMail) {
  const struct {
    const char* name;
    uint16_t attribute;
    std::string flags;  // the FLAGS value as it came
    std::string want;   // the text after tracking
  } cases[] = {
      {"IMM alone", 0x0001, "IMM", "Hi\r\n" + kVia},
      {"DIR IMM", 0x0001, "DIR IMM",
       "\x01"
       "FLAGS DIR \r\nHi\r\n" +
           kVia},
      {"IMM DIR", 0x0001, "IMM DIR",
       "\x01"
       "FLAGS DIR\r\nHi\r\n" +
           kVia},
      {"local: PID, no Via, FLAGS as it is", 0x0101, "IMM",
       "\x01PID: VL 4.24\r\n\x01"
       "FLAGS IMM\rHi\r\n"},
  };
  for (const auto& c : cases) {
    PipelineArea a;
    a.sys.set(SysByte::stripImm);
    MsgFileBuilder m = hansToSysop().attribute(c.attribute);
    a.put(8, m.file("\x01"
                    "FLAGS " +
                    c.flags + "\rHi\r"));
    ProgramResult r = a.go({}, {{"FD", a.dir.path()}});
    ASSERT_EQ(0, r.exitCode) << c.name << r.out << r.err;
    EXPECT_EQ(m.trackFlags(1).bytes + c.want + "\0"s, a.read(8)) << c.name;
  }
}

// UNPROT clears every mark and takes the whole area; the next normal run treats each
// message once more, and a third run finds nothing.
TEST(PipelineE2E, UnprotectThenANormalRunTreatsEachMessageOnce) {
  PipelineArea a;
  MsgFileBuilder m = hansToSysop();
  a.put(1, m.trackFlags(1).file("Hi\r\n" + kVia));
  a.put(2, hansToSysop().trackFlags(1).file("Hi\r\n" + kVia));
  writeBytes(a.msg("VELMOR.TIM"), "");
  ProgramResult unprot = a.go({"UNPROT"});
  ASSERT_EQ(0, unprot.exitCode) << unprot.out << unprot.err;
  EXPECT_EQ(m.trackFlags(0).file("Hi\r\n" + kVia), a.read(1));
  EXPECT_FALSE(exists(a.msg("VELMOR.TIM")));
  ProgramResult normal = a.go();
  ASSERT_EQ(0, normal.exitCode) << normal.out << normal.err;
  // Tracked once more: one more Via line.
  EXPECT_EQ(m.trackFlags(1).file("Hi\r\n" + kVia + kVia), a.read(1));
  ProgramResult third = a.go();
  EXPECT_NE(std::string::npos, third.out.find("Nothing to do !")) << third.out;
}

const std::string kFollows =
    "-----------------  M E S S A G E   T E X T   F O L L O W S  -----------------";
const std::string kEnds =
    "-----------------  E N D   O F   M E S S A G E   T E X T    -----------------";

// From 2:999/1, which the nodelist does not hold, to the sysop: with copies on, the
// copy goes to BadMail as it came, the warning goes in front of the text, and the
// message is left for the sysop without being tracked.
TEST(PipelineE2E, UnlistedOriginIsCopiedAndWarned) {
  PipelineArea a;
  a.sys.set(SysByte::copyBadMail);
  MsgFileBuilder m = hansToSysop().from("Nemo Nobody").route(999, 1, 2448, 400);
  std::string original = m.file("\x01MSGID: 2:999/1 abcd\rHi\r");
  a.put(3, original);
  FileTime old = a.time(3);
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ((std::set<std::string>{"1.msg"}), a.names("bad"));
  EXPECT_EQ(original, readBytes(a.dir / "bad/1.msg"));
  EXPECT_EQ(m.trackFlags(0x0020).bytes + "\x01MSGID: 2:999/1 abcd\r\n" +
                "\x01PID: VL 4.24\r\n"
                "WARNING !! The origin address on the following message was *not* "
                "listed in the\r\n"
                "NodeList at 2:2448/400.0. Do not reply to this message via my system "
                "because\r\n"
                "the message will be returned as undeliverable.  Sorry for any "
                "inconvenience.\r\n"
                "\r\nTest Sysop - Sysop, 2:2448/400.0@fidonet\r\n\r\n" +
                kFollows + "\r\n\r\nHi\r\n\0"s,
            a.read(3));
  EXPECT_EQ(old, a.time(3));
  EXPECT_NE(std::string::npos, r.out.find("bad orig (2:999/1.0)")) << r.out;
  EXPECT_EQ("! --:--:--  unknown origin (2:999/1.0) to (2:2448/400.0)\n", a.actions());
}

// Mail from point 5 of 2:246/1020 to 2:246/9999, which does not exist: returned to the
// point, its TOPT line first.
TEST(PipelineE2E, UnlistedDestinationIsReturnedToThePoint) {
  PipelineArea a;
  MsgFileBuilder m = hansToSysop().to("Fritz Beispiel").route(246, 1020, 246, 9999);
  a.put(4, m.file("\x01MSGID: 2:246/1020.5 1\r\x01"
                  "FMPT 5\rHi\r"));
  FileTime old = a.time(4);
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::string returned = a.read(4);
  ASSERT_GT(returned.size(), 200u);
  EXPECT_EQ("Velmor 4.24 \0"s, returned.substr(0, 13));
  EXPECT_EQ("Hans Muster\0"s, returned.substr(36, 12));
  EXPECT_EQ("Netmail bounced\0"s, returned.substr(72, 16));
  const std::string first = "\x01TOPT 5\r\n\x01MSGID: 2:2448/400.0@fidonet ";
  EXPECT_EQ(first, returned.substr(190, first.size()));
  EXPECT_NE(std::string::npos,
            returned.find("From: Hans Muster                           (2:246/1020.5)\r\n"
                          "To:   Fritz Beispiel                        (2:246/9999.0)\r\n"
                          "Subj: Hello\r\n\r\nHi\r\n" +
                          kEnds + "\r\n\0"s));
  EXPECT_EQ(old, a.time(4));
  // Returned, then tracked as the returned message it now is: local, so no Via line.
  EXPECT_EQ(std::string::npos, returned.find("Via Velmor"));
  EXPECT_EQ(
      "! --:--:--  unknown dest. (2:246/1020.5) to (2:246/9999.0)\n"
      "+ --:--:--  Hans Muster (2:246/1020.5) to Fritz Beispiel (2:246/9999.0)\n",
      a.actions());
}

TEST(PipelineE2E, NoSecondBounceOnceMarked) {
  PipelineArea a;
  MsgFileBuilder m = hansToSysop().to("Fritz").route(246, 1020, 246, 9999).trackFlags(8);
  a.put(5, m.file("Hi\r"));
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(m.trackFlags(9).bytes + "Hi\r\n" + kVia + "\0"s, a.read(5));
  EXPECT_EQ("+ --:--:--  Hans Muster (2:246/1020.0) to Fritz (2:246/9999.0)\n",
            a.actions());
}

TEST(PipelineE2E, EchomailIsReturnedWithItsKludgesAsAtLines) {
  PipelineArea a;
  a.sys.set(SysByte::echomailCheck);
  a.put(6, hansToSysop().to("All").file("AREA:FIDOTEST\r\x01MSGID: 2:246/1020 5\rHi\r"));
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::string returned = a.read(6);
  EXPECT_EQ("EchoMail bounced\0"s, returned.substr(72, 17));
  EXPECT_NE(std::string::npos,
            returned.find("\r\n\r\nAREA:FIDOTEST\r@MSGID: 2:246/1020 5\rHi\r\n" + kEnds +
                          "\r\n"))
      << returned;
  EXPECT_NE(std::string::npos,
            a.actions().find("! --:--:--  EchoMail returned to (2:246/1020.0)\n"));
  // A returned echomail no longer starts with an area line: taken again (SET clears
  // its marks), it is only tracked once more, which leaves it as it is.
  ASSERT_EQ(0, a.go({"SET", "6"}).exitCode);
  ASSERT_EQ(0, a.go().exitCode);
  EXPECT_EQ(returned, a.read(6));
}

// With a time zone configured, a message this system writes carries one TZ line: the
// tracking step after a bounce or a warning adds none to the one it has.
TEST(PipelineE2E, OneTzLineAMessage) {
  const struct {
    const char* name;
    bool echomailCheck;
    MsgFileBuilder message;
    std::string body;
    std::string tzLine;  // the one TZ line the message ends with
  } cases[] = {
      {"returned, to an unlisted node", false, hansToSysop().route(246, 1020, 246, 9999),
       "Hi\r", "\x01TZ 100\r\n"},
      {"returned, its sender's TZ line replaced", false,
       hansToSysop().route(246, 1020, 246, 9999), "\x01TZ -60\rHi\r", "\x01TZ 100\r\n"},
      {"returned echomail", true, hansToSysop().to("All"),
       "AREA:FIDOTEST\r\x01TZ -60\rHi\r", "\x01TZ 100\r\n"},
      {"warned about, local mail with its own TZ line", false,
       hansToSysop().route(999, 1, 2448, 400).attribute(0x0101), "\x01TZ -60\rHi\r",
       "\x01TZ -60\r"},
  };
  for (const auto& c : cases) {
    PipelineArea a;
    a.sys.timeZone(100).set(SysByte::echomailCheck, c.echomailCheck);
    a.put(5, c.message.file(c.body));
    ProgramResult r = a.go();
    ASSERT_EQ(0, r.exitCode) << c.name << r.out << r.err;
    const std::string written = a.read(5);
    size_t first = written.find("\x01TZ ");
    ASSERT_NE(std::string::npos, first) << c.name;
    EXPECT_EQ(std::string::npos, written.find("\x01TZ ", first + 1)) << c.name << written;
    EXPECT_EQ(c.tzLine, written.substr(first, c.tzLine.size())) << c.name;
    // Every such message was tracked too.
    EXPECT_NE(std::string::npos, a.actions().find("+ --:--:--")) << c.name;
  }
}

// Without a BadMail directory no switch puts mail elsewhere: the message stays in the
// netmail area (returned or warned as the switches say, never deleted), one log line
// says so, and the root of the netmail directory's drive stays empty.
TEST(PipelineE2E, BadMailSwitchesWithoutABadMailDirectoryLeaveTheMessage) {
  const struct {
    const char* name;
    SysByte bad;  // the switch
    MsgFileBuilder message;
    bool unchanged;  // else returned or warned in place
  } cases[] = {
      {"CopyBadMail, both ends unlisted: not deleted", SysByte::copyBadMail,
       hansToSysop().route(999, 1, 998, 2), true},
      {"CopyBadMail, unlisted origin", SysByte::copyBadMail,
       hansToSysop().route(999, 1, 2448, 400), false},
      {"CopyBadMail, unlisted destination", SysByte::copyBadMail,
       hansToSysop().route(246, 1020, 246, 9999), false},
      {"MoveBadOrigin", SysByte::moveBadOrigin, hansToSysop().route(999, 1, 2448, 400),
       false},
      {"MoveBadDestination", SysByte::moveBadDest,
       hansToSysop().route(246, 1020, 246, 9999), false},
  };
  for (const auto& c : cases) {
    PipelineArea a;
    const std::string drive = a.dir / "drive";
    makeDirs(drive + "/NETMAIL");
    a.sys.netmailDir("D:\\NETMAIL").badMailDir("").set(c.bad);
    const std::string original = c.message.file("Hi\r");
    writeBytes(drive + "/NETMAIL/5.MSG", original);
    ageFile(drive + "/NETMAIL/5.MSG", 3600);
    ProgramResult r = a.runAt(kWhen, {}, {{"VELMOR_DRIVE_D", drive}});
    ASSERT_EQ(0, r.exitCode) << c.name << r.out << r.err;
    EXPECT_EQ((std::set<std::string>{"NETMAIL"}), entriesOf(drive)) << c.name;
    EXPECT_EQ((std::set<std::string>{"5.MSG", "VELMOR.TIM"}),
              entriesOf(drive + "/NETMAIL"))
        << c.name;
    const std::string now = readBytes(drive + "/NETMAIL/5.MSG");
    if (c.unchanged)
      EXPECT_EQ(original, now) << c.name;
    else
      EXPECT_NE(std::string::npos, now.find(kFollows)) << c.name;
    const std::string line =
        "! --:--:--  5.MSG left in the netmail area: no BadMail directory configured\n";
    const std::string log = a.actions();
    EXPECT_NE(std::string::npos, log.find(line)) << c.name << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << c.name << log;
  }
}

}  // namespace
