// SPDX-License-Identifier: GPL-2.0-or-later
// velmor beside a *.MSG tosser that exports only the local, unsent mail above its
// highwater mark in 1.msg: the mark goes down below every message velmor writes for
// the tosser to export, never up, and stays as it is, time and bytes, otherwise; in
// the tosser environment (VLMROPT TOSSER) tracked transit mail is handed back to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/testutil.h"

namespace {

constexpr uint16_t kPrivate = 0x0001, kSent = 0x0008, kLocal = 0x0100;

// The tosser's mark as it writes one: 191 bytes, the number in the reply word.
std::string markFile(uint16_t number) {
  return MsgFileBuilder()
      .from("CrashMail II")
      .to("All")
      .subject("HighWater mark")
      .date("17 May 96  20:57:00")
      .replyTo(number)
      .attribute(kPrivate | kSent)
      .file("");
}

uint16_t wordAt(const std::string& bytes, int off) {
  return uint16_t(uint8_t(bytes[size_t(off)]) | uint8_t(bytes[size_t(off) + 1]) << 8);
}

enum class Kind {
  ToSysop,     // tossed mail for this system: tracked, stays sent
  ToUnlisted,  // tossed mail to 2:2448/9999, which the nodelist lacks: returned
  Transit,     // tossed mail from 2:2448/44 to 2:2448/401: tracked
  LocalOut,    // the sysop's own unsent mail to 2:2448/44: tracked
};

// A message as the tosser leaves it (tossed mail has Sent set) or the sysop's editor.
std::string messageFile(Kind kind) {
  struct Row {
    const char* from;
    const char* to;
    uint16_t origNode, destNode;  // in net 2448
    uint16_t attribute;
  };
  static const Row kRows[] = {
      {"Hans Muster", "Test Sysop", 44, 400, kPrivate | kSent},       // ToSysop
      {"Hans Muster", "Fritz Beispiel", 44, 9999, kPrivate | kSent},  // ToUnlisted
      {"Hans Muster", "Erika Muster", 44, 401, kPrivate | kSent},     // Transit
      {"Test Sysop", "Hans Muster", 400, 44, kPrivate | kLocal},      // LocalOut
  };
  const Row& r = kRows[int(kind)];
  return MsgFileBuilder()
      .from(r.from)
      .to(r.to)
      .subject("Hello")
      .date("17 May 96  20:30:00")
      .route(2448, r.origNode, 2448, r.destNode)
      .attribute(r.attribute)
      .file("Hello there.\r");
}

struct TosserArea : NetmailArea {
  TosserArea() { sys.timeZone(99); }  // no TZ lines
  void put(int number, Kind kind) {
    writeBytes(msg(std::to_string(number) + ".msg"), messageFile(kind));
  }
  void putMark(uint16_t number) {
    writeBytes(msg("1.msg"), markFile(number));
    ageFile(msg("1.msg"), 7200);
  }
  std::string mark() const { return readBytes(msg("1.msg")); }
};

struct MarkCase {
  const char* what;
  uint16_t mark;
  std::vector<std::pair<int, Kind>> messages;
  bool tosserMode;
  uint16_t after;       // the mark's number after the run
  const char* forName;  // the message it was lowered for
};

const MarkCase kMarkCases[] = {
    {"returned in place below the mark: just below the first of them",
     10,
     {{3, Kind::ToSysop}, {5, Kind::ToUnlisted}, {7, Kind::ToUnlisted}},
     false,
     4,
     "5.msg"},
    {"returned at the mark's own number", 5, {{5, Kind::ToUnlisted}}, false, 4, "5.msg"},
    {"returned above the mark: never raised", 3, {{5, Kind::ToUnlisted}}, false, 3, ""},
    {"nothing below it written for the tosser: tossed mail stays sent",
     10,
     {{3, Kind::ToSysop}, {4, Kind::Transit}, {12, Kind::ToUnlisted}},
     false,
     10,
     ""},
    {"tracked transit mail handed back to the tosser",
     10,
     {{3, Kind::ToSysop}, {4, Kind::Transit}},
     true,
     3,
     "4.msg"},
    {"the sysop's own mail tracked below the mark",
     10,
     {{6, Kind::LocalOut}},
     false,
     5,
     "6.msg"},
};

TEST(TosserE2E, HighwaterMarkGoesBelowWhatTheTosserMustExport) {
  for (const MarkCase& c : kMarkCases) {
    TosserArea a;
    a.putMark(c.mark);
    for (const auto& [number, kind] : c.messages) a.put(number, kind);
    const std::string before = a.mark();
    const FileTime time = getFileTime(a.msg("1.msg"));
    std::map<std::string, std::string> env;
    if (c.tosserMode) env["VLMROPT"] = "TOSSER";
    ProgramResult r = a.run({}, env);
    ASSERT_EQ(0, r.exitCode) << c.what << "\n" << r.out << r.err;
    const std::string after = a.mark();
    EXPECT_EQ(c.after, wordAt(after, 184)) << c.what;
    // Every other byte, and the time, stay the tosser's.
    ASSERT_EQ(before.size(), after.size()) << c.what;
    EXPECT_EQ(before.substr(0, 184), after.substr(0, 184)) << c.what;
    EXPECT_EQ(before.substr(186), after.substr(186)) << c.what;
    EXPECT_EQ(time, getFileTime(a.msg("1.msg"))) << c.what;
    const std::string log = a.actions();
    if (c.after == c.mark) {
      EXPECT_EQ(std::string::npos, log.find("highwater")) << c.what << "\n" << log;
    } else {
      EXPECT_NE(std::string::npos,
                log.find("* --:--:--  highwater mark 1.msg lowered from " +
                         std::to_string(c.mark) + " to " + std::to_string(c.after) +
                         " for " + c.forName + "\n"))
          << c.what << "\n"
          << log;
    }
  }
}

// Tracked transit mail keeps the tosser's Sent bit, unless velmor runs in the tosser
// environment: then it is the system's own unsent mail, with its Via line, as a tosser
// that exports only local mail needs it.
TEST(TosserE2E, TransitMailHandedBackOnlyInTheTosserEnvironment) {
  for (bool tosserMode : {false, true}) {
    TosserArea a;
    a.put(2, Kind::Transit);
    a.put(3, Kind::ToSysop);
    a.put(4, Kind::ToUnlisted);
    std::map<std::string, std::string> env;
    if (tosserMode) env["VLMROPT"] = "TOSSER";
    ProgramResult r = a.run({}, env);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    const std::string transit = readBytes(a.msg("2.msg"));
    EXPECT_EQ(tosserMode ? (kPrivate | kLocal) : (kPrivate | kSent), wordAt(transit, 186))
        << tosserMode;
    EXPECT_NE(std::string::npos, transit.find("\x01Via Velmor  2:2448/400.0@fidonet "))
        << tosserMode;
    // Mail for this system stays as the tosser left it; the returned message is the
    // system's own in either environment.
    EXPECT_EQ(kPrivate | kSent, wordAt(readBytes(a.msg("3.msg")), 186)) << tosserMode;
    EXPECT_EQ(kPrivate | kLocal, wordAt(readBytes(a.msg("4.msg")), 186)) << tosserMode;
  }
}

// Warned transit mail whose steps end with the warning (CopyBadMail) is handed back
// too, keeping its time.
TEST(TosserE2E, WarnedTransitMailHandedBack) {
  TosserArea a;
  makeDirs(a.dir / "bad");
  a.sys.badMailDir(a.dir / "bad").set(SysByte::copyBadMail);
  MsgFileBuilder b;
  b.from("Nemo Nobody").to("Erika Muster").subject("Hello").route(2457, 1, 2448, 401);
  b.attribute(kPrivate | kSent);
  writeBytes(a.msg("2.msg"), b.file("From nowhere.\r"));
  ageFile(a.msg("2.msg"), 600);
  const FileTime time = getFileTime(a.msg("2.msg"));
  ProgramResult r = a.run({}, {{"VLMROPT", "TOSSER"}});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, a.actions().find("! --:--:--  unknown origin")) << r.out;
  EXPECT_EQ(kPrivate | kLocal, wordAt(readBytes(a.msg("2.msg")), 186));
  EXPECT_EQ(time, getFileTime(a.msg("2.msg")));
  EXPECT_TRUE(exists(a.dir / "bad/1.msg"));
}

