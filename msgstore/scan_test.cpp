// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail scan, the next free numbers and the stamp file, on real directories.
#include "msgstore/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgstore/message_file.h"
#include "msgstore/renumber.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

// A netmail directory beside a start directory that is current while the test runs.
struct ScanDir {
  TempDir dir;
  TestRun t;
  StepRun& run = t.run;
  MessageWork& work = t.work;
  std::string saved = currentDir();
  ScanDir() {
    InitialiseRun(run);
    makeDirs(dir / "start");
    makeDirs(dir / "netmail");
    run.config.netmailDir = dir / "netmail";
    run.state.StartDir = dir / "start";
    changeDir(dir / "start");
  }
  ~ScanDir() { changeDir(saved); }
  std::string net(const std::string& name) const { return dir / ("netmail/" + name); }
  void put(const std::string& name, size_t size = 200, int secondsAgo = 60) {
    writeBytes(net(name), std::string(size, 'm'));
    ageFile(net(name), secondsAgo);
  }
  void stamp(int secondsAgo) {
    writeBytes(net("VELMOR.TIM"), "");
    ageFile(net("VELMOR.TIM"), secondsAgo);
  }
  void countNext() {
    countNextFreeNumbers(run.area, run.config, run.os.console, run.log, run.state.error);
  }
  // The scan; the exit code of a stop, 0 otherwise.
  int scan() {
    try {
      scanNetmailDir(run.area, run.config, run.state.GoldEdMode, run.state.SavedDriveDir,
                     run.os.console, run.log, run.state.error);
    } catch (const RunStop& stop) {
      return stop.exitCode;
    }
    return 0;
  }
  std::string marked(const std::bitset<kMaxMsgNo + 1>& flags) const {
    std::string s;
    for (int n = 0; n <= kMaxMsgNo; ++n)
      if (flags[size_t(n)]) s += std::to_string(n) + " ";
    return s;
  }
};

TEST(ScanNetmailDir, MarksPresentAndNewMessages) {
  ScanDir s;
  s.stamp(100);
  s.put("3.MSG", 200, 50);      // new
  s.put("7.msg", 200, 200);     // older than the stamp: present only
  s.put("12.Msg", 200, 10);     // new, any case
  s.put("13.MSG", 32000, 10);   // too large: present, never new
  s.put("14.MSG", 31999, 10);   // new
  s.put("NOTES.MSG", 200, 10);  // not a number: nothing
  s.put("0.MSG", 200, 10);      // no message 0
  s.put("15.TXT", 200, 10);     // not a message name
  makeDirs(s.net("16.MSG"));    // a directory is no message file
  // A time equal to the stamp is not new.
  writeBytes(s.net("20.MSG"), "x");
  setFileTime(s.net("20.MSG"), getFileTime(s.net("VELMOR.TIM")));
  EXPECT_EQ(0, s.scan());
  EXPECT_EQ("3 7 12 13 14 20 ", s.marked(s.run.area.presentFlags));
  EXPECT_EQ("3 12 14 ", s.marked(s.run.area.newFlags));
  EXPECT_EQ(3, s.run.area.firstNew);
  EXPECT_EQ(14, s.run.area.lastNew);
  EXPECT_EQ(20, s.run.area.highestPresent);
  EXPECT_EQ(s.dir / "netmail", currentDir());
  EXPECT_EQ(s.dir / "netmail", s.run.area.netmailHostDir);
  EXPECT_EQ(getFileTime(s.net("VELMOR.TIM")), s.run.area.timStamp);
  EXPECT_EQ("", s.t.out);
  EXPECT_EQ("", s.run.state.SavedDriveDir);  // the path names no drive
}

// A name that is not the number's plain decimal form is the message under the name
// the scan found; the plain name wins when both are there.
TEST(ScanNetmailDir, OtherNamesOfANumberAreKept) {
  ScanDir s;
  s.put("05.MSG");
  s.put("007.msg");
  s.put("7.MSG");
  s.put("9.msg");
  EXPECT_EQ(0, s.scan());
  EXPECT_EQ("5 7 9 ", s.marked(s.run.area.newFlags));
  const struct {
    uint16_t number;
    const char* name;
  } cases[] = {{5, "05.MSG"}, {7, "7.MSG"}, {9, "9.msg"}, {11, "11.MSG"}};
  for (const auto& c : cases) {
    s.run.msg.currentMsgNo = c.number;
    EXPECT_EQ(c.name, currentMessageName(s.work)) << c.number;
  }
}

