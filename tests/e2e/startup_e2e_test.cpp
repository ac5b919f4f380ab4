// SPDX-License-Identifier: GPL-2.0-or-later
// velmor run as a sysop runs it: a system directory with VELMOR.SYS, the program
// started with VELMOR pointing there, its console output, exit code and log checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/e2e/netmail_area.h"
#include "tests/testutil/testutil.h"

namespace {

// A system whose index is in place.
struct StartSystem : SystemDir {
  StartSystem() : SystemDir("Sysop Name") {
    sys.domain("fidonet");
    addNodelistIndex(sys, dir.path());
  }
};

TEST(VelmorE2E, EmptyAreaRunsToTheTimingLine) {
  StartSystem s;
  s.sys.set(SysByte::stripImm).set(SysByte::echomailCheck);
  writeBytes(s.dir / "netmail/VELMOR.TIM", "");
  ProgramResult r = s.run({}, {{"POINTNET", "30000"}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  const std::string head =
      "\nVelmor   Vers. 4.24\n\n\n"
      "working as : 2:2448/400.0@fidonet - [.Net=30000]\n\n"
      "Indexsize : 1001\n\n"
      "Flags NoEcho \n\n"
      "Nothing to do !\n\n\n"
      "Using Velmor 4.24  for ";
  EXPECT_EQ(head, r.out.substr(0, head.size()));
  EXPECT_EQ(" seconds\n", r.out.substr(r.out.size() - 9));
  EXPECT_EQ(std::string::npos, r.out.find('\x1b'));  // no escape sequences in a pipe
  // Nothing was logged, so the log exists and is still empty.
  EXPECT_EQ("", readBytes(s.dir / "VELMOR.LOG"));
  EXPECT_FALSE(exists(s.dir / "VELMOR.ERR"));
}

TEST(VelmorE2E, MissingConfigurationEndsWithSixteen) {
  // A bare directory, because SystemDir::run would write the very file that has to be absent.
  TempDir dir;
  ProgramResult r = runProgram(VELMOR_EXE, {}, dir.path(), {{"VELMOR", dir.path()}});
  EXPECT_EQ(16, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find(dir / "VELMOR.SYS")) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("Bad or missing VELMOR.SYS \n"));
  EXPECT_FALSE(exists(dir / "VELMOR.LOG"));
  EXPECT_FALSE(exists(dir / "VELMOR.SYS"));
}

TEST(VelmorE2E, AnEmptyConfigurationRunsOnDefaults) {
  StartSystem s;
  s.sys = SysBuilder();
  addNodelistIndex(s.sys, s.dir.path());
  ProgramResult r = s.run();
  // No netmail directory configured: the scan can't enter it.
  EXPECT_EQ(14, r.exitCode) << r.err;
  EXPECT_EQ(
      "Abnormal ending of Velmor\r\n-------------------------\r\n"
      "Error : 14 Reason: Can't change to \r\n\r\n",
      readBytes(s.dir / "VELMOR.ERR"));
  EXPECT_NE(std::string::npos, r.out.find("working as : 0:0/0.0\n"));
  EXPECT_NE(std::string::npos, r.out.find("NORMP GER \n"));
  EXPECT_TRUE(
      exists(s.dir / "VELMOR.LOG"));  // the default log in the program's directory
}

TEST(VelmorE2E, LogHeldByAnotherProcessGivesNine) {
  StartSystem s;
  std::string log = s.dir / "elsewhere.log";
  s.sys.logPath(log);
  int fd = open(log.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  ProgramResult r = s.run();
  close(fd);
  EXPECT_EQ(9, r.exitCode);
  EXPECT_NE(
      std::string::npos,
      r.out.find("Logfile used by another program! Choose a separate one for Velmor.\n"));
  EXPECT_FALSE(exists(s.dir / "VELMOR.ERR"));
}

TEST(VelmorE2E, DrivePathsThroughTheEnvironment) {
  StartSystem s;
  makeDirs(s.dir / "drive_c/FD/LOGS");
  s.sys.logPath("C:\\FD\\LOGS\\VELMOR.LOG");
  ProgramResult r = s.run({}, {{"VELMOR_DRIVE_C", s.dir / "drive_c"}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(exists(s.dir / "drive_c/FD/LOGS/VELMOR.LOG"));
}

}  // namespace
