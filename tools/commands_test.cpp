// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg as a sysop uses it: compile, dump, msgs, and what happens on bad input.
#include "tools/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "msgstore/header.h"
#include "tests/testutil/testutil.h"

namespace {

// Runs the setup tool's commands on small files made for each test and compares exit codes,
// messages and written bytes. Most tests call RunVelmorcfg inside the test process through the
// velmorcfg helper, which gathers the code and both output streams in a Result. Two tests start a
// separate program instead: the built executable, and the shell script that writes the demo mail.
// Because the helper stays in this process, tests that change the environment or the current
// directory have to undo it. Header records are put together by hand, so a mistake in the message
// store's encoder can't hide itself.
struct Result {
  int code;
  std::string out, err;
};

// getcwd returns null on failure, for example when the path doesn't fit the buffer; the root then
// serves as a directory that a later chdir can still enter.
std::string currentDirForTest() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "/";
}

Result velmorcfg(const std::vector<std::string>& args) {
  Result r;
  r.code = RunVelmorcfg(args, &r.out, &r.err);
  return r;
}

TEST(Velmorcfg, CompileDumpCompileGivesTheSameRecord) {
  TempDir d;
  Result init = velmorcfg({"init"});
  ASSERT_EQ(0, init.code);
  writeBytes(d / "velmor.cfg", init.out);
  Result c1 = velmorcfg({"compile", d / "velmor.cfg", d / "VELMOR.SYS"});
  ASSERT_EQ(0, c1.code) << c1.err;
  // The slash binds tighter than the plus, so each path is joined before it is added to the text
  // around it.
  EXPECT_EQ("velmorcfg: wrote " + d / "VELMOR.SYS" + " (3636 bytes)\n", c1.out);
  const std::string first = readBytes(d / "VELMOR.SYS");
  // The size is checked before the round trip, since two records that are equally short would
  // still compare equal at the end.
  ASSERT_EQ(3636u, first.size());

  Result dump = velmorcfg({"dump", d / "VELMOR.SYS"});
  ASSERT_EQ(0, dump.code) << dump.err;
  // Empty error output shows that a freshly compiled record holds nothing that the text can't
  // express; otherwise dump would print a note there.
  EXPECT_EQ("", dump.err);
  writeBytes(d / "dumped.cfg", dump.out);
  ASSERT_EQ(0, velmorcfg({"compile", d / "dumped.cfg", d / "AGAIN.SYS"}).code);
  EXPECT_EQ(first, readBytes(d / "AGAIN.SYS"));
}

