// SPDX-License-Identifier: GPL-2.0-or-later
// How velmor tells a script and a sysop why it stopped: the exit code, one line on
// standard error naming the cause in host terms, a "!" line in the log while it is
// open, VELMOR.ERR; and the words --help, -h and --version, and unknown words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/environment.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/testutil.h"

namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A system whose index is in place, so a run gets to the netmail scan at once.
struct System : SystemDir {
  // Kept apart from the system directory itself, because the tests look for VELMOR.ERR here while
  // VELMOR.LOG is read from dir.
  std::string start = dir / "start";  // the directory the run starts in
  // The index is put in place before a test changes anything, so a case that needs a run without
  // one has to remove or overwrite nodelist/VELMOR.IDX itself.
  System() : SystemDir("Sysop Name") {
    makeDirs(start);
    addNodelistIndex(sys, dir.path());
  }
  ProgramResult run(const std::vector<std::string>& args = {},
                    std::map<std::string, std::string> env = {}) {
    return runIn(start, args, std::move(env));
  }
  // The log's lines that carry the marker "!", times masked.
  std::string causeLines() const {
    std::string out;
    // A run may stop before it has made a log; that counts as an empty log and gives an empty
    // result, not a failure to read.
    std::string log = maskLogTimes(
        exists(dir / "VELMOR.LOG") ? readBytes(dir / "VELMOR.LOG") : std::string());
    // The line break before the marker is part of the search, so a "!" inside a line is not taken
    // for a cause line. The break is skipped when the line is cut out.
    for (size_t at = 0; (at = log.find("\r\n! ", at)) != std::string::npos;) {
      size_t end = log.find("\r\n", at + 2);
      out += log.substr(at + 2, end - at - 2) + "\n";
      // The search goes on at the break that ends this line, not after it, since the same break
      // may introduce the next cause line. In "\r\n! a\r\n! b\r\n" the first hit is at 0 and its
      // end at 5, and the second hit is at that same 5. If the last line has no break, end is
      // npos, the rest of the text is taken and the next search finds nothing.
      at = end;
    }
    return out;
  }
};

TEST(ErrorsE2E, NoConfigurationIsSixteenAndSaysWhereItLooked) {
  TempDir dir;
  ProgramResult r = runProgram(VELMOR_EXE, {}, dir.path(), {{"VELMOR", dir.path()}});
  EXPECT_EQ(16, r.exitCode);
  EXPECT_TRUE(contains(r.out, "Bad or missing VELMOR.SYS \n")) << r.out;
  // "/" binds tighter than "+", so dir / "VELMOR.SYS" is joined to a path first and the texts are
  // added around it. The comparison is with the whole of standard error, so a second line would
  // fail it too.
  EXPECT_EQ("velmor: can't read " + dir / "VELMOR.SYS" +
                ": No such file or directory; the system directory is named by VELMOR=" +
                dir.path() + "\n",
            r.err);
  // The stop comes before a log is made, so standard output and standard error are the only places
  // that tell the cause.
  EXPECT_FALSE(exists(dir / "VELMOR.LOG"));

  // Without VELMOR the record is looked for beside the program, or where the build
  // said (never where a real record lies: that run would work on a real system).
  std::string programDir(builtInProgramDir());
  // An empty built-in directory means the build named none. The directory is then the program's
  // path up to its last slash: "/b/velmor" gives "/b".
  if (programDir.empty())
    programDir = std::string(VELMOR_EXE).substr(0, std::string(VELMOR_EXE).rfind('/'));
  if (!exists(programDir + "/VELMOR.SYS")) {
    r = runProgram(VELMOR_EXE, {}, dir.path());
    EXPECT_EQ(16, r.exitCode);
    EXPECT_TRUE(contains(r.err, "velmor: can't read " + programDir + "/VELMOR.SYS: "))
        << r.err;
    EXPECT_TRUE(contains(r.err, "VELMOR is not set")) << r.err;
  }

  // A record that can't be read (root reads anything, so a directory stands in).
  makeDirs(dir / "VELMOR.SYS");
  // "?" asks for help as a command of a normal run, so it needs the configuration and stops with
  // 16 before the help is shown. The switches --help and -h don't; HelpAndVersionBeforeAnyRun
  // covers them.
  r = runProgram(VELMOR_EXE, {"?"}, dir.path(), {{"VELMOR", dir.path()}});
  EXPECT_EQ(16, r.exitCode);
  EXPECT_TRUE(contains(r.err, "/VELMOR.SYS: Is a directory;")) << r.err;
  EXPECT_FALSE(contains(r.out, "Help on commandline switches:"));
}

