// SPDX-License-Identifier: GPL-2.0-or-later
// Renumbering: the cascade over the holes, the console report, LASTREAD and the
// mailer signal, on a directory whose presentFlags the test sets itself.
#include "msgstore/renumber.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

// A netmail directory of the test's own, named by its path (the current directory is
// elsewhere), with the mailer variables cleared.
struct AreaDir {
  TempDir dir;
  AreaDir() {
    unsetenv("FD");
    unsetenv("DBRIDGE");
  }
  ~AreaDir() {
    unsetenv("FD");
    unsetenv("DBRIDGE");
  }
  // Writes message files whose contents name their original number.
  void messages(std::initializer_list<const char*> names) {
    for (const char* n : names) writeBytes(dir / n, std::string("message ") + n);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const FoundFile& f : findFiles(dir.path(), "*")) out.insert(f.name);
    return out;
  }
};

// renumberArea on the netmail directory `area`, with the run's console and log.
bool renumberIn(StepRun& run, const AreaDir& area) {
  run.area.netmailHostDir = area.dir.path();
  return renumberArea(run.area, run.config, run.os.console, run.log);
}

void setPresent(StepRun& run, std::initializer_list<int> numbers, uint16_t highest) {
  run.area.presentFlags.reset();
  for (int n : numbers) run.area.presentFlags[n] = true;
  run.area.highestPresent = highest;
}

std::string lastRead(int32_t value, std::string_view rest = "") {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(uint32_t(value) >> (8 * i));
  return s + std::string(rest);
}

int32_t pointerOf(const std::string& lastReadFile) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(lastReadFile[size_t(i)])) << (8 * i);
  return int32_t(v);
}

TEST(GapCount, CountsClearEntriesUpToTheHighest) {
  TestRun t;
  setPresent(t.run, {1, 2, 5}, 5);
  EXPECT_EQ(2, gapCount(t.run.area));
  setPresent(t.run, {1, 2}, 3);  // the highest was moved away: its number counts
  EXPECT_EQ(1, gapCount(t.run.area));
  setPresent(t.run, {}, 0);
  EXPECT_EQ(0, gapCount(t.run.area));
  setPresent(t.run, {2000}, 2000);
  EXPECT_EQ(1999, gapCount(t.run.area));
}

struct RenumCase {
  const char* name;
  std::vector<const char*> files;  // in the directory
  std::vector<int> present;        // presentFlags at the end of the run
  uint16_t highest;
  std::vector<std::pair<const char*, const char*>> after;  // name -> original
  bool moved;
  int32_t lastReadAfter;  // LASTREAD starts at 10
};

const RenumCase kRenumCases[] = {
    {"in order",
     {"1.MSG", "2.MSG", "3.MSG"},
     {1, 2, 3},
     3,
     {{"1.MSG", "1.MSG"}, {"2.MSG", "2.MSG"}, {"3.MSG", "3.MSG"}},
     false,
     10},
    {"first hole",
     {"2.MSG", "3.MSG"},
     {2, 3},
     3,
     {{"1.MSG", "2.MSG"}, {"2.MSG", "3.MSG"}},
     true,
     9},
    {"two holes below the highest",
     {"1.MSG", "2.MSG", "5.MSG"},
     {1, 2, 5},
     5,
     {{"1.MSG", "1.MSG"}, {"2.MSG", "2.MSG"}, {"3.MSG", "5.MSG"}},
     true,
     8},
    {"the highest moved away",
     {"1.MSG", "2.MSG"},
     {1, 2},
     3,
     {{"1.MSG", "1.MSG"}, {"2.MSG", "2.MSG"}},
     false,
     10},
    {"message 1 moved away",
     {"2.MSG", "3.MSG"},
     {2, 3},
     3,
     {{"1.MSG", "2.MSG"}, {"2.MSG", "3.MSG"}},
     true,
     9},
    {"holes move up",
     {"1.MSG", "3.MSG", "5.MSG"},
     {1, 3, 5},
     5,
     {{"1.MSG", "1.MSG"}, {"2.MSG", "3.MSG"}, {"3.MSG", "5.MSG"}},
     true,
     8},
    {"names keep their case",
     {"2.msg", "4.Msg"},
     {2, 4},
     4,
     {{"1.msg", "2.msg"}, {"2.Msg", "4.Msg"}},
     true,
     8},
    {"empty area", {}, {}, 0, {}, false, 10},
};

