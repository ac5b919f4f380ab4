// SPDX-License-Identifier: GPL-2.0-or-later
// The group commit: the commits of several messages staged, then published together in
// message order, with the live check and the numbers of new files taken at publish.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "msgstore/message_file.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;
using Steps = std::function<void(MessageWork&)>;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

std::string message(std::string_view text) {
  MsgFileBuilder b;
  b.from("Hans Muster").to("Test Sysop").subject("Group").date("05 Jan 91  13:38:55");
  return b.file(std::string(text) + "\r"s + '\0');
}

// Message `n` worked through its steps as the scan loop does, its commit staged in
// `batch`.
void stage(NetmailDir& d, CommitBatch& batch, uint16_t n, const Steps& steps) {
  d.run.msg.currentMsgNo = n;
  MessageWork w = d.work;
  w.commits = &batch;
  MessageInWorkScope kept(w);
  ASSERT_TRUE(openHeader(w));
  steps(w);
  commitMessage(w);
}

void rewriteAs(MessageWork& w, std::string_view text) {
  ASSERT_TRUE(loadMessage(w));
  beginRewrite(w);
  writeHeaderBytes(w);
  writeTextLine(w, text);
  finishMessage(w);
}

// Three messages of one group: 1 copied to BadMail and rewritten, 2 moved to RecMail,
// 3 copied to BadMail and deleted, each with a log line of its steps.
void stageThree(NetmailDir& d, CommitBatch& batch) {
  stage(d, batch, 1, [](MessageWork& w) {
    ASSERT_TRUE(copyToBadMail(w));
    rewriteAs(w, "one, rewritten");
    logLine(w.log, '+', "one");
  });
  stage(d, batch, 2, [](MessageWork& w) {
    logLine(w.log, '*', "two");
    moveToRecMail(w, '~', "rec message ");
  });
  stage(d, batch, 3, [](MessageWork& w) {
    ASSERT_TRUE(copyToBadMail(w));
    logLine(w.log, '!', "three");
    deleteMessage(w);
  });
}

void putThree(NetmailDir& d) {
  d.put(1, message("one"));
  d.put(2, message("two"));
  d.put(3, message("three"));
}

std::vector<std::string> temporaries(const NetmailDir& d) {
  std::vector<std::string> out;
  for (const char* sub : {"netmail", "bad", "rec"})
    for (const std::string& name : d.names(sub))
      if (name.starts_with(kTempFilePrefix)) out.push_back(std::string(sub) + "/" + name);
  return out;
}

std::map<std::string, std::string> files(const NetmailDir& d, const char* sub) {
  std::map<std::string, std::string> out;
  for (const std::string& name : d.names(sub))
    if (!name.starts_with(kTempFilePrefix))
      out[name] = readBytes(d.dir / (std::string(sub) + "/" + name));
  return out;
}

// Staged, nothing is in place and nothing logged; published, everything is, in message
// order, and a BadMail number that another program took meanwhile is skipped, never
// overwritten.
TEST(CommitBatch, AGroupAppearsOnlyWhenPublishedAndThenInMessageOrder) {
  NetmailDir d;
  putThree(d);
  const auto before = files(d, "netmail");
  CommitBatch batch;
  stageThree(d, batch);
  EXPECT_FALSE(batch.empty());
  EXPECT_EQ(before, files(d, "netmail"));
  EXPECT_TRUE(files(d, "bad").empty());
  EXPECT_TRUE(files(d, "rec").empty());
  EXPECT_EQ(3u, temporaries(d).size());  // the rewrite and two copies
  EXPECT_EQ("", d.logLines());

  writeBytes(d.dir / "bad/2.msg", "another program's");
  batch.publish(d.work);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ((std::map<std::string, std::string>{{"1.msg", message("one")},
                                                {"2.msg", "another program's"},
                                                {"3.msg", message("three")}}),
            files(d, "bad"));
  EXPECT_EQ((std::map<std::string, std::string>{{"1.msg", message("two")}}),
            files(d, "rec"));
  EXPECT_EQ((std::map<std::string, std::string>{
                {"1.MSG", message("").substr(0, 190) + "one, rewritten\r\n\0"s}}),
            files(d, "netmail"));
  EXPECT_EQ(std::vector<std::string>{}, temporaries(d));
  EXPECT_EQ("+ --:--:--  one\r\n* --:--:--  two\r\n~ --:--:--  rec message moved to " +
                std::string(d.dir / "rec/1.msg") + "\r\n! --:--:--  three\r\n",
            d.logLines());
  EXPECT_EQ(4, d.run.area.nextBadMailNo);
}