// One way to make a run stop, with everything the run must then show. EveryFatalStopSaysItsCause
// gives each row a new System, so a row need not undo what it changes.
struct StopCase {
  const char* name;
  // Called on a complete system just before the run; it may change the configuration in sys or the
  // files on disk.
  std::function<void(System&)> setUp;
  std::map<std::string, std::string> env;
  // Also decides whether VELMOR.ERR is expected: the test wants it for 12 to 19 and wants it
  // absent for other codes, here 9 and 20.
  int exitCode;
  std::string console;  // a console line that stays as it was
  std::string err;      // the line on standard error; "@" stands for the system directory
  bool logged;          // the same cause as a "!" line in the log
};

// Fills in the system directory, which is known only once the System exists: with /tmp/x, "@/nl"
// becomes "/tmp/x/nl". Each pass searches from the start again, so the loop ends only because the
// directory's own path holds no "@".
std::string at(const std::string& text, const System& s) {
  std::string out = text;
  for (size_t p; (p = out.find('@')) != std::string::npos;)
    out.replace(p, 1, s.dir.path());
  return out;
}

// The netmail directory is entered first when its next free number is counted (13),
// then for the scan (14).
const StopCase kStopCases[] = {
    {"no netmail directory configured",
     [](System& s) { s.sys.netmailDir(""); },
     {},
     14,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 14: no netmail directory is configured\n",
     true},
    {"netmail directory missing",
     [](System& s) { s.sys.netmailDir(s.dir / "nowhere"); },
     {},
     13,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 13: can't enter the directory @/nowhere: No such file or "
     "directory\n",
     true},
    {"netmail on a drive without its variable",
     [](System& s) { s.sys.netmailDir("C:\\FD\\NETMAIL"); },
     {},
     13,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 13: can't enter the directory C:\\FD\\NETMAIL: "
     "VELMOR_DRIVE_C is not set, so drive C: names no directory\n",
     true},
    {"netmail on a drive that lacks the directory",
     [](System& s) { s.sys.netmailDir("C:\\FD\\NETMAIL"); },
     {{"VELMOR_DRIVE_C", "/nonexistent-drive-c"}},
     13,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 13: can't enter the directory C:\\FD\\NETMAIL (host path "
     "/nonexistent-drive-c/FD/NETMAIL): No such file or directory\n",
     true},
    {"nodelist directory on a drive without its variable",
     [](System& s) { s.sys.nodelistDir("C:\\FIDO\\NODELIST"); },
     {},
     19,
     "Can't change to C:\\FIDO\\NODELIST! Run RURUDEZ !\n",
     "velmor: error 19: can't enter the nodelist directory C:\\FIDO\\NODELIST: "
     "VELMOR_DRIVE_C is not set, so drive C: names no directory\n",
     true},
    {"nodelist directory missing",
     [](System& s) { s.sys.nodelistDir(s.dir / "nl"); },
     {},
     19,
     "Can't change to @/nl! Run RURUDEZ !\n",
     "velmor: error 19: can't enter the nodelist directory @/nl: No such file or "
     "directory\n",
     true},
    {"a fixed nodelist name that is not there",
     [](System& s) {
       // With the index of the constructor still there the run would have one to use; the expected
       // message ends with there being none.
       std::remove((s.dir / "nodelist/VELMOR.IDX").c_str());
       s.sys.nodelistCount(1).nodelist(0, {"NODELIST.123"});
     },
     {},
     19,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 19: the nodelist file was not found: looked for "
     "@/nodelist/NODELIST.123, so there is no index to use\n",
     true},
    {"an index too short",
     [](System& s) { writeBytes(s.dir / "nodelist/VELMOR.IDX", "Zon"); },
     {},
     19,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 19: no nodelist is configured, and @/nodelist/VELMOR.IDX holds 3 "
     "bytes, too few for an index\n",
     true},
    {"no nodelist matches the pattern",
     [](System& s) { s.sys.nodelistCount(1).nodelist(0, {"FSXNET.???"}); },
     {},
     18,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 18: no file in the nodelist directory @/nodelist matches FSXNET.??? "
     "with a number for its extension\n",
     true},
    {"a nodelist that can't be read while compiling",
     [](System& s) {
       // Without an index the run has to compile, and so has to read the two lists set up below.
       std::remove((s.dir / "nodelist/VELMOR.IDX").c_str());
       writeBytes(s.dir / "nodelist/NODELIST.001",
                  "Zone,2,Z\r\nHost,2448,H\r\n,400,N\r\n");
       // The first list can be read and the second can't, so the message must name the one that
       // failed. A directory can't be read as a file even by root, so the case works under any
       // user.
       makeDirs(s.dir / "nodelist/NODELIST.002");
       s.sys.nodelistCount(2).nodelist(0, {"NODELIST.001"}).nodelist(1, {"NODELIST.002"});
     },
     {},
     19,
     "Can't access NODELIST.002! Maybe in use by another program\n",
     "velmor: error 19: can't read the nodelist file @/nodelist/NODELIST.002: Is a "
     "directory, so there is no index to use\n",
     true},
    {"BadMail directory missing",
     [](System& s) { s.sys.badMailDir(s.dir / "bad"); },
     {},
     13,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 13: can't enter the directory @/bad: No such file or directory\n",
     true},
    {"a message above 2000",
     [](System& s) { writeBytes(s.dir / "netmail/2001.MSG", std::string(200, '\0')); },
     {},
     12,
     "External Error see file VELMOR.ERR\n",
     "velmor: error 12: the message file 2001.MSG in @/netmail is numbered above 2000\n",
     true},
    {"a log that is a directory",
     [](System& s) { makeDirs(s.dir / "VELMOR.LOG"); },
     {},
     9,
     "Logfile used by another program! Choose a separate one for Velmor.\n",
     "velmor: can't open the log @/VELMOR.LOG: Is a directory\n",
     false},
    {"a log on a drive without its variable",
     [](System& s) { s.sys.logPath("D:\\LOGS\\VELMOR.LOG"); },
     {},
     9,
     "Logfile used by another program! Choose a separate one for Velmor.\n",
     "velmor: can't open the log D:\\LOGS\\VELMOR.LOG: VELMOR_DRIVE_D is not set, so "
     "drive D: names no directory\n",
     false},
    {"an I/O fault: the stamp can't be created",
     [](System& s) { makeDirs(s.dir / "netmail/VELMOR.TIM"); },
     {},
     20,
     "Nothing to do !\n",
     "velmor: I/O error: create @/netmail/VELMOR.TIM: Is a directory\n",
     true},
};