// A tosser's highwater mark in 1.MSG is present, so the numbers after it stay right,
// but never new; mail at 1 with another subject is mail, and so is a mark elsewhere.
TEST(ScanNetmailDir, HighwaterMarkIsPresentButNeverNew) {
  MsgFileBuilder mark;
  mark.from("CrashMail II").to("All").subject("HighWater mark").replyTo(23);
  MsgFileBuilder mail;
  mail.from("Hans Muster").to("Test Sysop").subject("HighWater mark?").route(1, 2, 3, 4);
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* present;
    const char* fresh;
    bool highwater;
  } cases[] = {
      {"the mark and mail",
       {{"1.MSG", mark.file("")}, {"2.MSG", mail.file("x")}},
       "1 2 ",
       "2 ",
       true},
      {"lower-case name", {{"1.msg", mark.file("")}}, "1 ", "", true},
      {"a second name for 1",
       {{"1.MSG", mark.file("")}, {"01.MSG", mail.file("")}},
       "1 ",
       "",
       true},
      {"mail at 1", {{"1.MSG", mail.file("")}}, "1 ", "1 ", false},
      {"a mark at 3 is mail", {{"3.MSG", mark.file("")}}, "3 ", "3 ", false},
  };
  for (const auto& c : cases) {
    ScanDir s;
    for (const auto& [name, bytes] : c.files) {
      writeBytes(s.net(name), bytes);
      ageFile(s.net(name), 60);
    }
    EXPECT_EQ(0, s.scan()) << c.what;
    EXPECT_EQ(c.present, s.marked(s.run.area.presentFlags)) << c.what;
    EXPECT_EQ(c.fresh, s.marked(s.run.area.newFlags)) << c.what;
    EXPECT_EQ(c.highwater, s.run.area.highwaterMark) << c.what;
  }
}

TEST(ScanNetmailDir, EmptyAndSingleMessageAreas) {
  {
    ScanDir s;
    s.stamp(100);
    EXPECT_EQ(0, s.scan());
    EXPECT_EQ(0, s.run.area.firstNew);
    EXPECT_EQ(0, s.run.area.lastNew);
    EXPECT_EQ(0, s.run.area.highestPresent);
  }
  {
    ScanDir s;
    s.stamp(100);
    s.put("2000.MSG", 300, 5);
    EXPECT_EQ(0, s.scan());
    EXPECT_EQ(2000, s.run.area.firstNew);
    EXPECT_EQ(2000, s.run.area.lastNew);
    EXPECT_EQ(2000, s.run.area.highestPresent);
  }
}

TEST(ScanNetmailDir, NoStampOrGoldEdMakesEverythingNew) {
  for (bool golded : {false, true}) {
    ScanDir s;
    if (golded) s.stamp(0);  // a stamp newer than every message, ignored
    s.run.state.GoldEdMode = golded;
    s.put("1.MSG", 200, 5000);
    s.put("2.MSG", 200, 50);
    s.put("3.MSG", 32000, 50);
    EXPECT_EQ(0, s.scan());
    EXPECT_EQ("1 2 ", s.marked(s.run.area.newFlags)) << golded;
    EXPECT_EQ(FileTime{}, s.run.area.timStamp);
    EXPECT_EQ(golded ? "" : "Can't find VELMOR.TIM\n", s.t.out);
  }
}

TEST(ScanNetmailDir, StampFoundIgnoringCase) {
  ScanDir s;
  writeBytes(s.net("velmor.tim"), "");
  ageFile(s.net("velmor.tim"), 100);
  s.put("1.MSG", 200, 200);
  EXPECT_EQ(0, s.scan());
  EXPECT_EQ("", s.t.out);
  EXPECT_EQ("", s.marked(s.run.area.newFlags));
}

TEST(ScanNetmailDir, NumbersAbove2000StopWithError12) {
  for (const char* name : {"2001.MSG", "-5.MSG", "70000.MSG"}) {
    ScanDir s;
    s.put(name);
    EXPECT_EQ(12, s.scan()) << name;
    EXPECT_EQ(12, s.run.state.error.code);
    EXPECT_EQ("highest msg # in your netmailarea is greater that 2000.",
              s.run.state.error.reason.view());
  }
}