// The live check at publish: a message that another program changed after its commit
// was staged is left as it now is, with its lines dropped, and the group goes on.
TEST(CommitBatch, AMessageChangedBeforeItsPublishIsLeftAndTheOthersGoOn) {
  NetmailDir d;
  putThree(d);
  CommitBatch batch;
  stageThree(d, batch);
  const std::string appended = message("two") + "appended\r"s + '\0';
  writeBytes(d.net("2.MSG"), appended);
  batch.publish(d.work);
  EXPECT_EQ(appended, d.read(2));
  EXPECT_TRUE(files(d, "rec").empty());
  EXPECT_EQ(2u, files(d, "bad").size());
  EXPECT_FALSE(fileExists(d.net("3.MSG")));
  EXPECT_EQ(std::vector<std::string>{}, temporaries(d));
  EXPECT_EQ(
      "+ --:--:--  one\r\n! --:--:--  2.MSG changed while the run worked on it; left for "
      "the next run\r\n! --:--:--  three\r\n",
      d.logLines());
}

// A fault at any operation of the publishing: the messages published before it keep
// their changes and lines, the one it came in is as it was or as the group made it,
// the rest are untouched with their lines dropped, and no staged file is left.
TEST(CommitBatch, AFaultWhilePublishingKeepsWhatIsPublishedAndLeavesNoStagedFile) {
  uint64_t operations = 0;
  {
    NetmailDir d;
    putThree(d);
    CommitBatch batch;
    stageThree(d, batch);
    failFileOperation(0);
    batch.publish(d.work);
    operations = fileOperationCount();
  }
  ASSERT_LT(10u, operations);
  for (uint64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " failing");
    NetmailDir d;
    putThree(d);
    CommitBatch batch;
    stageThree(d, batch);
    failFileOperation(n);
    bool faulted = false;
    try {
      batch.publish(d.work);
    } catch (const IoFault&) {
      faulted = true;
    }
    failFileOperation(0);
    // Nothing staged is still held: what is left is stale, removed as the next run
    // starts.
    for (const char* sub : {"netmail", "bad", "rec"}) removeStaleTempFiles(d.dir / sub);
    EXPECT_EQ(std::vector<std::string>{}, temporaries(d));
    const std::string log = d.logLines();
    const bool one = d.read(1) != message("one");
    const bool two = !fileExists(d.net("2.MSG"));
    const bool three = !fileExists(d.net("3.MSG"));
    // Published in message order: a later message never before an earlier one.
    EXPECT_TRUE(!three || two);
    EXPECT_TRUE(!two || one);
    if (two) {
      EXPECT_EQ(message("two"), readBytes(d.dir / "rec/1.msg"));
    }
    // No line claims what was not done (a line may miss where the log's own write
    // failed).
    auto logged = [&](std::string_view text) { return contains(log, text); };
    if (logged("one")) {
      EXPECT_EQ(message("one"), readBytes(d.dir / "bad/1.msg"));
    }
    EXPECT_TRUE(!logged("moved to") || two);
    if (logged("three")) {
      EXPECT_TRUE(contains(readBytes(d.dir / "bad/2.msg"), "three"));
    }
    EXPECT_TRUE(faulted || (two && three));
  }
}

}  // namespace