TEST(RenumberArea, Cases) {
  for (const RenumCase& c : kRenumCases) {
    SCOPED_TRACE(c.name);
    AreaDir area;
    std::string db = area.dir / "db";
    makeDirs(db);
    setenv("DBRIDGE", db.c_str(), 1);
    for (const char* f : c.files) area.messages({f});
    writeBytes(area.dir / "LASTREAD", lastRead(10, "rest of the reader's file"));
    TestRun t;
    t.run.area.presentFlags.reset();
    for (int n : c.present) t.run.area.presentFlags[n] = true;
    t.run.area.highestPresent = c.highest;
    bool moved = renumberIn(t.run, area);

    std::set<std::string> expected = {"LASTREAD", "db"};
    for (const auto& [now, was] : c.after) {
      expected.insert(now);
      EXPECT_EQ(std::string("message ") + was, readBytes(area.dir / now)) << now;
    }
    EXPECT_EQ(expected, area.names());
    EXPECT_EQ(lastRead(c.lastReadAfter, "rest of the reader's file"),
              readBytes(area.dir / "LASTREAD"));
    // The run tells the mailer when something moved; renumbering itself does not.
    EXPECT_EQ(c.moved, moved);
    EXPECT_FALSE(exists(db + "/DBRIDGE.RSN"));
    EXPECT_EQ(c.moved, t.out.find("all messages in order ") == std::string::npos)
        << t.out;
  }
}

// A tosser's highwater mark keeps number 1; the holes close from 2 upward, and
// LASTREAD drops by the holes above it only.
TEST(RenumberArea, HighwaterMarkKeepsNumberOne) {
  const struct {
    const char* what;
    std::vector<int> present;
  } cases[] = {
      {"the mark present", {1, 3, 4}},
      // Even were its entry cleared, nothing would be renamed onto it.
      {"the mark's entry clear", {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AreaDir area;
    area.messages({"1.MSG", "3.MSG", "4.MSG"});
    writeBytes(area.dir / "LASTREAD", lastRead(10));
    TestRun t;
    t.run.area.presentFlags.reset();
    for (int n : c.present) t.run.area.presentFlags[n] = true;
    t.run.area.highestPresent = 4;
    t.run.area.highwaterMark = true;
    EXPECT_TRUE(renumberIn(t.run, area));
    EXPECT_EQ((std::set<std::string>{"1.MSG", "2.MSG", "3.MSG", "LASTREAD"}),
              area.names());
    EXPECT_EQ("message 1.MSG", readBytes(area.dir / "1.MSG"));
    EXPECT_EQ("message 3.MSG", readBytes(area.dir / "2.MSG"));
    EXPECT_EQ("message 4.MSG", readBytes(area.dir / "3.MSG"));
    EXPECT_EQ(lastRead(9), readBytes(area.dir / "LASTREAD"));
  }
}

// The mark follows the holes that close at or below it: what the tosser had looked at
// stays at or below it, what it had not stays above. Without a hole below it, or
// without a move, it stays.
TEST(RenumberArea, HighwaterMarkFollowsTheHolesBelowIt) {
  const struct {
    std::vector<int> present;
    uint16_t mark, after;
  } cases[] = {
      {{2, 4, 5, 7, 9}, 6, 4},  // 2 4 5 become 2 3 4; 7 and 9 become 5 and 6
      {{3, 4}, 3, 2},          {{2, 4}, 2, 2},       // the hole lies above the mark
      {{2, 5}, 9, 7},          {{2, 3, 4}, 10, 10},  // nothing moves
  };
  for (const auto& c : cases) {
    NetmailDir d;
    d.put(1,
          MsgFileBuilder().to("All").subject("HighWater mark").replyTo(c.mark).file(""));
    for (int n : c.present) d.put(uint16_t(n), MsgFileBuilder().to("Sysop").file("x"));
    d.run.area.highwaterMark = true;
    d.run.area.highestPresent = uint16_t(c.present.back());
    renumberArea(d.run.area, d.run.config, d.run.os.console, d.run.log);
    const std::string mark = d.read(1);
    EXPECT_EQ(c.after, uint16_t(uint8_t(mark[184]) | uint8_t(mark[185]) << 8)) << c.mark;
  }
}

TEST(RenumberArea, ConsoleReport) {
  AreaDir area;
  area.messages({"1.MSG", "3.MSG", "5.MSG"});
  TestRun t;
  setPresent(t.run, {1, 3, 5}, 5);
  renumberIn(t.run, area);
  // Without a terminal each report that would overwrite the last starts a new line.
  EXPECT_EQ("\nRenum: \n          3 ->   2\n          5 ->   3", t.out);

  AreaDir inOrder;
  inOrder.messages({"1.MSG"});
  TestRun u;
  u.run.config.thirdColour = 3;
  u.run.config.normalColour = 7;
  setPresent(u.run, {1}, 1);
  renumberIn(u.run, inOrder);
  EXPECT_EQ("\nRenum: \n        all messages in order ", u.out);
}

TEST(RenumberArea, LastReadEdges) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"LASTREAD", lastRead(-1), lastRead(-1)},          // no bound below zero
      {"lastread", lastRead(7, "x"), lastRead(5, "x")},  // found ignoring case
      {"LASTREAD", std::string("\x05\x00\x00", 3), std::string("\x05\x00\x00", 3)},
  };
  for (const Case& c : cases) {
    AreaDir area;
    area.messages({"1.MSG", "4.MSG"});
    writeBytes(area.dir / c.name, c.before);
    TestRun t;
    setPresent(t.run, {1, 4}, 4);
    renumberIn(t.run, area);
    EXPECT_EQ(c.after, readBytes(area.dir / c.name)) << c.name;
    EXPECT_TRUE(exists(area.dir / "2.MSG"));
  }
  AreaDir none;  // no LASTREAD at all is no error
  none.messages({"2.MSG"});
  TestRun t;
  setPresent(t.run, {2}, 2);
  renumberIn(t.run, none);
  EXPECT_EQ(std::set<std::string>{"1.MSG"}, none.names());
}

