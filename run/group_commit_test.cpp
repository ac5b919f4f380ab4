// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop's group commit around a stop: what the messages before the stop staged
// is published before the stop goes on.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "run/scan_loop.h"
#include "tests/testutil/run_fixture.h"

namespace {

// A message with the Handled mark, which an UNPROT run clears by a header write.
std::string marked() {
  std::string m = std::string(190, '\0') + "text\r" + std::string(1, '\0');
  m[142] = 0x01;
  return m;
}

// UNPROT over 3, 7 and 12 in `netmail`; `failAt` fails that file operation (0: none),
// and `at12` gets the count at which 12.MSG is opened.
void unprotect(TempDir& netmail, uint64_t failAt, uint64_t* at12) {
  TestRun t;
  const std::string saved = currentDir();
  ASSERT_TRUE(changeDir(netmail.path()));
  for (const char* name : {"3.MSG", "7.MSG", "12.MSG"})
    writeBytes(netmail / name, marked());
  t.run.state.UnprotectAllMode = true;
  t.run.area.newFlags.set(3).set(7).set(12);
  t.run.area.firstNew = 3;
  t.run.area.lastNew = 12;
  recordFileOperations([&](const FileOperationRecord& op) {
    if (op.kind == FileOperationRecord::Kind::Open && op.path.ends_with("12.MSG") &&
        *at12 == 0)
      *at12 = fileOperationCount();
  });
  failFileOperation(failAt);
  bool faulted = false;
  try {
    RunScanLoop(t.run);
  } catch (const IoFault&) {
    faulted = true;
  }
  failFileOperation(0);
  recordFileOperations({});
  changeDir(saved);
  EXPECT_EQ(failAt != 0, faulted);
}

// A fault as message 12 is read: 3 and 7, whose commits were staged in the same group,
// are written before the run stops, and 12 stays as it was.
TEST(GroupCommit, AFaultInAMessagesStepsPublishesTheMessagesBeforeIt) {
  uint64_t at12 = 0;
  {
    TempDir counted;
    unprotect(counted, 0, &at12);
  }
  ASSERT_LT(0u, at12);
  TempDir netmail;
  uint64_t unused = 0;
  unprotect(netmail, at12, &unused);
  std::string cleared = marked();
  cleared[142] = 0;
  EXPECT_EQ(cleared, readBytes(netmail / "3.MSG"));
  EXPECT_EQ(cleared, readBytes(netmail / "7.MSG"));
  EXPECT_EQ(marked(), readBytes(netmail / "12.MSG"));
}

}  // namespace
