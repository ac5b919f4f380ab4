// Path texts, joining and case-insensitive lookup.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

}  // namespace