// A reminder written anew under a number at or below the mark (the area's top
// messages have gone since the tosser's last scan) lowers it too.
TEST(TosserE2E, ReminderBelowTheMarkLowersIt) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  TosserArea a;
  a.putMark(20);
  a.put(2, Kind::ToSysop);
  writeBytes(a.dir / "REMIND.SYS", birthdayReminder().bytes);
  ProgramResult r = a.runAt("1991-06-15 13:38:55", {"REMIND"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  ASSERT_TRUE(exists(a.msg("3.msg"))) << r.out;
  EXPECT_EQ(2, wordAt(a.mark(), 184));
  EXPECT_NE(std::string::npos,
            a.actions().find("highwater mark 1.msg lowered from 20 to 2 for 3.msg"))
      << a.actions();
}

// velmorcfg try names the lowered mark as what it is, and leaves the real mark alone.
TEST(TosserE2E, TryNamesTheLoweredMark) {
  TosserArea a;
  a.putMark(10);
  a.put(5, Kind::ToUnlisted);
  writeBytes(a.dir / "VELMOR.SYS", a.sys.bytes());
  const std::string before = a.mark();
  const std::string velmorDir = std::filesystem::path(VELMOR_EXE).parent_path();
  ProgramResult r =
      runProgram(VELMORCFG_EXE, {"try"}, a.dir.path(),
                 {{"VELMOR", a.dir.path()}, {"PATH", velmorDir + ":/usr/bin:/bin"}});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("  returned to its sender: unknown destination; the tosser's "
                       "highwater mark lowered below it; tracked\n"))
      << r.out;
  EXPECT_EQ(before, a.mark());
}

}  // namespace
