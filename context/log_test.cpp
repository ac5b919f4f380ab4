// SPDX-License-Identifier: GPL-2.0-or-later
// The log: path, creation, appending, the header and entry format, the lock.
#include "context/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "run/startup.h"
#include "tests/testutil/run_fixture.h"

namespace {

struct LogRun {
  TempDir dir;
  TestRun t;
  LogRun() {
    InitialiseRun(t.run);
    t.run.state.systemDir = dir.path();
    PrepareRunDates(t.run);
  }
};

TEST(Log, HeaderWithTheFirstEntryAndAppendedAcrossRuns) {
  LogRun a;
  writeBytes(a.dir / "VELMOR.LOG", "old line\r\n");
  openLog(a.t.run);
  EXPECT_EQ(a.dir / "VELMOR.LOG", a.t.run.log.path);
  logLine(a.t.run.log, '+', "first");
  logEntry(a.t.run.log, '!');
  logWrite(a.t.run.log, "second ");
  logWrite(a.t.run.log, "in parts");
  logEndLine(a.t.run.log);
  closeLog(a.t.run);
  LogRun b;
  b.t.run.state.systemDir = a.dir.path();
  openLog(b.t.run);
  logLine(b.t.run.log, '\x1E', "compiled");
  closeLog(b.t.run);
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
  openLog(a.t.run);
  logLine(a.t.run.log, '+', "Hans\r\n+ 13:38:55  forged \x1B[31m\x7F M\x81ller");
  closeLog(a.t.run);
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "+ 13:38:55  Hans^M^J+ 13:38:55  forged ^[[31m^? M\x81ller\r\n",
      readBytes(a.dir / "VELMOR.LOG"));
}

TEST(Log, ARunWithoutEntriesLeavesTheLogAlone) {
  LogRun a;
  openLog(a.t.run);
  closeLog(a.t.run);
  EXPECT_EQ("", readBytes(a.dir / "VELMOR.LOG"));  // created, nothing written
}

TEST(Log, ConfiguredPathAndDefaultCut) {
  LogRun a;
  std::string forty = a.dir.path() + "/";
  forty += std::string(40 - forty.size() - 4, 'l') + ".LOG";
  ASSERT_EQ(40u, forty.size());
  a.t.run.config.logPath = forty;
  openLog(a.t.run);
  closeLog(a.t.run);
  EXPECT_TRUE(exists(forty));

  TestRun t;
  t.run.config.systemDir = "/tmp/a/configured/system/directory";  // 34 characters
  t.run.state.systemDir = t.run.config.systemDir.str();
  try {
    openLog(t.run);
  } catch (const RunStop&) {
  }
  EXPECT_EQ("/tmp/a/configured/system/directory/VELMO", t.run.config.logPath.view());
}

TEST(Log, HeldByAnotherProgramStopsWithNine) {
  LogRun a;
  std::string path = a.dir / "VELMOR.LOG";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  try {
    openLog(a.t.run);
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(9, s.exitCode);
  }
  EXPECT_EQ("Logfile used by another program! Choose a separate one for Velmor.\n",
            a.t.out);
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
  a.t.run.config.netmailDir = area;
  b.t.run.config.netmailDir = b.dir / "linked/.";
  b.t.run.config.logPath = b.dir / "OTHER.LOG";  // not the log that a holds
  makeDirs(c.dir / "netmail");
  c.t.run.config.netmailDir = c.dir / "netmail";
  openLog(a.t.run);
  try {
    openLog(b.t.run);
    ADD_FAILURE() << "a second run on the area opened its log";
  } catch (const RunStop& s) {
    EXPECT_EQ(9, s.exitCode);
  }
  EXPECT_EQ("Logfile used by another program! Choose a separate one for Velmor.\n",
            b.t.out);
  EXPECT_FALSE(exists(b.dir / "OTHER.LOG"));  // stopped before the log was made
  openLog(c.t.run);
  closeLog(c.t.run);
  closeLog(a.t.run);
  b.t.out.clear();
  openLog(b.t.run);  // released with the first run's log
  closeLog(b.t.run);
  EXPECT_EQ("", b.t.out);

  for (std::string missing : {a.dir / "nowhere", a.dir / "VELMOR.LOG"}) {
    LogRun d;
    d.t.run.config.netmailDir = missing;
    openLog(d.t.run);
    EXPECT_FALSE(d.t.run.log.areaLock.isOpen()) << missing;
    closeLog(d.t.run);
  }
}

}  // namespace
