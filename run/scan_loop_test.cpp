// The scan loop: the numbers it visits and what it shows.
#include "run/scan_loop.h"

#include <gtest/gtest.h>

#include "platform/files.h"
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

}  // namespace