// The pointer drops by the holes at or below it: what the reader has read stays read,
// and mail it has not read stays unread.
TEST(RenumberArea, LastReadDropsByTheHolesBelowIt) {
  const struct {
    std::initializer_list<int> present;
    uint16_t highest;
    int32_t before, after;
  } cases[] = {
      {{1, 3, 5}, 5, 1, 1},  // below every hole (it once became -1)
      {{1, 3, 5}, 5, 2, 1},  // in a hole: only message 1 was read
      {{1, 3, 5}, 5, 3, 2},   {{1, 3, 5}, 5, 4, 2},
      {{1, 3, 5}, 5, 5, 3},   {{1, 3, 5}, 5, 9, 7},  // above them all: the whole count
      {{1, 3, 5}, 5, 0, 0},                          // nothing read
      {{1, 3, 5}, 5, -3, -3},                        // left as the reader wrote it
      {{1, 3}, 5, 5, 2},  // 5 moved away during the run: its number is a hole
      {{1, 3}, 5, 4, 2},      {{2, 3, 4, 9}, 9, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "LASTREAD " << c.before << ", highest " << c.highest);
    AreaDir area;
    for (int n : c.present) writeBytes(area.dir / (std::to_string(n) + ".MSG"), "m");
    writeBytes(area.dir / "LASTREAD", lastRead(c.before, "reader"));
    TestRun t;
    t.run.area.presentFlags.reset();
    for (int n : c.present) t.run.area.presentFlags[n] = true;
    t.run.area.highestPresent = c.highest;
    EXPECT_TRUE(renumberIn(t.run, area));
    EXPECT_EQ(lastRead(c.after, "reader"), readBytes(area.dir / "LASTREAD"));
  }
}

// A renumbering stopped by a failing file operation, at any of its operations, and run
// again on what it left (as the next run's scan finds it) ends as one that never
// failed: the same messages under the same numbers and the same pointer. The one
// exception: stopped after the pointer's last lowering and before the last rename, the
// pointer is lower (the reader sees a message again; none is hidden).
// The next run's scan of `area`, then its renumbering with file operation `failAt`
// failing (none when 0); false when it stopped.
bool scanAndRenumber(AreaDir& area, uint64_t failAt) {
  TestRun t;
  t.run.area.presentFlags.reset();
  int highest = 0;
  for (const std::string& name : area.names()) {
    if (name == "LASTREAD") continue;
    int n = std::stoi(name);
    t.run.area.presentFlags[n] = true;
    highest = std::max(highest, n);
  }
  t.run.area.highestPresent = uint16_t(highest);
  failFileOperation(failAt);
  try {
    renumberIn(t.run, area);
  } catch (const IoFault&) {
    failFileOperation(0);
    return false;
  }
  failFileOperation(0);
  return true;
}

