// SPDX-License-Identifier: GPL-2.0-or-later
// velmor on the netmail area that a real tosser wrote (tests/realdata/msg/crashmail):
// every file it leaves in the netmail, BadMail and RecMail directories and its log,
// byte for byte against expected files that were checked by hand once.
//
// After a deliberate change of what a run does, write the expected files anew with
//   VELMOR_UPDATE_EXPECTED=1 ctest --test-dir build -R RealTossedArea
// and read the difference before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kRealMsgs = VELMOR_REALDATA_DIR "/msg/crashmail";
const std::string kExpected = VELMOR_SOURCE_DIR "/tests/e2e/expected/crashmail";

// Every file of `dir` but the stamp, by name. git keeps no empty directory, so an
// expected directory that is missing holds no files.
std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> out;
  if (!dirExists(dir)) return out;
  for (const FoundFile& f : findFiles(dir, "*"))
    if (!f.isDir && f.name != "VELMOR.TIM") out[f.name] = readBytes(dir + "/" + f.name);
  return out;
}

// The node of the tossed area, 2:2448/400, with its points in net 24480; most checks
// on, point remapping off; RecMail and BadMail beside the netmail directory.
void configureTossedNode(NetmailArea& a) {
  a.addRecAndBadMail();
  a.sys.alias(0, {"Sysop", 1, 1}).aliasCount(1);  // both switches on
  a.sys.set(SysByte::transitClearCrash)
      .set(SysByte::transitSetPrivate)
      .set(SysByte::stripImm)
      .set(SysByte::deleteFileRequests)
      .set(SysByte::echomailCheck)
      .set(SysByte::compilePrivateNodes)
      .set(SysByte::compileHeldNodes);
  a.sys.set(SysByte::handleReceivedMail)
      .set(SysByte::keepReceivedMail)
      .set(SysByte::copyBadMail)
      .set(SysByte::ownPointNets)
      .set(SysByte::pointRemapping, 0);
  a.sys.timeZone(99)
      .set(SysByte::areaFixExitCode, 5)
      .set(SysByte::raidExitCode, 6)
      .mainPointNet(24480);
}

TEST(RealTossedArea, LeavesTheExpectedFiles) {
  NetmailArea a;
  configureTossedNode(a);
  for (const FoundFile& f : findFiles(kRealMsgs, "*.MSG")) {
    writeBytes(a.msg(f.name), readBytes(kRealMsgs + "/" + f.name));
    ageFile(a.msg(f.name), 3600);
  }
  ProgramResult r = a.runAt("1996-05-18 09:00:00", {}, {{"FD", a.dir.path()}});
  // AreaFix and Raid mail both arrived: the two codes added.
  EXPECT_EQ(11, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  std::string log = maskLogTimes(readBytes(a.dir / "VELMOR.LOG"));

  const struct {
    const char* sub;
    std::string dir;
  } dirs[] = {{"netmail", a.netmail}, {"bad", a.dir / "bad"}, {"rec", a.dir / "rec"}};
  if (std::getenv("VELMOR_UPDATE_EXPECTED")) {
    for (const auto& d : dirs) {
      std::filesystem::remove_all(kExpected + "/" + d.sub);
      makeDirs(kExpected + "/" + d.sub);
      for (const auto& [name, bytes] : filesOf(d.dir))
        writeBytes(
            std::string(kExpected).append("/").append(d.sub).append("/").append(name),
            bytes);
    }
    writeBytes(kExpected + "/VELMOR.LOG", log);
    GTEST_SKIP() << "expected files written to " << kExpected;
  }
  for (const auto& d : dirs) {
    std::map<std::string, std::string> want = filesOf(kExpected + "/" + d.sub);
    std::map<std::string, std::string> got = filesOf(d.dir);
    EXPECT_EQ(want.size(), got.size()) << d.sub;
    for (const auto& [name, bytes] : want) {
      auto it = got.find(name);
      if (it == got.end()) {
        ADD_FAILURE() << d.sub << "/" << name << " is missing";
        continue;
      }
      EXPECT_EQ(bytes, it->second) << d.sub << "/" << name;
    }
  }
  EXPECT_EQ(readBytes(kExpected + "/VELMOR.LOG"), log);
}

// The tosser's highwater mark in 1.MSG, with a gap at 2: the run and its RENUM keep
// the mark first, with its time and every byte but its number, and close the gaps
// from 2 upward. The number goes from 23 to 9, below the echomail returned in 10.MSG,
// and to 8 as the gap at 2 closes below it.
TEST(RealTossedArea, HighwaterMarkStaysFirstThroughARunAndRenum) {
  NetmailArea a;
  configureTossedNode(a);
  int copied = 0;
  for (const FoundFile& f : findFiles(kRealMsgs, "*.MSG")) {
    if (f.name == "2.MSG") continue;
    writeBytes(a.msg(f.name), readBytes(kRealMsgs + "/" + f.name));
    ageFile(a.msg(f.name), 3600);
    ++copied;
  }
  const std::string mark = readBytes(kRealMsgs + "/1.MSG");
  const FileTime markTime = getFileTime(a.msg("1.MSG"));
  makeDirs(a.dir / "fd");
  ProgramResult r = a.runAt("1996-05-18 09:00:00", {"RENUM"}, {{"FD", a.dir / "fd"}});
  EXPECT_EQ(11, r.exitCode) << r.out << r.err;
  std::string lowered = mark;
  lowered[184] = 8;
  EXPECT_EQ(lowered, readBytes(a.msg("1.MSG")));
  EXPECT_EQ(markTime, getFileTime(a.msg("1.MSG")));
  const std::string log = maskLogTimes(readBytes(a.dir / "VELMOR.LOG"));
  EXPECT_NE(
      std::string::npos,
      log.find("* --:--:--  highwater mark 1.MSG lowered from 23 to 9 for 10.MSG\r\n"
               "! --:--:--  unknown dest."))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("* --:--:--  highwater mark 1.MSG lowered from 9 to 8 for the "
                     "renumbering\r\n"))
      << log;
  EXPECT_NE(std::string::npos, r.out.find(" 23 ->  22")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("->   1")) << r.out;
  // What is left is numbered 1, 2, 3 ... without a gap, the mark still first.
  std::vector<int> numbers;
  for (const FoundFile& f : findFiles(a.netmail, "*.MSG"))
    numbers.push_back(std::stoi(f.name));
  std::sort(numbers.begin(), numbers.end());
  ASSERT_LT(1u, numbers.size());
  EXPECT_EQ(size_t(copied), numbers.size());  // nothing of this area leaves it
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(int(i + 1), numbers[i]);
  EXPECT_NE(mark, readBytes(a.msg("2.MSG")));
  EXPECT_TRUE(exists(a.dir / "fd/FDRESCAN.NOW"));
}

}  // namespace