TEST(Velmorcfg, BadInputWritesNoRecord) {
  TempDir d;
  // A missing text.
  Result r = velmorcfg({"compile", d / "missing.cfg", d / "VELMOR.SYS"});
  EXPECT_EQ(1, r.code);
  // The message comes in two lines: first the reason, then the consequence for the output file.
  EXPECT_EQ("velmorcfg: cannot read " + d / "missing.cfg" +
                ": No such file or directory\nvelmorcfg: " + d / "VELMOR.SYS" +
                " not written\n",
            r.err);
  EXPECT_FALSE(exists(d / "VELMOR.SYS"));

  // Errors in the text: all of them reported with file and line; an older record stays.
  writeBytes(d / "VELMOR.SYS", "old");
  writeBytes(d / "bad.cfg", "SysopName Ann\nAddress 2:240\nColour 7\n");
  r = velmorcfg({"compile", d / "bad.cfg", d / "VELMOR.SYS"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(d / "bad.cfg" +
                ":2: Address: \"2:240\" is not an address zone:net/node.point\n" +
                d / "bad.cfg" + ":3: unknown keyword \"Colour\"\n" +
                "velmorcfg: 2 errors; " + d / "VELMOR.SYS" + " not written\n",
            r.err);
  EXPECT_EQ("", r.out);
  // The three old bytes prove that the output isn't opened for writing before the text has been
  // accepted.
  EXPECT_EQ("old", readBytes(d / "VELMOR.SYS"));

  // A record that can't be written: the reason, exit 1.
  writeBytes(d / "good.cfg", "SysopName Ann\n");
  r = velmorcfg({"compile", d / "good.cfg", d / "no-such-dir/VELMOR.SYS"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("velmorcfg: cannot write " + d / "no-such-dir/VELMOR.SYS" +
                ": the directory " + d / "no-such-dir" + " does not exist\n",
            r.err);

  // A directory given as the input must fail with the system's own reason. Position 0 in the check
  // below means that the message opens the error output.
  r = velmorcfg({"compile", d.path(), d / "VELMOR.SYS"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(0u, r.err.find("velmorcfg: cannot read " + d.path() + ": Is a directory\n"))
      << r.err;

  r = velmorcfg({"dump", d / "NONE.SYS"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("velmorcfg: cannot read " + d / "NONE.SYS" + ": No such file or directory\n",
            r.err);
  EXPECT_EQ("", r.out);
}

TEST(Velmorcfg, UsageErrorsGiveTwo) {
  // The first element spells out its type because the bare braces after it have none to deduce.
  // The cases are no command, an unknown one, compile and msgs without their argument, and init
  // with one too many.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"frobnicate"},
                                               {"compile"},
                                               {"msgs"},
                                               {"init", "x"}}) {
    Result r = velmorcfg(args);
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("Usage: velmorcfg init")) << r.err;
  }
  EXPECT_EQ(0, velmorcfg({"--help"}).code);
}

TEST(Velmorcfg, DumpReadsAShortRecordAsVelmorDoes) {
  TempDir d;
  SysBuilder sys;
  // The listed node lies past the first 1000 bytes: cut off.
  sys.sysopName("Ann").u16(SysLayout::kOwnZone, 2).set(SysByte::transitClearCrash);
  // ListedNode entries start at offset 2862, so a cut at 1000 loses this one, while the name at 4,
  // the address at 420 and the switch at 756 survive. The 2636 lost bytes read as zero.
  sys.extraNodeCount(1).extraNode(0, {.zone = 9});
  writeBytes(d / "VELMOR.SYS", sys.bytes().substr(0, 1000));
  Result r = velmorcfg({"dump", d / "VELMOR.SYS"});
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("velmorcfg: note: " + d / "VELMOR.SYS" +
                " holds 1000 bytes, the record 3636; the rest reads as zero\n",
            r.err);
  // The leading newline ties the keyword to the start of a line, and the blank after the value
  // keeps a longer name from matching.
  EXPECT_NE(std::string::npos, r.out.find("\nSysopName              Ann "));
  EXPECT_NE(std::string::npos, r.out.find("\nTransitClearCrash      yes "));
  EXPECT_NE(std::string::npos, r.out.find("\nAddress                2:0/0.0 "));
  EXPECT_EQ(std::string::npos, r.out.find("\nListedNode "));

  // Bytes the text can't carry are named, not dropped in silence.
  // A reserved byte, a switch of 255, 12 aliases.
  sys.u8(0, 0x55).set(SysByte::transitClearCrash, 0xFF).aliasCount(12);
  writeBytes(d / "VELMOR.SYS", sys.bytes());
  r = velmorcfg({"dump", d / "VELMOR.SYS"});
  EXPECT_EQ(0, r.code);
  // The offsets follow the three changes: 0 is the reserved byte, 756 the switch holding 255, and
  // 866 the alias count of 12, more than the 10 allowed. Such notes leave the exit code at 0.
  EXPECT_EQ(
      "velmorcfg: note: 3 bytes that velmor does not read (or reads as the text "
      "says) are not kept, at offsets 0, 756, 866\n",
      r.err);
}

TEST(Velmorcfg, DefaultRecordIsInTheVelmorDirectory) {
  TempDir d;
  writeBytes(d / "v.cfg", "SysopName Ann\n");
  setenv("VELMOR", d.path().c_str(), 1);
  Result r = velmorcfg({"compile", d / "v.cfg"});
  // The variable belongs to the whole process, so it is removed straight after the call and before
  // any check.
  unsetenv("VELMOR");
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ(3636u, readBytes(d / "VELMOR.SYS").size());
}

// A header record built here, independent of the message store's encoder.
std::string header(const std::string& from, const std::string& to,
                   const std::string& subj, uint16_t origNet, uint16_t origNode,
                   uint16_t destNet, uint16_t destNode, uint16_t attr, uint16_t marks) {
  // The zero fill ends each shorter text with a NUL and leaves the fields not set below at zero.
  std::string h(190, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, to.size(), to);
  h.replace(72, subj.size(), subj);
  h.replace(144, 19, "05 Jan 91  13:38:55");
  // Words are stored low byte first: 0x0102 becomes 02 01.
  auto put = [&](int off, uint16_t v) {
    h[size_t(off)] = char(v & 0xFF);
    h[size_t(off) + 1] = char(v >> 8);
  };
  // The marks word shares the last two bytes of the subject field, 72 to 143, so it must be
  // written after the subject.
  put(142, marks);
  put(166, destNode);
  // Node and net come in opposite order: the destination node precedes the origin node, but the
  // origin net precedes the destination net.
  put(168, origNode);
  put(172, origNet);
  put(174, destNet);
  put(186, attr);
  return h;
}

// A subject of 71 characters runs into the marks word; velmor reads that message as
// unmarked, and the listing says so.
TEST(Velmorcfg, MsgsShowsAFullSubjectAsUnmarked) {
  TempDir d;
  // The 71st character lands at offset 142, the low byte of the marks word. Since '!' is 0x21, the
  // marks value 0x0021 puts the same byte there and the subject stays whole.
  std::string subject = std::string(70, 'A') + "!";
  writeBytes(d / "7.msg", header("Ann", "Bob", subject, 1, 2, 3, 4, 0x0001, 0x0021) +
                              "x\r" + std::string(1, '\0'));
  Result r = velmorcfg({"msgs", d.path()});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("  Subject: " + subject + "\n")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("  Marks:   - (the subject fills its field: its last bytes are "
                       "text, not marks)\n"))
      << r.out;
}

TEST(Velmorcfg, MsgsListsAnAreaInNumberOrder) {
  TempDir d;
  // The literal is split before FMPT because F is a hex digit and would join the escape \x01.
  // Kludge lines, text and the closing NUL make 44 bytes, which with the header gives the 234
  // expected below.
  writeBytes(d / "10.msg", header("Ann", "Bob", "Hello", 240, 5, 250, 7, 0x0102, 0x0021) +
                               "\x01INTL 2:250/7 2:240/5\r\x01TOPT 3\r\x01"
                               "FMPT 1\rText\r" +
                               std::string(1, '\0'));
  writeBytes(d / "9.MSG",
             header("J\x81rgen", "All", "No INTL", 1, 2, 3, 4, 0x8400, 0x0100));
  writeBytes(d / "2.MSG", "short");
  writeBytes(d / "LASTREAD", "\1\0");
  writeBytes(d / "note.msg", "not a message number");
  // Ages are set after writing, since a write renews the file time. Both aged messages are older
  // than VELMOR.TIM; 10.msg keeps its fresh time and is the one listed as new.
  ageFile(d / "2.MSG", 100);
  ageFile(d / "9.MSG", 100);
  writeBytes(d / "VELMOR.TIM", "");
  ageFile(d / "VELMOR.TIM", 50);

  Result r = velmorcfg({"msgs", d.path()});
  ASSERT_EQ(0, r.code) << r.err;
  std::string out = r.out;
  // The file times are not the test's to fix.
  out = std::regex_replace(out, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"),
                           "YYYY-MM-DD hh:mm:ss");
  // Number order puts 9 before 10, where text order would not. INTL names the destination first,
  // and FMPT and TOPT add the points: 2:240/5.1 writes to 2:250/7.3. Without INTL no zone is
  // shown. Attribute bits without a name appear in hex, as 0x0400 does out of 0x8400.
  EXPECT_EQ(d.path() +
                ": 3 messages, VELMOR.TIM YYYY-MM-DD hh:mm:ss\n"
                "\n"
                "2.MSG  5 bytes: too short for a message header\n"
                "\n"
                "9.MSG  190 bytes  YYYY-MM-DD hh:mm:ss\n"
                "  Date:    05 Jan 91  13:38:55\n"
                "  From:    J\xC3\xBCrgen, 1/2.0\n"
                "  To:      All, 3/4.0\n"
                "  Subject: No INTL\n"
                "  Attr:    0x0400 FileUpdateReq\n"
                "  Marks:   0x0100\n"
                "\n"
                "10.msg  234 bytes  YYYY-MM-DD hh:mm:ss  new\n"
                "  Date:    05 Jan 91  13:38:55\n"
                "  From:    Ann, 2:240/5.1\n"
                "  To:      Bob, 2:250/7.3\n"
                "  Subject: Hello\n"
                "  Attr:    Crash Local\n"
                "  Marks:   Handled BadOrigDone\n",
            out);

  r = velmorcfg({"msgs", d / "nowhere"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("cannot read the directory " + d / "nowhere"));
}

// The real tosser's highwater mark is named as such, with its number, never as new
// mail.
TEST(Velmorcfg, MsgsNamesTheHighwaterMark) {
  TempDir d;
  writeBytes(d / "1.MSG", readBytes(VELMOR_REALDATA_DIR "/msg/crashmail/1.MSG"));
  Result r = velmorcfg({"msgs", d.path()});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find(" the tosser's highwater mark: 23 (never worked on as mail)\n"))
      << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("  new")) << r.out;
}

// The demo's messages are written by a script from readable text; they must be exact
// stored messages.
TEST(DemoNetmail, TheScriptWritesExactStoredMessages) {
  TempDir d;
  // The script and its input travel as $0 and $1 instead of being pasted into the command, so
  // blanks in the source path do no harm. The dot is the temporary directory.
  ProgramResult r =
      runProgram("/bin/sh",
                 {"-c", "\"$0\" \"$1\" .", VELMOR_SOURCE_DIR "/demo/make-netmail.sh",
                  VELMOR_SOURCE_DIR "/demo/netmail.txt"},
                 d.path());
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::string first =
      header("Tom Traveller", "Tina Target", "Transit mail: cleaned and tracked", 200, 3,
             300, 4, 0x0022, 0);
  // The new date is also 19 characters long, so the offsets behind it don't move.
  first.replace(144, 19, "21 Dec 26  08:12:40");
  first +=
      "\x01INTL 77:300/4 77:200/3\r\x01MSGID: 77:200/3 6a1c0001\rHello Tina,\r\r"
      "this message only passes through Dora's node on its way to you.\r"
      "Velmor takes the Crash bit off, makes it Private and adds a Via line.\r\rTom\r";
  // The NUL is added as a single character, because appending a literal stops at its first NUL.
  first += '\0';
  EXPECT_EQ(first, readBytes(d / "1.MSG"));
  for (int n = 2; n <= 8; ++n) EXPECT_TRUE(exists(d / (std::to_string(n) + ".MSG"))) << n;
  // The header takes 190 bytes and an INTL line such as the one above 24, so the TOPT line is
  // expected right behind both.
  EXPECT_EQ(std::string("\x01TOPT 1\r"), readBytes(d / "7.MSG").substr(190 + 24, 8));
}

TEST(Velmorcfg, TheProgramReportsThroughItsExitCode) {
  TempDir d;
  ProgramResult r = runProgram(VELMORCFG_EXE, {"compile", "missing.cfg"}, d.path());
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("cannot read missing.cfg")) << r.err;
  // No output is named, so this looks where the record would go by default when VELMOR isn't set.
  EXPECT_FALSE(exists(d / "VELMOR.SYS"));
  r = runProgram(VELMORCFG_EXE, {"init"}, d.path());
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(0u, r.out.find("# Velmor configuration"));
}

// The record never replaces the text it is compiled from, however the name is spelled.
TEST(Velmorcfg, CompileRefusesToWriteOverItsOwnText) {
  TempDir d;
  Result init = velmorcfg({"init"});
  ASSERT_EQ(0, init.code);
  writeBytes(d / "same.cfg", init.out);
  std::string here = currentDirForTest();
  ASSERT_EQ(0, chdir(d.path().c_str()));
  // The same file is named by full path, by bare name, in other letter case and through a symbolic
  // link; comparing the two strings would catch only the second.
  for (const std::string& output : {d / "same.cfg", std::string("same.cfg"),
                                    std::string("./SAME.CFG"), d / "link.sys"}) {
    if (output == d / "link.sys") {
      ASSERT_EQ(0, symlink("same.cfg", output.c_str()));
    }
    Result r = velmorcfg({"compile", "same.cfg", output});
    EXPECT_EQ(2, r.code) << output;
    EXPECT_NE(std::string::npos, r.err.find("would replace the configuration text"))
        << r.err;
    EXPECT_EQ(init.out, readBytes(d / "same.cfg")) << output;
  }
  // The old directory is restored because the current directory is shared by the tests that run
  // later in this process.
  ASSERT_EQ(0, chdir(here.c_str()));
}

}  // namespace
