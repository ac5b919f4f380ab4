// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop: the numbers it visits and what it shows.
#include "run/scan_loop.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/netmail_dir.h"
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
  t.run.msg.newFlags.set(3).set(7).set(12);
  t.run.msg.firstNew = 3;
  t.run.msg.lastNew = 12;
  RunScanLoop(t.run);
  changeDir(saved);
  EXPECT_EQ("Scanning :    3 \n              7 \n             12 ", t.out);
  TestRun empty;
  RunScanLoop(empty.run);
  EXPECT_EQ("Nothing to do !\n", empty.out);
}

// A run-time I/O fault in the steps of a message, at any operation: the message
// keeps its own time, also when a step had written to it already.
TEST(RunScanLoop, AFaultInAMessageKeepsItsTime) {
  NetmailDir d;
  d.run.config.clearCrash = 1;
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
  d.run.msg.newFlags.set(4);
  d.run.msg.firstNew = d.run.msg.lastNew = 4;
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
