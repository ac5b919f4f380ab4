// SPDX-License-Identifier: GPL-2.0-or-later
// velmor's command line run as a sysop runs it: help, the maintenance commands, the
// switches, RENUM with LASTREAD and the mailer semaphores, and DEBUG without a
// terminal, on fixture netmail areas.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kRealMsgs = VELMOR_REALDATA_DIR "/msg/crashmail";

// The area most tests here build afresh for each case, so that no stamp, log or renumbered message
// is carried from one run into the next.
struct Area : NetmailArea {
  // Old messages under a newer VELMOR.TIM: the run finds nothing new.
  void oldMessages(std::initializer_list<int> numbers) {
    for (int n : numbers) put(std::to_string(n) + ".MSG", numberedMessage(n), 600);
    stamp(300);
  }
  // A set makes the comparison independent of directory order, and comparing it whole also catches
  // files that should not be there, such as a second stamp or a message left under its old number.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const FoundFile& f : findFiles(netmail, "*")) out.insert(f.name);
    return out;
  }
};

FileTime mtime(const std::string& path) { return getFileTime(path); }

bool contains(const std::string& out, std::string_view text) {
  return out.find(text) != std::string::npos;
}

// LASTREAD's number as four bytes, lowest first: 20 becomes 14 00 00 00 in hex. The shift is done
// on the unsigned value, so a negative number gives its plain bit pattern.
std::string lastReadBytes(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
  return s;
}