TEST(ErrorsE2E, EveryFatalStopSaysItsCause) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.name);
    System s;
    c.setUp(s);
    ProgramResult r = s.run({"-Q"}, c.env);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.out;
    EXPECT_TRUE(contains(r.out, at(c.console, s))) << r.out;
    // Compared whole, not searched for a part: the cause has to be the one and only line on
    // standard error.
    EXPECT_EQ(at(c.err, s), r.err);
    // The log carries the same sentence without the program's name. "velmor: error 14: no netmail
    // directory is configured" is logged as "! --:--:--  error 14: no netmail directory is
    // configured". The newline at the end stays, to match the one causeLines() adds to each line.
    std::string logged = at(c.err, s).substr(std::string("velmor: ").size());
    // Equality also rules out a second "!" line, and for rows not logged it rules out such lines
    // altogether.
    EXPECT_EQ(c.logged ? "! --:--:--  " + logged : "", s.causeLines());
    // The comparison below works both ways: a missing VELMOR.ERR fails for 12 to 19, and one that
    // was written fails for the rest.
    bool external = c.exitCode >= 12 && c.exitCode <= 19;
    EXPECT_EQ(external, exists(s.start + "/VELMOR.ERR"));
  }
}

TEST(ErrorsE2E, LockedLogSaysAnotherProcessHoldsIt) {
  System s;
  writeBytes(s.dir / "VELMOR.LOG", "");
  // A child holds the lock while velmor runs; flock(1) is not needed for that.
  ProgramResult r;
  {
    // The test's own process holds the lock. An flock lock belongs to the open file it was taken
    // on, so it stands against velmor, which opens the log separately.
    int fd = ::open((s.dir / "VELMOR.LOG").c_str(), O_RDWR);
    ASSERT_LE(0, fd);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    // Has to come before the close, which gives up the lock.
    r = s.run();
    ::close(fd);
  }
  EXPECT_EQ(9, r.exitCode);
  // Here the log opens and only the lock is refused, hence "can't use"; the cases where opening
  // itself fails say "can't open".
  EXPECT_EQ("velmor: can't use the log " + s.dir / "VELMOR.LOG" +
                ": another process holds its lock\n",
            r.err);
}