TEST(ScanNetmailDir, MissingDirectoryStopsWithError14) {
  ScanDir s;
  s.run.config.netmailDir = "C:\\FD\\NETMAIL";  // a drive with no directory behind it
  EXPECT_EQ(14, s.scan());
  EXPECT_EQ("Can't change to C:\\FD\\NETMAIL", s.run.state.error.reason.view());
  EXPECT_EQ(s.dir / "start", s.run.state.SavedDriveDir);  // the path names a drive
  EXPECT_EQ(s.dir / "start", currentDir());
}

TEST(ScanNetmailDir, DrivePathThroughTheEnvironment) {
  ScanDir s;
  setenv("VELMOR_DRIVE_N", s.dir.path().c_str(), 1);
  s.run.config.netmailDir = "N:\\NETMAIL";
  s.put("4.MSG");
  EXPECT_EQ(0, s.scan());
  unsetenv("VELMOR_DRIVE_N");
  EXPECT_EQ(4, s.run.area.lastNew);
  EXPECT_EQ(s.dir / "start", s.run.state.SavedDriveDir);
}

TEST(ScanNetmailDir, ReadOnlyFilesAreRepaired) {
  ScanDir s;
  s.stamp(100);
  s.put("5.MSG");
  s.put("NOTES.MSG");
  chmod(s.net("5.MSG").c_str(), 0444);
  chmod(s.net("NOTES.MSG").c_str(), 0440);
  EXPECT_EQ(0, s.scan());
  struct stat st;
  ASSERT_EQ(0, stat(s.net("5.MSG").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(s.net("NOTES.MSG").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);  // not a message number, repaired all the same
  const std::string warning = "WARNING: Have changed a READ-ONLY message to NORMAL !\n\n";
  EXPECT_EQ(warning + warning, s.t.out);
  EXPECT_EQ("5 ", s.marked(s.run.area.newFlags));
}

// A symlink (to a message, read-only or not), a FIFO or a hard link of a message's
// name keeps its number taken but is never new, never repaired and never opened; a
// warning names each. A stamp that is a symlink counts as none.
TEST(ScanNetmailDir, SymlinksFifosAndHardLinksArePresentButNeverNew) {
  ScanDir s;
  s.stamp(100);
  makeDirs(s.dir / "outside");
  const std::string target = s.dir / "outside/mail";
  writeBytes(target, std::string(200, 'm'));
  chmod(target.c_str(), 0444);
  ASSERT_EQ(0, symlink(target.c_str(), s.net("5.MSG").c_str()));
  ASSERT_EQ(0, mkfifo(s.net("6.MSG").c_str(), 0600));
  const std::string linked = s.dir / "outside/linked";
  writeBytes(linked, std::string(200, 'm'));
  chmod(linked.c_str(), 0444);
  ASSERT_EQ(0, link(linked.c_str(), s.net("8.MSG").c_str()));
  s.put("7.MSG", 200, 10);
  EXPECT_EQ(0, s.scan());
  EXPECT_EQ("5 6 7 8 ", s.marked(s.run.area.presentFlags));
  EXPECT_EQ("7 ", s.marked(s.run.area.newFlags));
  EXPECT_EQ(8, s.run.area.highestPresent);
  struct stat st;
  ASSERT_EQ(0, stat(target.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(linked.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 0777);
  EXPECT_NE(std::string::npos,
            s.t.out.find("WARNING: 8.MSG is a hard link, not a message; left alone\n"))
      << s.t.out;
  EXPECT_NE(
      std::string::npos,
      s.t.out.find("WARNING: 5.MSG is a symbolic link, not a message; left alone\n"))
      << s.t.out;
  EXPECT_NE(std::string::npos, s.t.out.find("WARNING: 6.MSG is a FIFO, a device or a "
                                            "socket, not a message; left alone\n"))
      << s.t.out;
  EXPECT_EQ(std::string::npos, s.t.out.find("READ-ONLY")) << s.t.out;

  // The stamp linked to a file of a later time would hide message 7: it is none.
  std::remove(s.net("VELMOR.TIM").c_str());
  writeBytes(s.dir / "outside/future", "");
  setFileTime(s.dir / "outside/future", FileTime{4102444800, 0});  // 2100
  ASSERT_EQ(0, symlink((s.dir / "outside/future").c_str(), s.net("VELMOR.TIM").c_str()));
  s.t.out.clear();
  EXPECT_EQ(0, s.scan());
  EXPECT_EQ("7 ", s.marked(s.run.area.newFlags));
  EXPECT_EQ(FileTime{}, s.run.area.timStamp);
  EXPECT_NE(std::string::npos, s.t.out.find("Can't find VELMOR.TIM")) << s.t.out;
}

// The start-up reads the netmail directory once: the next free number and the scan take
// that reading while the directory is unchanged (each file's status is asked anew), and
// read the directory again once a message has come meanwhile.
TEST(ScanNetmailDir, TheStartUpsReadingServesUntilTheDirectoryChanges) {
  for (bool arrives : {false, true}) {
    ScanDir s;
    s.stamp(100);
    s.put("3.MSG", 200, 50);
    s.put("7.MSG", 200, 200);
    letFileClockTick();
    // Start-up's one reading of the netmail directory.
    ASSERT_TRUE(tryListDirectory(resolvePath(s.run.config.netmailDir.view()),
                                 &s.run.area.netmailListing));
    const uint64_t before = directoryListingCount();
    ageFile(s.net("7.MSG"), 10);  // written again: newer than the stamp now
    if (arrives) s.put("9.MSG", 200, 10);
    s.countNext();
    ASSERT_EQ(0, s.scan());
    EXPECT_EQ(arrives ? 2u : 0u, directoryListingCount() - before) << arrives;
    EXPECT_EQ(arrives ? 10 : 8, s.run.area.nextNetmailNo) << arrives;
    EXPECT_EQ(arrives ? "3 7 9 " : "3 7 ", s.marked(s.run.area.newFlags));
    EXPECT_EQ(arrives ? "3 7 9 " : "3 7 ", s.marked(s.run.area.presentFlags));
  }
}

TEST(NextFreeNumber, HighestPlusOne) {
  struct Case {
    std::vector<std::string> names;
    uint16_t next;
  };
  const Case cases[] = {
      {{}, 1},
      {{"1.MSG", "7.MSG", "12345678.MSG"}, 12346},  // the number cut to five characters
      {{"3.msg", "9.Msg", "NOTES.MSG", "20.TXT"}, 10},
      {{"-5.MSG", "2.MSG"}, 3},     // negative as a signed number
      {{"40000.MSG", "2.MSG"}, 3},  // above 32767: negative too
      {{"32767.MSG"}, 32768},
  };
  for (const Case& c : cases) {
    ScanDir s;
    makeDirs(s.dir / "bad");
    for (const std::string& n : c.names) writeBytes(s.dir / ("bad/" + n), "x");
    EXPECT_EQ(c.next, nextFreeNumber(s.run.os.console, s.run.log, s.run.state.error,
                                     s.dir / "bad"))
        << c.names.size();
    EXPECT_EQ(s.dir / "start", currentDir());
  }
}

TEST(NextFreeNumber, CountedForConfiguredDirectoriesOnly) {
  ScanDir s;
  makeDirs(s.dir / "bad");
  writeBytes(s.dir / "bad/4.MSG", "x");
  writeBytes(s.net("9.MSG"), "x");
  s.run.config.badMailDir = s.dir / "bad";
  s.countNext();
  EXPECT_EQ(5, s.run.area.nextBadMailNo);
  EXPECT_EQ(0, s.run.area.nextRecMailNo);
  EXPECT_EQ(10, s.run.area.nextNetmailNo);
  showNextFreeNumbers(s.run.area, s.run.config, s.run.os.console);
  EXPECT_EQ("Next message in BadMail: " + s.dir / "bad" + " is 5\n" +
                "Next message in RecMail:  is 0\n" +
                "Next message in Netmail: " + s.dir / "netmail" + " is 10\n",
            s.t.out);

  s.run.config.recMailDir = "rec";  // relative to the start directory, missing
  try {
    s.countNext();
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(13, stop.exitCode);
  }
  EXPECT_EQ("Can't change to rec", s.run.state.error.reason.view());
  EXPECT_EQ(s.dir / "start", currentDir());
}

// The stamp is the time the scan read the area: a message written while the run
// works, after the scan, is newer than it, and the next scan takes it.
TEST(TouchTimeStamp, TheStampIsTheTimeBeforeTheScanReadTheArea) {
  ScanDir s;
  s.stamp(100);
  s.put("3.MSG", 200, 10);
  ASSERT_EQ(0, s.scan());
  EXPECT_EQ("3 ", s.marked(s.run.area.newFlags));
  writeBytes(s.net("9.MSG"), std::string(200, 't'));  // tossed meanwhile
  EXPECT_LT(s.run.area.runStamp, getFileTime(s.net("9.MSG")));
  ageFile(s.net("3.MSG"), 60);  // as the run leaves what it worked on
  touchTimeStamp(s.run.area, s.run.config);
  EXPECT_EQ(s.run.area.runStamp, getFileTime(s.net("VELMOR.TIM")));
  ASSERT_EQ(0, s.scan());
  EXPECT_EQ("9 ", s.marked(s.run.area.newFlags));
}

TEST(TouchTimeStamp, CreatesOrRenewsTheStamp) {
  ScanDir s;
  touchTimeStamp(s.run.area, s.run.config);  // before any scan: the configured directory
  EXPECT_EQ("", readBytes(s.net("VELMOR.TIM")));
  writeBytes(s.net("velmor.tim"), "old contents");
  std::remove(s.net("VELMOR.TIM").c_str());
  ageFile(s.net("velmor.tim"), 3600);
  FileTime old = getFileTime(s.net("velmor.tim"));
  ASSERT_EQ(0, s.scan());
  touchTimeStamp(s.run.area, s.run.config);
  EXPECT_EQ("", readBytes(s.net("velmor.tim")));  // emptied, no second file
  EXPECT_EQ(1u, findFiles(s.dir / "netmail", "VELMOR.TIM").size());
  EXPECT_LT(old, getFileTime(s.net("velmor.tim")));
  // A message written before the stamp is not new in the next scan.
  s.put("1.MSG", 200, 1);
  touchTimeStamp(s.run.area, s.run.config);
  ASSERT_EQ(0, s.scan());
  EXPECT_EQ(0, s.run.area.lastNew);
}

// Once the scan has found the area, its files are reached through the netmail
// directory's path: with any other directory current, every message goes where it
// should and the messages are still named by their names alone.
TEST(NetmailArea, ReachedByItsPathWhateverDirectoryIsCurrent) {
  ScanDir s;
  s.stamp(100);
  s.put("2.msg", 200, 10);
  s.put("4.MSG", 200, 10);
  writeBytes(s.net("lastread"), std::string("\x04\0\0\0", 4));
  makeDirs(s.dir / "bad");
  s.run.config.badMailDir = s.dir / "bad";
  s.run.area.nextBadMailNo = 1;
  ASSERT_EQ(0, s.scan());
  ASSERT_TRUE(changeDir(s.dir / "start"));

  StepRun& run = s.run;
  MessageWork& work = s.t.work;
  run.msg.currentMsgNo = 4;
  EXPECT_EQ("4.MSG", currentMessageName(work));
  run.msg.currentMsgNo = 2;
  moveToBadMail(work);
  EXPECT_TRUE(fileExists(s.dir / "bad/1.msg"));
  run.area.nextNetmailNo = 9;
  EXPECT_EQ(CreatedMessage::Next, createMessage(work));
  EXPECT_EQ("9.MSG", currentMessageName(work));  // the case the area uses
  commitMessage(work);
  EXPECT_TRUE(renumberArea(run.area, run.config, run.os.console, run.log));
  touchTimeStamp(run.area, run.config);

  std::vector<std::string> names;
  for (const FoundFile& f : findFiles(s.dir / "netmail", "*")) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"1.MSG", "9.MSG", "VELMOR.TIM", "lastread"}),
            names);
  EXPECT_EQ(std::string("\x01\0\0\0", 4), readBytes(s.net("lastread")));
  EXPECT_EQ(run.area.runStamp, getFileTime(s.net("VELMOR.TIM")));
  EXPECT_TRUE(findFiles(s.dir / "start", "*").empty());
  EXPECT_EQ(s.dir / "start", currentDir());
}

}  // namespace