TEST(CommandLineE2E, HelpOnlyAsTheFirstWord) {
  Area a;
  ProgramResult r = a.run({"?"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  // The start and the end of the help are checked, not the lines between, so a switch added in the
  // middle leaves this test alone.
  const std::string expected =
      "\nVelmor   Vers. 4.24\n\n\n\n\nHelp on commandline switches:\n\n"
      "-m<msgdir>           take another mail directory\n";
  EXPECT_EQ(expected, r.out.substr(0, expected.size()));
  EXPECT_TRUE(r.out.ends_with("LOOKHIS              show request history\n\n")) << r.out;
  EXPECT_FALSE(exists(a.dir / "VELMOR.LOG"));  // ended before the log was opened

  // As a second word "?" asks for no help: the run goes through to its timing line.
  ProgramResult second = a.run({"-q", "?"});
  EXPECT_EQ(0, second.exitCode) << second.err;
  EXPECT_FALSE(contains(second.out, "Help on commandline switches:"));
  EXPECT_TRUE(contains(second.out, "Using Velmor 4.24  for "));
}

TEST(CommandLineE2E, SetClearsTheTrackingFlags) {
  Area a;
  // A real tosser's message whose subject runs into the tracking word: "!" and NUL
  // are the subject's end, not marks, so SET leaves every byte and renews the time.
  std::string original = readBytes(kRealMsgs + "/7.MSG");
  ASSERT_EQ(317u, original.size());
  ASSERT_EQ(0x21, original[142]);
  writeBytes(a.msg("7.msg"), original);
  // The message starts out half an hour older than the stamp, so being newer afterwards can only
  // come from SET renewing its time.
  ageFile(a.msg("7.msg"), 3600);
  writeBytes(a.msg("VELMOR.TIM"), "");
  ageFile(a.msg("VELMOR.TIM"), 1800);
  ProgramResult r = a.run({"set", "7"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  // The command and the file name are both in lower case here, and the file must keep that name; a
  // copy written as 7.MSG would show in the file set below.
  EXPECT_TRUE(r.out.ends_with("\n\nunprotect message # 7\n")) << r.out;
  EXPECT_EQ(original, readBytes(a.msg("7.msg")));
  // Newer than VELMOR.TIM now, so the next run works on it again.
  EXPECT_GT(mtime(a.msg("7.msg")), mtime(a.msg("VELMOR.TIM")));
  EXPECT_FALSE(exists(a.dir / "VELMOR.LOG"));
  EXPECT_EQ((std::set<std::string>{"7.msg", "VELMOR.TIM"}), a.files());
}

TEST(CommandLineE2E, SetTakesTheNumberWordAsTyped) {
  Area a;
  // The tracking word starts at byte 142 of the file, low byte first, so 0x0005 puts a 5 there
  // that SET would clear to 0.
  std::string twelve = MsgFileBuilder().subject("twelve").trackFlags(0x0005).file("x\r");
  writeBytes(a.msg("12.MSG"), twelve);
  // The word is used as typed for the file name: "012" looks for 012.MSG and doesn't fall back on
  // 12.MSG, though both mean the number 12.
  ProgramResult r = a.run({"SET", "012"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_TRUE(r.out.ends_with("\n\nNo 012.MSG\n")) << r.out;
  EXPECT_EQ(twelve, readBytes(a.msg("12.MSG")));

  writeBytes(a.msg("012.MSG"), twelve);
  r = a.run({"SET", "012"});
  // The name was found as typed, but the report prints the number without its leading zero. 12.MSG
  // beside it must keep its marks.
  EXPECT_TRUE(r.out.ends_with("\nunprotect message # 12\n")) << r.out;
  EXPECT_EQ(0, readBytes(a.msg("012.MSG"))[142]);
  EXPECT_EQ(twelve, readBytes(a.msg("12.MSG")));
}

TEST(CommandLineE2E, SyntaxErrorsAndMissingMessages) {
  // These mistakes are reported on standard output and still end with exit code 0; only file
  // faults give another code. The tail starts with the empty line that sets the report off from
  // the title.
  struct Case {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{"SET"}, "\n\nSyntax error SET : # is not a numeric value\n"},
      {{"unset", "x"}, "\n\nSyntax error UNSET : # is not a numeric value\n"},
      {{"SET", "99"}, "\n\nNo 99.MSG\n"},
      {{"UNSET", "99"}, "\n\nNo 99.MSG\n"},
  };
  for (const Case& c : cases) {
    Area a;
    ProgramResult r = a.run(c.args);
    EXPECT_EQ(0, r.exitCode) << c.args[0];
    EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
    EXPECT_FALSE(exists(a.dir / "VELMOR.LOG"));
    EXPECT_TRUE(a.files().empty());
  }
}

TEST(CommandLineE2E, FileFaultsOfTheCommandsGiveTwenty) {
  Area a;
  // The message must come back unchanged as well: a write before the length check would lose or
  // pad these 100 bytes.
  writeBytes(a.msg("3.MSG"), std::string(100, 'x'));  // no whole header to write back
  ProgramResult r = a.run({"SET", "3"});
  EXPECT_EQ(20, r.exitCode);
  EXPECT_TRUE(contains(r.err, "velmor: I/O error: read ")) << r.err;
  EXPECT_TRUE(contains(r.err, "shorter than a message header")) << r.err;
  EXPECT_EQ(std::string(100, 'x'), readBytes(a.msg("3.MSG")));
  EXPECT_FALSE(exists(a.dir / "VELMOR.ERR"));

  // The "/" binds tighter than the "+", so the path is joined first and "-m" is put before the
  // whole of it.
  r = a.run({"PROTECT", "-m" + a.dir / "nowhere"});  // no directory to stamp
  EXPECT_EQ(20, r.exitCode);
  EXPECT_TRUE(contains(r.err, "velmor: I/O error: create ")) << r.err;
  // The success line may only appear once the stamp has been made.
  EXPECT_FALSE(contains(r.out, "All OLD mail is protected !")) << r.out;
}

TEST(CommandLineE2E, UnsetGivesTheStampTime) {
  Area a;
  writeBytes(a.msg("3.MSG"), Area::numberedMessage(3));
  writeBytes(a.msg("VELMOR.TIM"), "");
  // Two hours back, so a message that merely kept its own fresh time could not pass the comparison
  // below.
  ageFile(a.msg("VELMOR.TIM"), 7200);
  ProgramResult r = a.run({"UNSET", "3"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n\nprotect Message # 3\n")) << r.out;
  // An equal time is enough to protect the message: the scan works on what is newer than the
  // stamp, and the next run finds nothing to do.
  EXPECT_EQ(mtime(a.msg("VELMOR.TIM")), mtime(a.msg("3.MSG")));
  EXPECT_EQ(Area::numberedMessage(3), readBytes(a.msg("3.MSG")));
  ProgramResult next = a.run({});  // not newer than the stamp: passed over
  EXPECT_TRUE(contains(next.out, "\nNothing to do !\n")) << next.out;
}

TEST(CommandLineE2E, UnsetWithoutStampLeavesTheMessage) {
  Area a;
  writeBytes(a.msg("3.MSG"), Area::numberedMessage(3));
  // Set back by a minute so that giving the message the current time by mistake would change the
  // value compared below.
  ageFile(a.msg("3.MSG"), 60);
  FileTime before = mtime(a.msg("3.MSG"));
  ProgramResult r = a.run({"UNSET", "3"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n\nCan't find VELMOR.TIM: message # 3 left as it is\n"))
      << r.out;
  EXPECT_EQ(before, mtime(a.msg("3.MSG")));
  EXPECT_EQ(std::set<std::string>{"3.MSG"}, a.files());

  // A stamp that is a symlink is no stamp: its target's time is not given.
  writeBytes(a.dir / "elsewhere", "");
  ageFile(a.dir / "elsewhere", 99999);
  // The link leads to an existing file with a very old time. Following it would set the message
  // far back, which the last comparison would notice.
  ASSERT_EQ(0, symlink((a.dir / "elsewhere").c_str(), a.msg("VELMOR.TIM").c_str()));
  r = a.run({"UNSET", "3"});
  EXPECT_TRUE(r.out.ends_with("\n\nCan't find VELMOR.TIM: message # 3 left as it is\n"))
      << r.out;
  EXPECT_EQ(before, mtime(a.msg("3.MSG")));
}

TEST(CommandLineE2E, ProtectStampsTheArea) {
  Area a;
  writeBytes(a.msg("1.MSG"), Area::numberedMessage(1));
  // The stamp exists in lower case and with content. PROTECT must take this file, empty it and
  // renew its time, not make a VELMOR.TIM beside it.
  writeBytes(a.msg("velmor.tim"), "left over");
  ageFile(a.msg("velmor.tim"), 7200);
  ProgramResult r = a.run({"protect"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n\nAll OLD mail is protected !\n")) << r.out;
  EXPECT_EQ((std::set<std::string>{"1.MSG", "velmor.tim"}),
            a.files());  // no second stamp
  EXPECT_EQ("", readBytes(a.msg("velmor.tim")));
  // Greater or equal, because both files can be written within one tick of the file system's
  // clock; an equal time already counts as not newer.
  EXPECT_GE(mtime(a.msg("velmor.tim")), mtime(a.msg("1.MSG")));
  EXPECT_FALSE(exists(a.dir / "VELMOR.LOG"));
}

TEST(CommandLineE2E, ProtectThenARunHasNothingToDo) {
  Area a;
  writeBytes(a.msg("1.MSG"), Area::numberedMessage(1));
  ageFile(a.msg("1.MSG"), 60);
  ASSERT_EQ(0, a.run({"PROTECT"}).exitCode);
  struct stat st;
  ASSERT_EQ(0, stat(a.msg("VELMOR.TIM").c_str(), &st));
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With the
  // usual 022 the stamp is expected to have mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  // The mask 07777 takes in the set-id and sticky bits too, so the stamp must have none of them.
  EXPECT_EQ(0666 & ~mask,
            st.st_mode & 07777);  // a plain file, as any other program makes
  ProgramResult r = a.run({});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(contains(r.out, "\nNothing to do !\n")) << r.out;
  EXPECT_EQ(Area::numberedMessage(1), readBytes(a.msg("1.MSG")));
}

// The log that a command locks in a system directory of a long name is the log of its
// path in full: none at the path cut to 40 characters, beside the system directory,
// and none left behind.
TEST(CommandLineE2E, ProtectInALongSystemDirectoryLeavesNoLog) {
  Area a;
  std::string system = a.dir / "a-system-directory-named-past-forty";
  ASSERT_GT(system.size() + std::string("/VELMOR.LOG").size(), 40u);
  makeDirs(system);
  writeBytes(system + "/VELMOR.SYS", a.sys.bytes());
  // Started directly because the environment must name the long directory as the system directory.
  // The configuration written there is the area's own, so the netmail directory is still
  // a.netmail.
  ProgramResult r = runProgram(VELMOR_EXE, {"PROTECT"}, system, {{"VELMOR", system}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n\nAll OLD mail is protected !\n")) << r.out;
  EXPECT_TRUE(exists(a.msg("VELMOR.TIM")));
  std::set<std::string> names;
  // A log made at the cut path would lie directly in a.dir, beside the long directory, and would
  // appear among these names.
  for (const FoundFile& f : findFiles(a.dir.path(), "*")) names.insert(f.name);
  EXPECT_EQ((std::set<std::string>{"a-system-directory-named-past-forty", "netmail",
                                   "nodelist"}),
            names);
  EXPECT_FALSE(exists(system + "/VELMOR.LOG"));
}

TEST(CommandLineE2E, UnprotDeletesTheStampAndRunsOn) {
  Area a;
  a.oldMessages({1, 2});
  // In this mode FinishRun takes the branch that doesn't touch the stamp; without it, the run's
  // end would make VELMOR.TIM again and the next run would pass over the old mail.
  ProgramResult r = a.run({"unprot"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(contains(r.out, "\n\nNext run will scan ALL mail !\nworking as : "))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Using Velmor 4.24  for ")) << r.out;
  EXPECT_FALSE(exists(a.msg("VELMOR.TIM")));  // not created again at the end
  // Unlike SET or PROTECT, UNPROT goes on into a normal run, so a log is left behind.
  EXPECT_TRUE(exists(a.dir / "VELMOR.LOG"));

  Area none;  // no stamp to delete: the run goes on all the same
  r = none.run({"UNPROT"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(contains(r.out, "Next run will scan ALL mail !")) << r.out;
}

TEST(CommandLineE2E, TheLastNetmailSwitchCounts) {
  Area a;
  std::string first = a.dir / "first", second = a.dir / "second";
  makeDirs(first);
  makeDirs(second);
  std::string msg = MsgFileBuilder().subject("five").trackFlags(0x0001).file("x\r");
  writeBytes(first + "/5.MSG", msg);
  writeBytes(second + "/5.MSG", msg);
  // The switches stand after the command's own words and differ in case. The copy in the first
  // directory must keep its marks, and only the second one is cleared.
  ProgramResult r = a.run({"SET", "5", "-m" + first, "-M" + second});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(r.out.ends_with("unprotect message # 5\n")) << r.out;
  EXPECT_EQ(msg, readBytes(first + "/5.MSG"));
  EXPECT_EQ(0, readBytes(second + "/5.MSG")[142]);
}

// A -m path over 40 characters is cut, with a warning naming both paths. Where the
// cut path is another directory the run stops as for a netmail directory it can't
// enter, and neither directory is touched; where it is the same one (slashes at the
// end), the run goes on.
TEST(CommandLineE2E, ACutNetmailPathNeverNamesAnotherDirectory) {
  Area a;
  std::string given = a.dir / "netmail-of-a-long-name-past-forty";
  ASSERT_GT(given.size(), 40u);
  std::string cut = given.substr(0, 40);
  // The cut directory is made too and holds the same messages, so working there by mistake would
  // succeed and be seen: RENUM would move its 3.MSG to 2.MSG, and SET would change 3.MSG.
  for (const std::string& d : {given, cut}) {
    makeDirs(d);
    writeBytes(d + "/1.MSG", Area::numberedMessage(1));
    writeBytes(d + "/3.MSG", Area::numberedMessage(3));
  }
  // The same path is given once to a normal run and once to a command that ends early, since both
  // must stop before they touch a message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-m" + given, "RENUM"},
        std::vector<std::string>{"SET", "3", "-m" + given}}) {
    SCOPED_TRACE(args[0]);
    ProgramResult r = a.run(args);
    EXPECT_EQ(14, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(
        contains(r.out, std::string("WARNING: -m directory cut to 40 characters: ")
                            .append(given)
                            .append(" -> ")
                            .append(cut)
                            .append("\n")))
        << r.out;
    EXPECT_TRUE(contains(r.err, std::string("velmor: error 14: the netmail directory ")
                                    .append(given)
                                    .append(" is ")
                                    .append(std::to_string(given.size()))
                                    .append(" characters long; cut to 40 it would name "
                                            "another directory, ")
                                    .append(cut)
                                    .append("\n")))
        << r.err;
    for (const std::string& d : {given, cut}) {
      EXPECT_EQ(Area::numberedMessage(3), readBytes(d + "/3.MSG")) << d;
      EXPECT_FALSE(exists(d + "/2.MSG")) << d;
    }
  }
  EXPECT_TRUE(exists(a.dir / "VELMOR.ERR"));  // the run's stop goes through the exit

  Area same;
  same.oldMessages({1, 3});
  // Slashes fill the path up to 45 characters, so the cut to 40 removes slashes only. That needs a
  // netmail path of at most 40 characters; above 45 the unsigned subtraction would wrap.
  std::string slashes = same.netmail + std::string(45 - same.netmail.size(), '/');
  ProgramResult r = same.run({"-m" + slashes, "RENUM"});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "WARNING: -m directory cut to 40 characters: ")) << r.out;
  // Message 3 has moved to 2, which shows that the run really worked in this directory after the
  // warning.
  EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG", "VELMOR.TIM"}), same.files());
}

// "NORMP " appears when remapping is off, so it tells the value after the switch. -r inverts what
// is configured and doesn't simply turn it off: 1 becomes 0 and shows the word, 0 becomes 1 and
// hides it.
TEST(CommandLineE2E, RemapSwitchTogglesOnce) {
  struct Case {
    uint8_t configured;
    std::vector<std::string> args;
    bool normp;
  } cases[] = {
      {1, {}, false},
      {1, {"-r"}, true},
      {1, {"-r", "-R"}, true},  // given twice, toggled once
      {0, {"-r"}, false},
  };
  for (const Case& c : cases) {
    Area a;
    a.sys.set(SysByte::pointRemapping, c.configured);
    ProgramResult r = a.run(c.args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(c.normp, contains(r.out, "NORMP ")) << r.out;
  }
}

TEST(CommandLineE2E, GermanSwitchClearsTheLanguageMarker) {
  Area a;
  // The first run shows that the configuration has a marker that is not 0, so the word in the
  // second run comes from the switch.
  EXPECT_FALSE(contains(a.run({}).out, "GER "));
  EXPECT_TRUE(contains(a.run({"-g"}).out, "GER "));  // the language marker is cleared
}

struct RenumCase {
  const char* name;
  std::vector<int> messages;
  std::vector<std::pair<int, int>> after;  // number now, number before
  int32_t lastReadAfter;                   // LASTREAD starts at 20
  const char* report;
};

// The number in LASTREAD, 20, lies above every message here, and falls by as much as the highest
// message moves: 3 to 2 gives 19, 5 to 3 gives 18. An area in order leaves it at 20.
const RenumCase kRenumCases[] = {
    {"in order",
     {1, 2, 3},
     {{1, 1}, {2, 2}, {3, 3}},
     20,
     "\n        all messages in order "},
    {"first missing",
     {2, 3},
     {{1, 2}, {2, 3}},
     19,
     "\n          2 ->   1\n          3 ->   2"},
    {"two holes", {1, 2, 5}, {{1, 1}, {2, 2}, {3, 5}}, 18, "\n          5 ->   3"},
};

TEST(CommandLineE2E, RenumClosesTheHoles) {
  for (const RenumCase& c : kRenumCases) {
    SCOPED_TRACE(c.name);
    Area a;
    for (int n : c.messages) {
      writeBytes(a.msg(std::to_string(n) + ".MSG"), Area::numberedMessage(n));
      // Ten minutes old against a stamp of five, so the scan has nothing to do and any change to
      // the messages comes from RENUM.
      ageFile(a.msg(std::to_string(n) + ".MSG"), 600);
    }
    writeBytes(a.msg("VELMOR.TIM"), "");
    ageFile(a.msg("VELMOR.TIM"), 300);
    // The text after the number stands for whatever else the file holds: only the first four bytes
    // may change.
    writeBytes(a.msg("LASTREAD"), lastReadBytes(20) + "reader's own bytes");
    makeDirs(a.dir / "db");
    ProgramResult r = a.run({"RENUM"}, {{"DBRIDGE", a.dir / "db"}});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(
        contains(r.out, std::string("\nNothing to do !\n\nRenum: ") + c.report + "\n"))
        << r.out;
    std::set<std::string> names = {"LASTREAD", "VELMOR.TIM"};
    for (const auto& [now, was] : c.after) {
      std::string name = std::to_string(now) + ".MSG";
      names.insert(name);
      // The content is that of the old number, which proves that the message was renamed and not
      // written anew or mixed up with another.
      EXPECT_EQ(Area::numberedMessage(was), readBytes(a.msg(name))) << name;
    }
    EXPECT_EQ(names, a.files());
    EXPECT_EQ(lastReadBytes(c.lastReadAfter) + "reader's own bytes",
              readBytes(a.msg("LASTREAD")));
    // The semaphore is tied to the renames: an area already in order must not make the mailer scan
    // again.
    bool moved = c.lastReadAfter != 20;
    EXPECT_EQ(moved, exists(a.dir / "db/DBRIDGE.RSN"));
  }
}

// The mailer's semaphore can't be made (FD names no directory): the run stops with the
// I/O fault after the renames, and LASTREAD was lowered with them, so the next RENUM,
// which finds the area in order, leaves it right.
TEST(CommandLineE2E, RenumLowersLastReadBeforeTheMailerIsTold) {
  Area a;
  a.oldMessages({1, 3, 5});
  // LASTREAD names the highest message, 5, which becomes 3, so the number has to follow it to 3.
  writeBytes(a.msg("LASTREAD"), lastReadBytes(5));
  std::map<std::string, std::string> env = {{"FD", "/nonexistent"}};
  ProgramResult r = a.run({"RENUM"}, env);
  EXPECT_NE(0, r.exitCode) << r.out;
  EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG", "3.MSG", "LASTREAD", "VELMOR.TIM"}),
            a.files());
  EXPECT_EQ(lastReadBytes(3), readBytes(a.msg("LASTREAD")));
  // FD still names no directory, but this run renames nothing and so gets to its report. LASTREAD
  // must not be lowered a second time.
  r = a.run({"RENUM"}, env);
  EXPECT_TRUE(contains(r.out, "all messages in order ")) << r.out;
  EXPECT_EQ(lastReadBytes(3), readBytes(a.msg("LASTREAD")));
}

TEST(CommandLineE2E, RenumIsQuietWithQInEitherOrder) {
  // The switch and the command are tried in both orders and in both cases, since neither may hide
  // the other.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"RENUM", "-q"},
                                               std::vector<std::string>{"-Q", "renum"}}) {
    Area a;
    a.oldMessages({2, 3});
    ProgramResult r = a.run(args);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_FALSE(contains(r.out, "working as")) << r.out;
    EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG", "VELMOR.TIM"}), a.files());
  }
}

// UNPROT keeps the stamp away at the end while RENUM still closes the hole, so the final set holds
// the two messages and no VELMOR.TIM.
TEST(CommandLineE2E, UnprotWithRenumRenumbersWithoutAStamp) {
  Area a;
  a.oldMessages({1, 3});
  ProgramResult r = a.run({"UNPROT", "RENUM"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(contains(r.out, "          3 ->   2")) << r.out;
  EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG"}), a.files());
  EXPECT_EQ(Area::numberedMessage(3), readBytes(a.msg("2.MSG")));
}

TEST(CommandLineE2E, RescanSemaphoreByTheMailerVariables) {
  struct Case {
    const char* name;
    bool fd, dbridge;
    const char* vlmropt;
    bool fdFile, dbFile;
  } cases[] = {
      {"both set", true, true, "", true, false},
      {"only DBRIDGE", false, true, "", false, true},
      {"neither", false, false, "", false, false},
      {"FRODO without FD", false, false, "FRODO", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Area a;
    // The hole between 1 and 4 makes RENUM move a message; without a move no semaphore would be
    // due in any case.
    a.oldMessages({1, 4});
    makeDirs(a.dir / "fd");
    makeDirs(a.dir / "db");
    std::map<std::string, std::string> env;
    // A variable is entered only when the case asks for it, because a variable set to an empty
    // text is not the same as one that is not set.
    if (c.fd) env["FD"] = a.dir / "fd";
    if (c.dbridge) env["DBRIDGE"] = a.dir / "db";
    if (*c.vlmropt) env["VLMROPT"] = c.vlmropt;
    ProgramResult r = a.run({"RENUM"}, env);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG", "VELMOR.TIM"}), a.files())
        << r.out;
    // Counting the files as well catches a semaphore made under another name, which the check for
    // the expected name would miss.
    EXPECT_EQ(c.fdFile ? 1u : 0u, findFiles(a.dir / "fd", "*").size());
    EXPECT_EQ(c.fdFile, exists(a.dir / "fd/FDRESCAN.NOW"));
    EXPECT_EQ(c.dbFile ? 1u : 0u, findFiles(a.dir / "db", "*").size());
    EXPECT_EQ(c.dbFile, exists(a.dir / "db/DBRIDGE.RSN"));
  }
}

TEST(CommandLineE2E, NoRenumDuringAFrontDoorSession) {
  Area a;
  a.oldMessages({1, 4});
  makeDirs(a.dir / "fd");
  // The file is empty: that it exists is enough to mark a session.
  writeBytes(a.dir / "fd/FDINSESS.002", "");
  ProgramResult r = a.run({"RENUM"}, {{"FD", a.dir / "fd"}});
  // The refused RENUM is no error: the run ends with 0, renews the stamp and leaves both messages
  // under their numbers. With nothing moved, the mailer gets no semaphore either.
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(
      contains(r.out, "Nothing to do !\n\nCan't RENUM! Mailsession in progress\a\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "Renum:"));
  EXPECT_EQ((std::set<std::string>{"1.MSG", "4.MSG", "VELMOR.TIM"}), a.files());
  EXPECT_FALSE(exists(a.dir / "fd/FDRESCAN.NOW"));
}

TEST(CommandLineE2E, DebugRunsWithoutATerminal) {
  Area a;
  // Without the active mark the entry would be left out of the Aka lines. The domain is given
  // without "@", since PrepareConfig adds it.
  a.sys.akaCount(1).aka(
      0, {.zone = 2, .net = 2448, .node = 401, .domain = "fidonet", .active = 1});
  // No stamp is written, so both messages are work for this run and each has to be reached without
  // a key being pressed.
  writeBytes(a.msg("1.MSG"), Area::numberedMessage(1));
  writeBytes(a.msg("2.MSG"), Area::numberedMessage(2));
  ProgramResult r = a.run({"debug"});  // standard input is empty: end of input is Enter
  EXPECT_EQ(0, r.exitCode) << r.err;
  // Five blanks: two from the label "Aka  " and three that pad the zone to four columns. The
  // second line end closes the list.
  EXPECT_TRUE(contains(r.out, "Aka     2:2448/401@fidonet\n\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Msg #    1\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Msg #    2\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Press Enter..")) << r.out;
}

}  // namespace