// Messages 1, 3, 4, 7 and 9 with a reader's pointer at `pointer`.
void writeAreaWithHoles(AreaDir& area, int32_t pointer) {
  for (int n : {1, 3, 4, 7, 9}) {
    std::string text = "m";
    text += std::to_string(n);  // "m" + to_string(n) trips a false gcc 12 warning
    writeBytes(area.dir / (std::to_string(n) + ".MSG"), text);
  }
  writeBytes(area.dir / "LASTREAD", lastRead(pointer, "reader"));
}

TEST(RenumberArea, AStoppedRenumberingEndsRightWhenRunAgain) {
  for (int32_t pointer : {2, 4, 5, 9, 12}) {
    AreaDir clean;
    writeAreaWithHoles(clean, pointer);
    scanAndRenumber(clean, 0);
    std::string finalPointer = readBytes(clean.dir / "LASTREAD");
    std::set<std::string> finalNames = clean.names();
    bool faulted = true;
    for (uint64_t n = 1; faulted; ++n) {
      SCOPED_TRACE(testing::Message() << "LASTREAD " << pointer << ", operation " << n);
      AreaDir area;
      writeAreaWithHoles(area, pointer);
      faulted = !scanAndRenumber(area, n);
      bool lastRenameMissing =
          area.names().contains("9.MSG") &&
          readBytes(area.dir / "LASTREAD") != lastRead(pointer, "reader");
      EXPECT_TRUE(scanAndRenumber(area, 0));
      EXPECT_EQ(finalNames, area.names());
      for (const std::string& name : finalNames) {
        if (name == "LASTREAD") continue;
        EXPECT_EQ(readBytes(clean.dir / name), readBytes(area.dir / name)) << name;
      }
      std::string left = readBytes(area.dir / "LASTREAD");
      if (!lastRenameMissing || pointer < 9) {
        EXPECT_EQ(finalPointer, left);
      } else {
        EXPECT_LT(pointerOf(left), pointerOf(finalPointer));
        EXPECT_EQ(finalPointer.substr(4), left.substr(4));
      }
    }
  }
}

// One read of the directory for the whole renumbering, however many moves: looking up
// each move's names on disk ignoring case read the directory twice a move.
TEST(RenumberArea, ReadsTheDirectoryOnce) {
  AreaDir area;
  TestRun t;
  for (int n = 2; n <= 600; n += 2) {
    writeBytes(area.dir / (std::to_string(n) + ".MSG"), "m");
    t.run.area.presentFlags[n] = true;
  }
  t.run.area.highestPresent = 600;
  const uint64_t before = directoryListingCount();
  EXPECT_TRUE(renumberIn(t.run, area));
  EXPECT_LE(directoryListingCount() - before, 2u);  // the names; LASTREAD looked up once
  EXPECT_TRUE(exists(area.dir / "300.MSG"));
  EXPECT_FALSE(exists(area.dir / "301.MSG"));
}

TEST(RenumberArea, ATakenNameStopsAndLeavesLastRead) {
  // 3.msg appeared after the scan: moving 5 there would overwrite it.
  AreaDir area;
  area.messages({"1.MSG", "2.MSG", "3.msg", "5.MSG", "7.MSG"});
  writeBytes(area.dir / "LASTREAD", lastRead(10));
  TestRun t;
  setPresent(t.run, {1, 2, 5, 7}, 7);
  try {
    renumberIn(t.run, area);
    FAIL() << "no fault";
  } catch (const IoFault& f) {
    EXPECT_EQ("rename", f.operation);
    EXPECT_NE(std::string::npos, f.path.find("5.MSG to 3.MSG")) << f.path;
  }
  EXPECT_EQ("message 3.msg", readBytes(area.dir / "3.msg"));
  EXPECT_EQ("message 5.MSG", readBytes(area.dir / "5.MSG"));
  EXPECT_EQ(
      (std::set<std::string>{"1.MSG", "2.MSG", "3.msg", "5.MSG", "7.MSG", "LASTREAD"}),
      area.names());
  EXPECT_EQ(lastRead(10), readBytes(area.dir / "LASTREAD"));
}

TEST(RenumberArea, AVanishedMessageIsAFault) {
  AreaDir area;
  area.messages({"1.MSG"});
  TestRun t;
  setPresent(t.run, {1, 3}, 3);  // 3 was present at the scan and is gone now
  EXPECT_THROW(renumberIn(t.run, area), IoFault);
  EXPECT_EQ(std::set<std::string>{"1.MSG"}, area.names());
}

}  // namespace
