// The scan loop: the numbers it visits and what it shows.
#include "run/scan_loop.h"

#include <gtest/gtest.h>

#include "tests/testutil/run_fixture.h"

namespace {

TEST(RunScanLoop, VisitsMarkedNumbersInOrder) {
  TestRun t;
  t.run.config.normalColour = 7;
  t.run.msg.newFlags.set(3).set(7).set(12);
  t.run.msg.firstNew = 3;
  t.run.msg.lastNew = 12;
  RunScanLoop(t.run);
  EXPECT_EQ("Scanning :    3 \n              7 \n             12 ", t.out);
  TestRun empty;
  RunScanLoop(empty.run);
  EXPECT_EQ("Nothing to do !\n", empty.out);
}

}  // namespace
