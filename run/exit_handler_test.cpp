// SPDX-License-Identifier: GPL-2.0-or-later
// Exit codes of every robot and error combination, and VELMOR.ERR.
#include "run/exit_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "run/startup.h"
#include "tests/testutil/run_fixture.h"

namespace {

// Runs ExitHandler with the start directory in a fresh temporary directory.
struct ExitCase {
  TempDir dir;
  TestRun t;
  std::string before = currentDir();
  ExitCase() {
    t.run.state.StartDir = dir.path();
    t.run.state.exitHandlerArmed = true;
  }
  ~ExitCase() {
    if (chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before;
  }
};

struct RobotCase {
  uint8_t areaFixCode, raidCode;
  bool areaFixSeen, raidSeen;
  uint8_t errorCode;
  int runCode;
  int exitCode;
  const char* console;
};

const RobotCase kRobotCases[] = {
    {5, 7, true, true, 0, 0, 12,
     "AreaFix/AreaMgr Message detected, exit with Errorlevel 12\n"},
    {250, 10, true, true, 0, 0, 4,
     "AreaFix/AreaMgr Message detected, exit with Errorlevel 4\n"},
    {5, 7, true, false, 0, 0, 5,
     "AreaFix/AreaMgr Message detected, exit with Errorlevel 5\n"},
    {0, 7, true, true, 0, 0, 7, "Raid/Tick Message detected, exit with Errorlevel 7\n"},
    {5, 7, false, true, 0, 0, 7, "Raid/Tick Message detected, exit with Errorlevel 7\n"},
    {5, 0, true, false, 14, 14, 5,
     "AreaFix/AreaMgr Message detected, exit with Errorlevel 5\n"},  // no VELMOR.ERR
    {0, 0, true, true, 0, 0, 0, ""},
    {0, 0, false, false, 0, 17, 17, ""},
    {5, 7, false, false, 0, kExitIoFault, kExitIoFault, ""},
    {0, 0, false, false, 14, 14, 14, "External Error see file VELMOR.ERR\n"},
    {3, 0, false, false, 19, 19, 19, "External Error see file VELMOR.ERR\n"},
};

TEST(ExitHandler, RobotAndErrorCombinations) {
  for (const auto& c : kRobotCases) {
    ExitCase e;
    SystemConfig& cfg = e.t.run.config;
    cfg.areaFixExitCode = c.areaFixCode;
    cfg.raidExitCode = c.raidCode;
    e.t.run.state.AreaFixDetected = c.areaFixSeen;
    e.t.run.state.RaidDetected = c.raidSeen;
    e.t.run.state.error.code = c.errorCode;
    SCOPED_TRACE(c.console);
    EXPECT_EQ(c.exitCode, ExitHandler(e.t.run, c.runCode));
    EXPECT_EQ(c.console, e.t.out);
    bool errExpected = c.exitCode == c.errorCode && c.errorCode != 0;
    EXPECT_EQ(errExpected, exists(e.dir / "VELMOR.ERR"));
  }
}

TEST(ExitHandler, ErrorFileInTheStartDirectory) {
  ExitCase e;
  makeDirs(e.dir / "nl");
  e.t.run.state.SavedDriveDir = e.dir / "nl";
  e.t.run.state.error.code = 14;
  e.t.run.state.error.reason = "Can't change to C:\\FD\\NETMAIL";
  EXPECT_EQ(14, ExitHandler(e.t.run, 0));
  EXPECT_EQ(
      "Abnormal ending of Velmor\r\n-------------------------\r\n"
      "Error : 14 Reason: Can't change to C:\\FD\\NETMAIL\r\n\r\n",
      readBytes(e.dir / "VELMOR.ERR"));
  EXPECT_EQ(e.dir.path(), currentDir());
}

TEST(ExitHandler, EmptyReasonAndAnOlderFileReplaced) {
  ExitCase e;
  writeBytes(e.dir / "VELMOR.ERR", "an older error file that is much longer\r\n");
  e.t.run.state.error.code = 19;
  EXPECT_EQ(19, ExitHandler(e.t.run, 0));
  EXPECT_EQ(
      "Abnormal ending of Velmor\r\n-------------------------\r\nError : 19 Reason: "
      "\r\n\r\n",
      readBytes(e.dir / "VELMOR.ERR"));
}

TEST(ExitHandler, AMissingStartDirectoryIsAnIoFault) {
  ExitCase e;
  e.t.run.state.StartDir = e.dir / "gone";
  EXPECT_THROW(ExitHandler(e.t.run, 0), IoFault);
  EXPECT_FALSE(exists(e.dir / "VELMOR.ERR"));
}

// The external error is what the script must see: a start directory that can't be
// entered or a VELMOR.ERR that can't be written is said on standard error instead.
TEST(ExitHandler, AnErrorFileThatCannotBeWrittenKeepsTheExternalError) {
  struct Case {
    const char* name;
    bool startGone;  // the start directory no longer exists
    bool errIsDir;   // VELMOR.ERR is a directory: no file can take its name
    const char* stderrHas;
  } cases[] = {
      {"start directory gone", true, false,
       "VELMOR.ERR not written: the start directory "},
      {"VELMOR.ERR a directory", false, true, "VELMOR.ERR could not be written: rename "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExitCase e;
    if (c.startGone) e.t.run.state.StartDir = e.dir / "gone";
    if (c.errIsDir) makeDirs(e.dir / "VELMOR.ERR");
    e.t.run.state.error.code = 13;
    testing::internal::CaptureStderr();
    EXPECT_EQ(13, ExitHandler(e.t.run, 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find(c.stderrHas)) << err;
    EXPECT_EQ("External Error see file VELMOR.ERR\n", e.t.out);
    EXPECT_EQ(c.errIsDir, exists(e.dir / "VELMOR.ERR"));
  }
}

TEST(StopWithExternalError, RecordsCodeAndReason) {
  TestRun t;
  try {
    StopWithExternalError(t.run.os.console, t.run.log, t.run.state.error, 13,
                          "Can't change to D:\\BAD");
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(13, s.exitCode);
  }
  EXPECT_EQ(13, t.run.state.error.code);
  EXPECT_EQ("Can't change to D:\\BAD", t.run.state.error.reason.view());
}

TEST(OutOfMemoryHandler, ReportsAndGives17) {
  ExitCase e;
  testing::internal::CaptureStderr();
  EXPECT_EQ(17, OutOfMemoryHandler(e.t.run));
  EXPECT_EQ("velmor: out of memory: a memory request of the run could not be met\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ("Not enough memory to run Velmor (< 190 kb) \n", e.t.out);
}

// While the log is open, the cause of a stop is its last line; an entry that the stop
// cut short keeps its own line.
TEST(ReportFatalCause, StandardErrorAndTheLog) {
  ExitCase e;
  e.t.run.state.systemDir = e.dir.path();
  PrepareRunDates(e.t.run);
  openLog(e.t.run.os.console, e.t.run.log, e.t.run.config, e.t.run.state.systemDir);
  logEntry(e.t.run.log, '+');
  logWrite(e.t.run.log, "half an entry");
  testing::internal::CaptureStderr();
  EXPECT_THROW(StopWithExternalError(e.t.run.os.console, e.t.run.log, e.t.run.state.error,
                                     18, "Can't find any valid Nodelist !",
                                     "no file in /x matches NODELIST.???"),
               RunStop);
  EXPECT_EQ("velmor: error 18: no file in /x matches NODELIST.???\n",
            testing::internal::GetCapturedStderr());
  closeLog(e.t.run.log);
  EXPECT_EQ("\r\n" + e.t.run.log.headerLine +
                "\r\n+ 13:38:55  half an entry\r\n"
                "! 13:38:55  error 18: no file in /x matches NODELIST.???\r\n",
            readBytes(e.dir / "VELMOR.LOG"));
}

}  // namespace

namespace {

TEST(ReportIoFault, OneLineNamingOperationFileAndReason) {
  TestRun t;
  testing::internal::CaptureStderr();
  int code = ReportIoFault(
      t.run, IoFault("write", "/srv/fido/VELMOR.LOG", "No space left on device"));
  EXPECT_EQ(kExitIoFault, code);
  EXPECT_EQ("velmor: I/O error: write /srv/fido/VELMOR.LOG: No space left on device\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
