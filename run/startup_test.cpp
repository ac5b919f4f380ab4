// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up steps: path expansion, date texts, the address and option lines, the
// language file and the timing line.
#include "run/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/files.h"
#include "tests/testutil/run_fixture.h"

namespace {

TEST(ExpandConfigPath, Cases) {
  EnvGuard env;
  env.set("MAILDIR", "D:\\FD");
  env.set("X", "A");
  env.set("A", "first");
  env.set("B", "second");
  // This value alone has 42 characters, so the result is cut inside it: the last two letters and
  // all of "\NETMAIL" are lost, and the path ends in the backslash that is its 40th character.
  env.set("LONGVALUE", "C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\\THAT\\GOES\\ON");
  struct Case {
    const char* path;
    const char* prefix;
    const char* result;
  } cases[] = {
      {"%MAILDIR%\\NET", "", "D:\\FD\\NET"},
      {"C:\\%X%\\NET", "", "C:\\A\\NET"},
      {"%A%\\%B%", "", "first\\%B%"},
      {"%maildir%\\NET", "", "D:\\FD\\NET"},  // names are looked up in upper case
      {"C:\\%NOSUCHVAR%\\NET", "", "C:\\\\NET"},
      {"C:\\50%\\NET", "", "C:\\50%\\NET"},  // a single "%" stays as it is
      {"\\\\MAIL\\NET", "F:", "F:\\MAIL\\NET"},
      {"\\\\MAIL\\NET", "", "\\MAIL\\NET"},
      {"C:\\MAIL\\\\NET", "F:", "F::\\MAIL\\\\NET"},  // the first character gives way
      {"%LONGVALUE%\\NETMAIL", "", "C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\\THAT\\GOES\\"},
      {"", "F:", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, ExpandConfigPath(c.path, c.prefix)) << c.path;
}

// What start-up fills in and expands; what the record configures stays.
TEST(PrepareConfig, DefaultsAndExpansions) {
  EnvGuard env;
  env.set("MAILDIR", "D:\\FD");
  env.set("POINTNET", "30000");
  SystemConfig c;
  c.netmailDir = "\\\\MAIL\\NET";
  c.systemDir = "%MAILDIR%\\SYS";
  c.highlightColour = 0x1E;
  // The count covers one entry with a domain and one without: the first gets its "@", the second
  // must stay empty. The entry at index 2 holds a text so that a loop running too far would show.
  c.akaCount = 2;
  c.akas[0].domain = "fidonet";
  c.akas[2].domain = "beyond";  // past the count
  PrepareConfig(c, "F:");
  EXPECT_EQ("F:\\MAIL\\NET", c.netmailDir.view());
  EXPECT_EQ("D:\\FD\\SYS", c.systemDir.view());
  // An empty path holds no doubled backslash, so the prefix "F:" doesn't turn it into a path.
  EXPECT_EQ("", c.logPath.view());
  EXPECT_EQ(7, c.normalColour);
  EXPECT_EQ(0x1E, c.highlightColour);
  EXPECT_EQ(3, c.thirdColour);
  EXPECT_EQ(14, c.warningColour);
  EXPECT_EQ("@fidonet", c.akas[0].domain.view());
  EXPECT_EQ("", c.akas[1].domain.view());
  EXPECT_EQ("beyond", c.akas[2].domain.view());
  EXPECT_EQ("Quillfeder", c.areaFixAltName.view());
  EXPECT_EQ(30000, c.mainPointNet);

  SystemConfig own;
  own.areaFixAltName = "Robbie";
  // POINTNET is still 30000 in the environment here, so keeping 24480 shows that the record's
  // number wins.
  own.mainPointNet = 24480;
  PrepareConfig(own, {});
  EXPECT_EQ("Robbie", own.areaFixAltName.view());
  EXPECT_EQ(24480, own.mainPointNet);
}

TEST(PrepareRunDates, LogAndHeaderDates) {
  TestRun t;
  InitialiseRun(t.run);
  PrepareRunDates(t.run);
  EXPECT_EQ("Sat 05 Jan 1991 13:38", t.run.texts.logDateText.view());
  // The text has 19 characters and a closing NUL that belongs to the field. The length 20 is given
  // because a std::string made from the literal alone would end before the NUL.
  EXPECT_EQ(std::string("05 Jan 91  13:38:55\0", 20), t.run.texts.ftsDateText.view());
  // The numbers are year, month, day, weekday (1 is Monday), hour, minute and second. The
  // single-digit times check the leading zeros in "09:05:07".
  TestRun later("", {2026, 12, 21, 1, 9, 5, 7});
  PrepareRunDates(later.run);
  EXPECT_EQ("Mon 21 Dec 2026 09:05", later.run.texts.logDateText.view());
  EXPECT_EQ(std::string("21 Dec 26  09:05:07\0", 20), later.run.texts.ftsDateText.view());
}

TEST(InitialiseRun, DefaultsOfTheRunState) {
  TestRun t;
  InitialiseRun(t.run);
  EXPECT_TRUE(t.run.state.Verbose);
  EXPECT_EQ(" ", t.run.state.VersionSuffix.view());
  EXPECT_EQ("To:   ", t.run.state.ToLabel.view());
  // The counter starts at the seconds since midnight: 46800 + 2280 + 55 = 49135 for 13:38:55.
  EXPECT_EQ(uint32_t(13 * 3600 + 38 * 60 + 55), t.run.texts.msgidCounter);
  EXPECT_EQ(DateToDayNumber(5, 1, 1991), t.run.state.today);
}

TEST(ShowOwnAddress, WithDomainAndPointNet) {
  EnvGuard env;
  env.set("POINTNET", "30000");
  TestRun t;
  t.run.texts.own.addressText = "2:2448/400.0";
  t.run.texts.own.domainText = "@fidonet";
  PrepareConfig(t.run.config, {});
  ShowOwnAddress(t.run);
  // Two line ends: one closes the pointnet part, the other is the one written in every case.
  EXPECT_EQ("working as : 2:2448/400.0@fidonet - [.Net=30000]\n\n", t.out);
  EXPECT_EQ(30000, t.run.config.mainPointNet);

  TestRun q;
  q.run.state.Verbose = false;
  // Not a number, so the pointnet stays 0; with Verbose off only the closing line end is left.
  env.set("POINTNET", "abc");
  PrepareConfig(q.run.config, {});
  ShowOwnAddress(q.run);
  EXPECT_EQ("\n", q.out);
  EXPECT_EQ(0, q.run.config.mainPointNet);
}

TEST(ShowOptionFlags, InTheirOrder) {
  TestRun t;
  SystemConfig& c = t.run.config;
  // pointRemapping and languageMarker are left at 0 on purpose: those two print their words when
  // off, so all nine words appear.
  c.stripImm = c.transitClearCrash = c.clearInTransit = c.moveBadOrigin = c.moveBadDest =
      1;
  c.echomailCheck = c.multiNet = 1;
  ShowOptionFlags(t.run);
  EXPECT_EQ("NORMP GER Flags Crash Tran Org Dest NoEcho MNetW \n\n", t.out);
  TestRun u;
  u.run.config.pointRemapping = 1;
  u.run.config.languageMarker = 1;
  ShowOptionFlags(u.run);
  EXPECT_EQ("\n\n", u.out);
}

TEST(LoadLanguageFile, PadsLabelsToTen) {
  TempDir dir;
  TestRun t;
  InitialiseRun(t.run);
  t.run.state.systemDir = dir.path();
  LoadLanguageFile(t.run);  // missing: the labels stay
  EXPECT_EQ("From: ", t.run.state.FromLabel.view());
  // The name is in lower case while the code asks for VELMOR.LNG, so the lookup has to ignore
  // case. The four lines mix CR LF with a bare LF, and the missing fifth must come out empty.
  // "Absender:" has nine characters and gets one blank; the second line is longer than ten and is
  // not cut.
  writeBytes(dir / "velmor.lng",
             "Absender:\r\nEmpfaenger der Post\nBetreff\r\nvorher\r\n");
  LoadLanguageFile(t.run);
  EXPECT_EQ("Absender: ", t.run.state.FromLabel.view());
  EXPECT_EQ("Empfaenger der Post", t.run.state.ToLabel.view());
  EXPECT_EQ("Betreff   ", t.run.state.SubjectLabel.view());
  EXPECT_EQ("vorher", t.run.state.TextFollowsLine.view());
  EXPECT_EQ("", t.run.state.TextEndsLine.view());
}

TEST(FinishRun, TimingLine) {
  TestRun t;
  InitialiseRun(t.run);
  TempDir netmail;  // where the run's end renews VELMOR.TIM
  t.run.config.netmailDir = netmail.path();
  // The fixture's clock stands at 100.0, so this start gives a run of 3.3 seconds.
  t.run.state.StartTicks = 100.0 - 3.3;
  EXPECT_EQ(0, FinishRun(t.run));
  // The two blanks before "for" are the default version suffix, itself one blank, and the blank
  // that starts " for ".
  EXPECT_EQ("\n\nUsing Velmor 4.24  for 3.30 seconds\n", t.out);
  EXPECT_TRUE(exists(netmail / "VELMOR.TIM"));
}

}  // namespace