TEST(ErrorsE2E, ALogWithoutWritePermissionSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes a file without write permission";
  System s;
  writeBytes(s.dir / "VELMOR.LOG", "");
  // Reading stays allowed, so it is the opening for writing that fails.
  ASSERT_EQ(0, chmod((s.dir / "VELMOR.LOG").c_str(), 0444));
  ProgramResult r = s.run();
  EXPECT_EQ(9, r.exitCode);
  // The console line is the same as for a locked log; only standard error tells the two causes
  // apart.
  EXPECT_TRUE(contains(r.out, "Logfile used by another program!")) << r.out;
  EXPECT_EQ(
      "velmor: can't open the log " + s.dir / "VELMOR.LOG" + ": Permission denied\n",
      r.err);
}

TEST(ErrorsE2E, AnErrorFileThatCannotBeWrittenKeepsTheErrorCode) {
  System s;
  s.sys.netmailDir(s.dir / "nowhere");
  makeDirs(s.start + "/VELMOR.ERR");  // no file can take the name, not even for root
  ProgramResult r = s.run();
  EXPECT_EQ(13, r.exitCode);
  EXPECT_TRUE(contains(r.out, "External Error see file VELMOR.ERR\n")) << r.out;
  EXPECT_TRUE(contains(r.err, "velmor: error 13: can't enter the directory ")) << r.err;
  // The step named is the rename: the text is first written under another name and then moved into
  // place, and the directory blocks that last step. This second problem is reported after the
  // first and must not replace exit code 13.
  EXPECT_TRUE(contains(r.err, "velmor: VELMOR.ERR could not be written: rename " +
                                  s.start + "/VELMOR.ERR: Is a directory\n"))
      << r.err;
}

TEST(ErrorsE2E, AStartDirectoryWithoutWritePermissionKeepsTheErrorCode) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in a directory without permission";
  System s;
  s.sys.netmailDir(s.dir / "nowhere");
  // The directory can still be entered and listed, but nothing can be created in it. So the
  // failing step is "create", not the rename of the test above.
  ASSERT_EQ(0, chmod(s.start.c_str(), 0555));
  ProgramResult r = s.run();
  // Restored before the checks, so the directory is writable again whatever they find.
  chmod(s.start.c_str(), 0755);
  EXPECT_EQ(13, r.exitCode);
  EXPECT_TRUE(contains(r.err, "velmor: VELMOR.ERR could not be written: create "))
      << r.err;
  EXPECT_TRUE(contains(r.err, ": Permission denied\n")) << r.err;
}

