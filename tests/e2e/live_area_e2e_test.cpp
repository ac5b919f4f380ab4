// SPDX-License-Identifier: GPL-2.0-or-later
// velmor on a live area: a tosser writes new mail while a run works, or is still
// appending to a message that the run has read; other programs link message files.
// The tosser is a shell command that a preloaded library runs at a chosen file call of
// velmor (tosser_shim.cpp), so each case happens in one known order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/testutil.h"

namespace {

using namespace std::string_literals;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// Where the tosser acts: at the first `call` (close, fsync, pwrite, futimens) on a file
// whose path holds `path`.
struct TosserAt {
  const char* call;
  const char* path;
};

// When velmor closes message 2 after its first reading of it, and when it syncs the new
// version of a message it is about to put in place.
const TosserAt kAfterRead = {"close", "/netmail/2.msg"};
// The one flush of the run's staged files, after which its renames follow.
const TosserAt kBeforeRename = {"syncfs", "/netmail"};

struct LiveArea : NetmailArea {
  LiveArea() {
    makeDirs(dir / "recmail");
    makeDirs(dir / "badmail");
    makeDirs(dir / "outside");
    sys.recMailDir(dir / "recmail").badMailDir(dir / "badmail");
    stamp(600);
  }
  // A message from Hans Muster, by default at 2:246/1020 to the sysop, with
  // `attribute` and `body` (no NUL added: a tosser adds it when the message is
  // complete).
  static std::string message(uint16_t attribute, std::string_view body,
                             uint16_t destNet = 2448, uint16_t destNode = 400,
                             uint16_t origNet = 246, uint16_t origNode = 1020) {
    return tossedToSysop("Live")
        .route(origNet, origNode, destNet, destNode)
        .attribute(attribute)
        .unended(body);
  }
  // velmor with the tosser running `command` at `at`.
  ProgramResult runWithTosser(TosserAt at, const std::string& command) {
    // A sanitizer build accepts the preloaded library in front of its runtime.
    return run({}, {{"LD_PRELOAD", VELMOR_TOSSER_SHIM},
                    {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                    {"VELMOR_TOSSER_CALL", at.call},
                    {"VELMOR_TOSSER_PATH", at.path},
                    {"VELMOR_TOSSER_RUN", command}});
  }
  // A shell command that appends the bytes `tail` to the message `name`.
  std::string appendCommand(std::string_view name, const std::string& tail) {
    writeBytes(dir / "tail", tail);
    return "cat '" + (dir / "tail") + "' >> '" + msg(name) + "'";
  }
};

FileTime timeOf(const std::string& path) { return getFileTime(path); }

// A message that the tosser writes while a run works on the area is tracked by the
// next run: the stamp is older than it (it used to get the time the run ended, and
// such mail was never looked at again).
TEST(LiveAreaE2E, MailTossedWhileARunWorksIsTrackedByTheNextRun) {
  LiveArea a;
  a.put("2.msg", LiveArea::message(0x0001, "first\r"s + '\0'));
  const std::string tossed = LiveArea::message(0x0001, "tossed meanwhile\r"s + '\0');
  writeBytes(a.dir / "incoming", tossed);
  ProgramResult r = a.runWithTosser(
      kBeforeRename, "cp '" + (a.dir / "incoming") + "' '" + a.msg("9.msg") + "'");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(contains(readBytes(a.msg("2.msg")), "Via Velmor"));
  ASSERT_EQ(tossed, readBytes(a.msg("9.msg")));  // the run never saw it
  EXPECT_GT(timeOf(a.msg("9.msg")), timeOf(a.msg("VELMOR.TIM")));

  r = a.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Scanning :    9  tracking")) << r.out;
  const std::string tracked = readBytes(a.msg("9.msg"));
  EXPECT_TRUE(contains(tracked, "tossed meanwhile\r\n")) << tracked;
  EXPECT_TRUE(contains(tracked, "\x01Via Velmor")) << tracked;
  EXPECT_FALSE(contains(r.out, "   2  ")) << r.out;  // tracked once, in the first run
  r = a.run();
  EXPECT_TRUE(contains(r.out, "Nothing to do !")) << r.out;
}

// A message that the tosser appends to after velmor has read it keeps every byte: the
// run finds the file changed before it would put its own version in place, move or
// delete it, leaves it with a warning, and the next run works on the whole message.
TEST(LiveAreaE2E, AMessageAppendedToAfterTheRunReadItKeepsEveryByte) {
  struct Case {
    const char* name;
    uint16_t attribute;
    uint16_t destNet, destNode, origNet;
    std::vector<SysByte> switches;
    TosserAt at;
    bool headerWritten;  // the run changed the header in place before it saw it
    // What the second run must have done with the whole message.
    std::function<void(LiveArea&, const ProgramResult&, const std::string&)> next;
  };
  auto tracked = [](LiveArea& a, const ProgramResult&, const std::string&) {
    const std::string now = readBytes(a.msg("2.msg"));
    EXPECT_TRUE(contains(now, "Hello,\rthe rest of the letter.\r\n")) << now;
    EXPECT_TRUE(contains(now, "\x01Via Velmor")) << now;
    EXPECT_TRUE(contains(a.actions(), "+ --:--:--  Hans Muster (2:246/1020.0)"))
        << a.actions();
  };
  const Case cases[] = {
      {"tracked mail, appended after the run read it",
       0x0001,
       2448,
       400,
       246,
       {},
       kAfterRead,
       false,
       tracked},
      {"tracked mail, appended while the run wrote its version",
       0x0001,
       2448,
       400,
       246,
       {},
       kBeforeRename,
       false,
       tracked},
      {"a file attach, appended as its header was written in place",
       0x0011,
       2448,
       400,
       246,
       {},
       {"pwrite", "/netmail/2.msg"},
       true,
       [](LiveArea& a, const ProgramResult&, const std::string& whole) {
         // Marked handled by the first run, it is passed over: nothing changes.
         EXPECT_EQ(whole, readBytes(a.msg("2.msg")));
       }},
      {"received mail to delete",
       0x0005,
       2448,
       400,
       246,
       {SysByte::handleReceivedMail},
       kAfterRead,
       false,
       [](LiveArea& a, const ProgramResult&, const std::string&) {
         EXPECT_FALSE(exists(a.msg("2.msg")));
         EXPECT_TRUE(contains(a.actions(), "~ --:--:--  rec message deleted\n"))
             << a.actions();
       }},
      {"received mail to move to RecMail",
       0x0005,
       2448,
       400,
       246,
       {SysByte::handleReceivedMail, SysByte::keepReceivedMail},
       kAfterRead,
       false,
       [](LiveArea& a, const ProgramResult&, const std::string& whole) {
         EXPECT_FALSE(exists(a.msg("2.msg")));
         EXPECT_EQ(whole, readBytes(a.dir / "recmail/1.msg"));
       }},
      {"both ends unlisted, copied to BadMail and deleted",
       0x0001,
       9999,
       9999,
       9998,
       {SysByte::copyBadMail},
       kAfterRead,
       false,
       [](LiveArea& a, const ProgramResult&, const std::string& whole) {
         EXPECT_FALSE(exists(a.msg("2.msg")));
         EXPECT_EQ(whole, readBytes(a.dir / "badmail/1.msg"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveArea a;
    for (SysByte s : c.switches) a.sys.set(s);
    const std::string start = LiveArea::message(c.attribute, "Hello,\r", c.destNet,
                                                c.destNode, c.origNet, 1020);
    const std::string tail = "the rest of the letter.\r"s + '\0';
    a.put("2.msg", start);
    ProgramResult r = a.runWithTosser(c.at, a.appendCommand("2.msg", tail));
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    const std::string text =
        "2.msg changed while the run worked on it; left for the next run";
    EXPECT_TRUE(contains(r.out, "\nWARNING: " + text + "\n")) << r.out;
    EXPECT_TRUE(contains(a.actions(), "! --:--:--  " + text + "\n")) << a.actions();
    const std::string after = readBytes(a.msg("2.msg"));
    if (c.headerWritten)
      EXPECT_EQ((start + tail).substr(190), after.substr(190));
    else
      EXPECT_EQ(start + tail, after);
    EXPECT_EQ(std::vector<std::string>{}, [&] {  // nothing kept of the old version
      std::vector<std::string> names;
      for (const FoundFile& f : findFiles(a.dir / "badmail", "*"))
        names.push_back(f.name);
      for (const FoundFile& f : findFiles(a.dir / "recmail", "*"))
        names.push_back(f.name);
      return names;
    }());
    EXPECT_GT(timeOf(a.msg("2.msg")), timeOf(a.msg("VELMOR.TIM")));

    r = a.run();
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "WARNING")) << r.out;
    c.next(a, r, after);
  }
}

// What the run writes itself without giving the file an old time (a reminder written
// at its end, the CR LF rewrite of AreaFix mail, the handled mark of a file attach)
// gets no time later than the stamp: the next run finds nothing new. A reminder used to
// look new, and a second run deleted it as mail with both ends unlisted.
TEST(LiveAreaE2E, WhatTheRunWritesItselfIsOldToTheNextRun) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char* name;
    std::function<void(LiveArea&)> setUp;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* written;  // the file the run wrote
  };
  const Case cases[] = {
      {"a reminder",
       [](LiveArea& a) {
         writeBytes(a.dir / "REMIND.SYS",
                    birthdayReminder().address(2, 9999, 9999).bytes);
         writeBytes(a.dir / "BIRTHDAY.TXT", "Happy birthday!\r\n");
       },
       {"REMIND"},
       {},
       "6.msg"},
      {"AreaFix mail rewritten with CR LF",
       [](LiveArea& a) {
         a.sys.set(SysByte::areaFixLineEnds);
         a.put("6.msg", MsgFileBuilder()
                            .from("Hans Muster")
                            .to("AreaFix")
                            .subject("pass")
                            .route(246, 1020, 2448, 400)
                            .file("+ECHO\r"));
       },
       {},
       {{"VLMROPT", "FRODO"}},
       "6.msg"},
      {"a file attach marked handled",
       [](LiveArea& a) {
         a.put("6.msg", LiveArea::message(0x0031, "file\r"s + '\0', 240, 400));
       },
       {},
       {},
       "6.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveArea a;
    a.put("5.msg", LiveArea::message(0x0001, "old\r"s + '\0'), 3600);  // not new
    c.setUp(a);
    ProgramResult r = a.runAt("1991-06-15 13:38:55", c.args, c.env);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    const std::string written = readBytes(a.msg(c.written));
    EXPECT_LE(timeOf(a.msg(c.written)), timeOf(a.msg("VELMOR.TIM")));
    r = a.runAt("1991-06-15 13:40:00", {}, c.env);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Nothing to do !")) << r.out;
    EXPECT_EQ(written, readBytes(a.msg(c.written)));
  }
}

// A message file with a second name outside the area (a hard link) is no message: it
// is never read, repaired, written, moved or deleted, and the other file keeps its
// bytes, time and mode (the read-only repair used to change the other file's mode, and
// the steps wrote into it). A link made after the scan read the message is seen before
// the first write. SET and UNSET refuse one too, and velmorcfg msgs names it.
TEST(LiveAreaE2E, AHardLinkedMessageIsLeftAlone) {
  struct Outside {
    std::string path, bytes;
    FileTime time;
    mode_t mode;
    void check() const {
      EXPECT_EQ(bytes, readBytes(path)) << path;
      EXPECT_EQ(time, getFileTime(path)) << path;
      EXPECT_EQ(mode, statOf(path).st_mode) << path;
    }
  };
  LiveArea a;
  a.sys.set(SysByte::handleReceivedMail).set(SysByte::transitClearCrash);
  auto linked = [&](const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = a.dir / ("outside/" + name);
    writeBytes(path, bytes);
    chmod(path.c_str(), mode);
    ageFile(path, 60);
    EXPECT_EQ(0, link(path.c_str(), a.msg(name).c_str()));
    return Outside{path, bytes, getFileTime(path), statOf(path).st_mode};
  };
  std::vector<Outside> outside = {
      linked("7.msg", LiveArea::message(0x0001, "read-only\r"s + '\0'), 0444),
      linked("8.msg", LiveArea::message(0x0005, "received\r"s + '\0'), 0644),
  };
  // Transit mail whose header the run would write in place, linked once it was read.
  const std::string transit = LiveArea::message(0x0022, "transit\r"s + '\0', 240, 400);
  a.put("2.msg", transit);
  const std::string later = a.dir / "outside/later";
  outside.push_back(
      {later, transit, getFileTime(a.msg("2.msg")), statOf(a.msg("2.msg")).st_mode});
  ProgramResult r =
      a.runWithTosser(kAfterRead, "ln '" + a.msg("2.msg") + "' '" + later + "'");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  for (const Outside& o : outside) {
    o.check();
    EXPECT_EQ(2u, statOf(o.path).st_nlink) << o.path;
  }
  for (const char* name : {"7.msg", "8.msg", "2.msg"}) {
    const std::string text =
        std::string(name) + " is a hard link, not a message; left alone";
    EXPECT_TRUE(contains(r.out, "\nWARNING: " + text + "\n")) << r.out;
    EXPECT_TRUE(contains(a.actions(), "! --:--:--  " + text + "\n")) << a.actions();
  }
  EXPECT_FALSE(contains(r.out, "READ-ONLY")) << r.out;
  EXPECT_FALSE(contains(a.actions(), "rec message")) << a.actions();
  EXPECT_FALSE(contains(a.actions(), "crashbit")) << a.actions();

  for (const char* command : {"SET", "UNSET"}) {
    r = a.run({command, "8"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(
        r.out.ends_with("\nWARNING: 8.MSG is a hard link, not a message; left alone\n"))
        << command << ": " << r.out;
    outside[1].check();
  }
  // velmorcfg msgs lists it as what it is.
  r = runProgram(VELMORCFG_EXE, {"msgs", a.netmail}, a.dir.path());
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(
      contains(r.out, "\n7.msg  a hard link: not a message, velmor leaves it alone\n"))
      << r.out;
}

}  // namespace
