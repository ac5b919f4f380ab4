// SPDX-License-Identifier: GPL-2.0-or-later
// The log: path, creation, appending, the header and entry format, the lock.
#include "context/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "context/test_support.h"

namespace {

// A log in a system directory of its own.
struct LogRun : LogFixture {
  TempDir dir;
  std::string systemDir = dir.path();
  void open() { openLog(console, log, config, systemDir); }
  void close() { closeLog(log); }
};

TEST(Log, HeaderWithTheFirstEntryAndAppendedAcrossRuns) {
  LogRun a;
  writeBytes(a.dir / "VELMOR.LOG", "old line\r\n");
  a.open();
  EXPECT_EQ(a.dir / "VELMOR.LOG", a.log.path);
  logLine(a.log, '+', "first");
  logEntry(a.log, '!');
  logWrite(a.log, "second ");
  logWrite(a.log, "in parts");
  logEndLine(a.log);
  a.close();
  LogRun b;
  b.systemDir = a.dir.path();
  b.open();
  logLine(b.log, '\x1E', "compiled");
  b.close();
  EXPECT_EQ(
      "old line\r\n"
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "+ 13:38:55  first\r\n"
      "! 13:38:55  second in parts\r\n"
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "\x1E 13:38:55  compiled\r\n",
      readBytes(a.dir / "VELMOR.LOG"));
}

// A name or subject is the sender's own text: its CR, LF and escape bytes can neither
// start a line of their own nor reach a terminal; code page 437 letters stay.
TEST(Log, ControlBytesOfATextAreWrittenInCaretForm) {
  LogRun a;
  a.open();
  logLine(a.log, '+', "Hans\r\n+ 13:38:55  forged \x1B[31m\x7F M\x81ller");
  a.close();
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "+ 13:38:55  Hans^M^J+ 13:38:55  forged ^[[31m^? M\x81ller\r\n",
      readBytes(a.dir / "VELMOR.LOG"));
}

TEST(Log, ARunWithoutEntriesLeavesTheLogAlone) {
  LogRun a;
  a.open();
  a.close();
  EXPECT_EQ("", readBytes(a.dir / "VELMOR.LOG"));  // created, nothing written
}

TEST(Log, ConfiguredPathAndDefaultCut) {
  LogRun a;
  std::string forty = a.dir.path() + "/";
  forty += std::string(40 - forty.size() - 4, 'l') + ".LOG";
  ASSERT_EQ(40u, forty.size());
  a.config.logPath = forty;
  a.open();
  a.close();
  EXPECT_TRUE(exists(forty));

  LogFixture t;
  t.config.systemDir = "/tmp/a/configured/system/directory";  // 34 characters
  try {
    openLog(t.console, t.log, t.config, t.config.systemDir.view());
  } catch (const RunStop&) {
  }
  EXPECT_EQ("/tmp/a/configured/system/directory/VELMO", t.log.pathText);
  EXPECT_EQ("", t.config.logPath.view());  // the configuration stays as it was read
}

// The program's own directory is a host path: its log path is never cut, however often
// it is worked out (the maintenance commands work it out before they lock it), and the
// cause of a stop names the log by it.
TEST(Log, TheOwnDirectoryIsNeverCut) {
  LogRun a;
  a.systemDir = a.dir / "a-system-directory-named-past-forty";
  makeDirs(a.systemDir);
  const std::string path = a.systemDir + "/VELMOR.LOG";
  ASSERT_GT(path.size(), 40u);
  EXPECT_EQ(path, logFilePath(a.config, a.systemDir));
  EXPECT_EQ(path, logFilePath(a.config, a.systemDir));
  a.open();
  EXPECT_EQ(path, a.log.path);
  EXPECT_EQ(path, a.log.pathText);
  a.close();
  EXPECT_TRUE(exists(path));

  removeFile(path);
  makeDirs(path);  // a log that can't be opened
  testing::internal::CaptureStderr();
  try {
    a.open();
    ADD_FAILURE() << "a directory opened as the log";
  } catch (const RunStop& s) {
    EXPECT_EQ(kExitLogUnusable, s.exitCode);
  }
  EXPECT_EQ("velmor: can't open the log " + path + ": Is a directory\n",
            testing::internal::GetCapturedStderr());
}

TEST(Log, HeldByAnotherProgramStopsWithNine) {
  LogRun a;
  std::string path = a.dir / "VELMOR.LOG";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  try {
    a.open();
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(9, s.exitCode);
  }
  EXPECT_EQ("Logfile used by another program! Choose a separate one for Velmor.\n",
            a.out);
  close(fd);
}

// The netmail directory is the run's lock: a second run on the same area, however its
// path is written (here through a symlink and with a "/."), stops with 9 until the
// first closes its log; a run on another area goes on beside it. A netmail directory
// that is not there gives no lock, and the run goes on to report it where it enters it.
TEST(Log, TheNetmailDirectoryLocksTheArea) {
  LogRun a, b, c;
  const std::string area = a.dir / "netmail";
  makeDirs(area);
  ASSERT_EQ(0, symlink(area.c_str(), (b.dir / "linked").c_str()));
  a.config.netmailDir = area;
  b.config.netmailDir = b.dir / "linked/.";
  b.config.logPath = b.dir / "OTHER.LOG";  // not the log that a holds
  makeDirs(c.dir / "netmail");
  c.config.netmailDir = c.dir / "netmail";
  a.open();
  try {
    b.open();
    ADD_FAILURE() << "a second run on the area opened its log";
  } catch (const RunStop& s) {
    EXPECT_EQ(9, s.exitCode);
  }
  EXPECT_EQ("Logfile used by another program! Choose a separate one for Velmor.\n",
            b.out);
  EXPECT_FALSE(exists(b.dir / "OTHER.LOG"));  // stopped before the log was made
  c.open();
  c.close();
  a.close();
  b.out.clear();
  b.open();  // released with the first run's log
  b.close();
  EXPECT_EQ("", b.out);

  for (const std::string& missing : {a.dir / "nowhere", a.dir / "VELMOR.LOG"}) {
    LogRun d;
    d.config.netmailDir = missing;
    d.open();
    EXPECT_FALSE(d.log.areaLock.isOpen()) << missing;
    d.close();
  }
}

}  // namespace