TEST(ErrorsE2E, HelpAndVersionBeforeAnyRun) {
  struct Case {
    std::vector<std::string> args;
    // Only the start of the expected output; the end of the help is checked once, after the loop.
    std::string out;
  } cases[] = {
      {{"--version"}, "velmor 4.24\n"},
      {{"-Q", "--VERSION"}, "velmor 4.24\n"},
      {{"--help"},
       "Usage: velmor [command] [switch ...]\n\n\nHelp on commandline switches:"},
      {{"-h"}, "Usage: velmor [command] [switch ...]\n\n\nHelp on commandline switches:"},
      {{"RENUM", "-h"}, "Usage: velmor [command] [switch ...]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Each command line is tried with a usable system and with VELMOR naming a directory that
    // doesn't exist. Both must end with 0, which shows that these words are answered before the
    // configuration is read.
    for (bool withConfig : {true, false}) {
      System s;
      writeBytes(s.dir / "netmail/1.MSG", std::string(300, 'x'));
      if (!withConfig) s.sys.netmailDir(s.dir / "nowhere");
      ProgramResult r = withConfig ? s.run(c.args)
                                   : runProgram(VELMOR_EXE, c.args, s.start,
                                                {{"VELMOR", s.dir / "nosys"}});
      EXPECT_EQ(0, r.exitCode) << r.err;
      EXPECT_EQ("", r.err);
      // substr stops at the end of a shorter output, so too little text shows up as a difference
      // and doesn't throw.
      EXPECT_EQ(c.out, r.out.substr(0, c.out.size()));
      EXPECT_FALSE(contains(r.out, "Velmor   Vers."));  // no run started
      EXPECT_FALSE(exists(s.dir / "VELMOR.LOG"));
      // A run that gets to the netmail directory leaves this stamp, as
      // UnknownWordsAreWarnedAndIgnored checks, so its absence shows the area was not worked on.
      EXPECT_FALSE(exists(s.dir / "netmail/VELMOR.TIM"));
    }
  }
  System s;
  ProgramResult help = s.run({"--help"});
  // The loop compares only beginnings; this makes sure that the help is printed to its last entry
  // and that nothing follows it.
  EXPECT_TRUE(help.out.ends_with("LOOKHIS              show request history\n\n"))
      << help.out;
}

TEST(ErrorsE2E, UnknownWordsAreWarnedAndIgnored) {
  System s;
  // Three kinds of words are mixed: unknown ones, known ones that count only in first place, and
  // valid ones. "renum" in small letters and behind other words is valid and must bring no
  // warning.
  ProgramResult r = s.run(
      {"-Q", "FROBNICATE", "-m" + s.dir / "netmail", "renum", "?", "set", "--verbose"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  // One line for each ignored word, in the order of the command line, with the word spelled as it
  // was typed.
  EXPECT_EQ(
      "velmor: ignoring unknown word \"FROBNICATE\"\n"
      "velmor: ignoring \"?\": it counts only as the first word\n"
      "velmor: ignoring \"set\": it counts only as the first word\n"
      "velmor: ignoring unknown word \"--verbose\"\n",
      r.err);
  EXPECT_TRUE(contains(r.out, "Using Velmor 4.24  for ")) << r.out;  // the run went on
  // The stamp proves that the run reached the netmail area in spite of the ignored words.
  EXPECT_TRUE(exists(s.dir / "netmail/VELMOR.TIM"));

  // Every word of the command line known: nothing on standard error.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"SET", "7"},
        {"unset", "x"},
        {"?"},
        {"UNPROT", "-q", "-g", "-l", "-r", "-n" + s.dir / "nodelist", "DEBUG", "lookreq",
         "LOOKHIS", "REMIND"}}) {
    // The runs share one system, so each finds what the one before left; for that reason only
    // standard error is compared. The values after SET and unset, even the "x", must not be
    // reported as unknown words.
    r = s.run(args);
    EXPECT_EQ("", r.err) << args[0];
  }
}

}  // namespace
