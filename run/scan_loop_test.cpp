// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop: the numbers it visits and what it shows.
#include "run/scan_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/run_fixture.h"

namespace {

TEST(RunScanLoop, VisitsMarkedNumbersInOrder) {
  TestRun t;
  TempDir netmail;
  std::string saved = currentDir();
  ASSERT_TRUE(changeDir(netmail.path()));
  // An unprotect-all run: each message visited only loses its marks.
  for (const char* name : {"3.MSG", "7.MSG", "12.MSG"})
    writeBytes(netmail / name, std::string(190, '\0') + "text\r" + std::string(1, '\0'));
  t.run.state.UnprotectAllMode = true;
  t.run.config.normalColour = 7;
  t.run.area.newFlags.set(3).set(7).set(12);
  t.run.area.firstNew = 3;
  t.run.area.lastNew = 12;
  RunScanLoop(t.run);
  changeDir(saved);
  EXPECT_EQ("Scanning :    3 \n              7 \n             12 ", t.out);
  TestRun empty;
  RunScanLoop(empty.run);
  EXPECT_EQ("Nothing to do !\n", empty.out);
}

// The loop of VisitsMarkedNumbersInOrder over 3, 7 and 12 with VELMOR_STEP_FD set to
// `fd`; its console output.
std::string loopWithStepFd(int fd) {
  TestRun t;
  TempDir netmail;
  std::string saved = currentDir();
  EXPECT_TRUE(changeDir(netmail.path()));
  for (const char* name : {"3.MSG", "7.MSG", "12.MSG"})
    writeBytes(netmail / name, std::string(190, '\0') + "text\r" + std::string(1, '\0'));
  t.run.state.UnprotectAllMode = true;
  t.run.config.normalColour = 7;
  t.run.area.newFlags.set(3).set(7).set(12);
  t.run.area.firstNew = 3;
  t.run.area.lastNew = 12;
  EnvGuard env;
  env.set("VELMOR_STEP_FD", std::to_string(fd).c_str());
  RunScanLoop(t.run);
  changeDir(saved);
  return t.out;
}

// What is waiting to be read on `fd`, without waiting for more.
std::string pending(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  return got;
}

// A follower of the run gets each message's number before its work and "end" after
// the last, one answer consumed for each; once it has gone, or when the variable
// names no socket, the run goes on as it would without it.
TEST(RunScanLoop, TellsEachMessageOnTheStepChannel) {
  const std::string console = "Scanning :    3 \n              7 \n             12 ";
  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
  ASSERT_EQ(4, write(sv[0], "gggg", 4));
  EXPECT_EQ(console, loopWithStepFd(sv[1]));
  EXPECT_EQ("3\n7\n12\nend\n", pending(sv[0]));
  // Two answers, then the follower stops answering: the third message is still worked
  // on, and nothing more is sent.
  ASSERT_EQ(2, write(sv[0], "gg", 2));
  ASSERT_EQ(0, shutdown(sv[0], SHUT_WR));
  EXPECT_EQ(console, loopWithStepFd(sv[1]));
  EXPECT_EQ("3\n7\n12\n", pending(sv[0]));
  close(sv[0]);
  close(sv[1]);
  // A pipe is no step channel: nothing goes into it.
  int p[2];
  ASSERT_EQ(0, pipe(p));
  EXPECT_EQ(console, loopWithStepFd(p[1]));
  EXPECT_EQ("", pending(p[0]));
  close(p[0]);
  close(p[1]);
}

// A run-time I/O fault in the steps of a message, at any operation: the message
// keeps its own time, also when a step had written to it already.
TEST(RunScanLoop, AFaultInAMessageKeepsItsTime) {
  NetmailDir d;
  d.run.config.transitClearCrash = 1;
  d.run.config.normalColour = 7;
  // Transit mail between listed nodes: cleaned in place, then tracked.
  d.listed(2, 246, 1020);
  d.listed(2, 240, 5);
  const std::string transit = MsgFileBuilder()
                                  .from("Hans")
                                  .to("Eva")
                                  .subject("Hi")
                                  .route(246, 1020, 240, 5)
                                  .attribute(0x0022)  // Crash, InTransit
                                  .file("Hi\r");
  d.put(4, transit);
  d.run.area.newFlags.set(4);
  d.run.area.firstNew = d.run.area.lastNew = 4;
  failFileOperation(0);
  RunScanLoop(d.run);
  const uint64_t all = fileOperationCount();
  int faults = 0;
  for (uint64_t n = 1; n <= all; ++n) {
    d.put(4, transit);
    const FileTime before = d.time(4);
    failFileOperation(n);
    try {
      RunScanLoop(d.run);
    } catch (const IoFault&) {
      ++faults;
      EXPECT_EQ(before, d.time(4)) << "operation " << n;
    }
    failFileOperation(0);
  }
  EXPECT_LT(5, faults);
}

}  // namespace
