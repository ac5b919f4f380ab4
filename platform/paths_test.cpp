// SPDX-License-Identifier: GPL-2.0-or-later
// Path texts, joining and case-insensitive lookup.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "tests/testutil/testutil.h"

namespace {

TEST(HostPath, DosAndUnixTexts) {
  setenv("VELMOR_DRIVE_C", "/srv/c", 1);
  setenv("VELMOR_DRIVE_D", "/srv/d/", 1);
  unsetenv("VELMOR_DRIVE_Q");
  EXPECT_EQ("/srv/c/FD/NETMAIL", hostPath("C:\\FD\\NETMAIL"));
  EXPECT_EQ("/srv/c/FD/NETMAIL", hostPath("c:\\FD\\NETMAIL"));
  EXPECT_EQ("/srv/d/MAIL", hostPath("D:\\MAIL"));
  EXPECT_EQ("/srv/c/FD", hostPath("C:FD"));  // drive-relative: from the drive's root
  EXPECT_EQ("/srv/c/", hostPath("C:"));
  EXPECT_EQ("/var/spool/ftn", hostPath("/var/spool/ftn"));
  EXPECT_EQ("NET/1.MSG", hostPath("NET\\1.MSG"));
  EXPECT_EQ("", hostPath(""));
  EXPECT_EQ(0u, hostPath("Q:\\X").find("/nonexistent/"));  // a drive without a variable
}

TEST(HostCause, NamesTheHostPathOrTheMissingDrive) {
  TempDir dir;
  makeDirs(dir / "Fido/NetMail");
  setenv("VELMOR_DRIVE_C", dir.path().c_str(), 1);
  setenv("VELMOR_DRIVE_E", "", 1);  // set but empty names no directory either
  unsetenv("VELMOR_DRIVE_Q");
  struct Case {
    std::string text;
    int err;
    std::string cause;
  } cases[] = {
      {"q:\\FD", ENOENT,
       "q:\\FD: VELMOR_DRIVE_Q is not set, so drive Q: names no directory"},
      {"E:\\", ENOENT, "E:\\: VELMOR_DRIVE_E is not set, so drive E: names no directory"},
      {"C:\\FIDO\\NETMAIL\\X", ENOENT,  // the case found on disk, the rest as given
       "C:\\FIDO\\NETMAIL\\X (host path " + dir / "Fido/NetMail/X" +
           "): No such file or directory"},
      {"/srv/none", EACCES, "/srv/none: Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cause, hostCause(c.text, c.err)) << c.text;
  EXPECT_EQ("VELMOR_DRIVE_Q", missingDriveVariable("Q:\\X"));
  EXPECT_EQ("", missingDriveVariable("C:\\X"));
  EXPECT_EQ("", missingDriveVariable("/srv/c"));
  unsetenv("VELMOR_DRIVE_C");
  unsetenv("VELMOR_DRIVE_E");
}

TEST(JoinPath, SeparatorFollowsTheText) {
  EXPECT_EQ("C:\\FD\\VELMOR.LOG", joinPath("C:\\FD", "VELMOR.LOG"));
  EXPECT_EQ("/opt/velmor/VELMOR.LOG", joinPath("/opt/velmor", "VELMOR.LOG"));
  EXPECT_EQ("C:\\VELMOR.LOG", joinPath("C:\\", "VELMOR.LOG"));
  EXPECT_EQ("VELMOR.LOG", joinPath("", "VELMOR.LOG"));
}

TEST(Wildcard, DosMatchingIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "1.MSG", true},
      {"*.MSG", "12.msg", true},
      {"*.MSG", "1.MSG.bak", false},
      {"*.MSG", "VELMOR.TIM", false},
      {"NODELIST.???", "NODELIST.280", true},
      {"NODELIST.???", "nodelist.txt", true},
      {"NODELIST.???", "NODELIST.2800", false},
      {"NODELIST.???", "NODELIST.28", true},
      {"FDINSESS.*", "FDINSESS.001", true},
      {"FDINSESS.*", "FDINSESS", false},
      {"*", "anything", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.match, wildcardMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
}

TEST(ResolveCase, FindsEachComponentIgnoringCase) {
  TempDir t;
  makeDirs(t / "NetMail");
  writeBytes(t / "NetMail/1.msg", "x");
  EXPECT_EQ(t / "NetMail/1.msg", resolveCase(t / "NETMAIL/1.MSG"));
  EXPECT_EQ(t / "NetMail/1.msg", resolveCase(t / "netmail/1.msg"));
  EXPECT_EQ(t / "NetMail/2.MSG", resolveCase(t / "NETMAIL/2.MSG"));  // new name kept
  EXPECT_EQ(t / "nothere/1.MSG", resolveCase(t / "nothere/1.MSG"));
}

// The last name looked up alone in a directory that exists as given, and the walk
// over every component: both give the same answers.
TEST(ResolveCase, LastNameInAnExistingDirectory) {
  TempDir t;
  makeDirs(t / "NetMail");
  writeBytes(t / "NetMail/1.msg", "x");
  writeBytes(t / "NetMail/3.Msg", "x");
  writeBytes(t / "NetMail/4.MSG", "x");
  struct Case {
    std::string given, want;
  } cases[] = {
      {"NetMail/1.MSG", "NetMail/1.msg"},   // the lower-case name
      {"NetMail/3.MSG", "NetMail/3.Msg"},   // mixed case: found by reading the directory
      {"NetMail/4.msg", "NetMail/4.MSG"},   // a lower-case text, an upper-case name
      {"NetMail/2.MSG", "NetMail/2.MSG"},   // missing: kept as given
      {"NetMail//1.MSG", "NetMail/1.msg"},  // a doubled slash is folded by the walk
      {"NetMail/./1.MSG", "NetMail/./1.msg"},
      {"NetMail/../NetMail/3.MSG", "NetMail/../NetMail/3.Msg"},
      {"NetMail/..", "NetMail/.."},
      {"NETMAIL/1.MSG/", "NetMail/1.msg/"},
  };
  for (const Case& c : cases) EXPECT_EQ(t / c.want, resolveCase(t / c.given)) << c.given;
  // Relative to the current directory, as the netmail names are.
  char was[4096];
  ASSERT_NE(nullptr, getcwd(was, sizeof was));
  ASSERT_EQ(0, chdir((t / "NetMail").c_str()));
  EXPECT_EQ("1.msg", resolveCase("1.MSG"));
  EXPECT_EQ("3.Msg", resolveCase("3.MSG"));
  EXPECT_EQ("2.MSG", resolveCase("2.MSG"));
  EXPECT_EQ("./1.msg", resolveCase("./1.MSG"));
  ASSERT_EQ(0, chdir(was));
}

}  // namespace
