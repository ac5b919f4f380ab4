// SPDX-License-Identifier: GPL-2.0-or-later
// velmor scanning a netmail area as a sysop runs it: which messages it visits and in
// what order, the stamp file VELMOR.TIM, the stops for a bad area (VELMOR.ERR and the
// exit code), and the repair of read-only message files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kRealMsgs = VELMOR_REALDATA_DIR "/msg/crashmail";

struct ScanArea : NetmailArea {
  // A message from Hans Muster to the sysop, `secondsAgo` old.
  std::string put(std::string_view name, int secondsAgo, std::string_view body = "Hi\r") {
    std::string bytes = tossedToSysop("Test").file(body);
    NetmailArea::put(name, bytes, secondsAgo);
    return bytes;
  }
};

// The progress line as written without a terminal: every number after the first starts
// a new line padded to column 12; each message checked to its end says " tracking ".
std::string progress(std::initializer_list<int> numbers,
                     std::string_view after = " tracking ") {
  std::string out = "Scanning : ";
  bool first = true;
  for (int n : numbers) {
    std::string num = std::to_string(n);
    if (!first) out.append("\n").append(11, ' ');
    out.append(4 - num.size(), ' ').append(num).append(" ").append(after);
    first = false;
  }
  return out;
}

// A message as the tracking step leaves it: marked Handled, a Via line at its end.
std::string tracked(std::string message, std::string_view date) {
  message[142] = char(message[142] | 1);
  message.insert(message.size() - 1,
                 "\n\x01Via Velmor  2:2448/400.0@fidonet " + std::string(date) + "\r\n");
  return message;
}

TEST(ScanE2E, VisitsTheNewMessagesInOrderAndRenewsTheStamp) {
  ScanArea a;
  a.stamp(600);
  std::string m3 = a.put("3.MSG", 60);
  std::string m5 = a.put("5.MSG", 1200);  // older than the stamp
  std::string m7 = a.put("7.msg", 30);    // another program's lower-case name
  std::string m12 = a.put("12.MSG", 10);
  FileTime t3 = getFileTime(a.msg("3.MSG"));
  FileTime stamp = getFileTime(a.msg("VELMOR.TIM"));
  ProgramResult r = a.runAt("1991-01-05 13:38:55");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(progress({3, 7, 12}) + "\n\nUsing Velmor 4.24  for "))
      << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Can't find VELMOR.TIM"));
  // The new ones are tracked in place with their old times; the old one is untouched.
  const std::string date = "Sat 05 Jan 1991 13:38";
  EXPECT_EQ(tracked(m3, date), readBytes(a.msg("3.MSG")));
  EXPECT_EQ(m5, readBytes(a.msg("5.MSG")));
  EXPECT_EQ(tracked(m7, date), readBytes(a.msg("7.msg")));
  EXPECT_EQ(tracked(m12, date), readBytes(a.msg("12.MSG")));
  EXPECT_EQ(t3, getFileTime(a.msg("3.MSG")));
  // VELMOR.TIM is renewed, still empty; the next run finds nothing new.
  EXPECT_EQ("", readBytes(a.msg("VELMOR.TIM")));
  EXPECT_LT(stamp, getFileTime(a.msg("VELMOR.TIM")));
  ProgramResult again = a.run();
  EXPECT_EQ(0, again.exitCode);
  EXPECT_NE(std::string::npos, again.out.find("\nNothing to do !\n")) << again.out;
  EXPECT_FALSE(exists(a.dir / "VELMOR.ERR"));
}

// What the pipeline makes of these messages is checked file by file in
// realdata_e2e_test.cpp; here only that the scan takes every one, in order.
// Every real message but the tosser's highwater mark in 1.MSG, which is never mail.
TEST(ScanE2E, WithoutAStampEveryRealMessageIsNew) {
  ScanArea a;
  for (int n = 1; n <= 23; ++n) {
    std::string name = std::to_string(n) + ".MSG";
    writeBytes(a.msg(name), readBytes(std::string(kRealMsgs).append("/").append(name)));
  }
  ProgramResult r = a.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nCan't find VELMOR.TIM\n")) << r.out;
  size_t at = r.out.find("Scanning : ");
  ASSERT_NE(std::string::npos, at) << r.out;
  EXPECT_EQ(at, r.out.find("Scanning :    2 ")) << r.out;
  // The mark is never mail: only its number may go down, below a message returned
  // here for the tosser to export.
  const std::string was = readBytes(kRealMsgs + "/1.MSG");
  const std::string mark = readBytes(a.msg("1.MSG"));
  ASSERT_EQ(was.size(), mark.size());
  EXPECT_EQ(was.substr(0, 184), mark.substr(0, 184));
  EXPECT_EQ(was.substr(186), mark.substr(186));
  EXPECT_LE(uint8_t(mark[184]) | uint8_t(mark[185]) << 8, 23);
  for (int n = 2; n <= 23; ++n) {
    std::string num = std::to_string(n);
    std::string shown = std::string(4 - num.size(), ' ') + num + " ";
    at = r.out.find(shown, at);
    ASSERT_NE(std::string::npos, at) << "message " << n << " not visited in order\n"
                                     << r.out;
  }
  EXPECT_TRUE(exists(a.msg("VELMOR.TIM")));
}

TEST(ScanE2E, GoldEdModeScansOldMessagesToo) {
  ScanArea a;
  a.stamp(10);
  a.put("2.MSG", 3600);
  a.put("4.MSG", 7200);
  ProgramResult r = a.run({}, {{"VLMROPT", "GOLDED"}});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find(progress({2, 4}) + "\n")) << r.out;
}

TEST(ScanE2E, ReadOnlyMessagesAreRepaired) {
  ScanArea a;
  a.stamp(600);
  a.put("4.MSG", 60);
  a.put("NOTES.MSG", 60);
  chmod(a.msg("4.MSG").c_str(), 0444);
  chmod(a.msg("NOTES.MSG").c_str(), 0444);
  ProgramResult r = a.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  const std::string warning = "WARNING: Have changed a READ-ONLY message to NORMAL !\n\n";
  EXPECT_NE(std::string::npos, r.out.find(warning + warning + progress({4}) + "\n"))
      << r.out;
  struct stat st;
  ASSERT_EQ(0, stat(a.msg("4.MSG").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(a.msg("NOTES.MSG").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
}

TEST(ScanE2E, BadAreasStopWithAnExternalError) {
  struct Case {
    const char* name;
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {"2001.MSG", 12, "highest msg # in your netmailarea is greater that 2000."},
      {"-5.MSG", 12, "highest msg # in your netmailarea is greater that 2000."},
      // The netmail directory is counted before the scan enters it.
      {"missing netmail", 13, "Can't change to "},
      {"missing BadMail", 13, "Can't change to "},
      {"no netmail", 14, "Can't change to "},
  };
  for (const Case& c : cases) {
    ScanArea a;
    a.stamp(600);
    std::string reason = c.reason;
    std::string name = c.name;
    if (name == "missing netmail") {
      a.sys.netmailDir(a.dir / "nowhere");
      reason += a.dir / "nowhere";
    } else if (name == "no netmail") {
      a.sys.netmailDir("");
    } else if (name == "missing BadMail") {
      a.sys.badMailDir(a.dir / "bad");
      reason += a.dir / "bad";
    } else {
      a.put("1.MSG", 60);
      a.put(name, 60);
    }
    FileTime stamp = getFileTime(a.msg("VELMOR.TIM"));
    ProgramResult r = a.run();
    EXPECT_EQ(c.code, r.exitCode) << name << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("External Error see file VELMOR.ERR\n"))
        << name;
    EXPECT_EQ("Abnormal ending of Velmor\r\n-------------------------\r\nError : " +
                  std::to_string(c.code) + " Reason: " + reason + "\r\n\r\n",
              readBytes(a.dir / "VELMOR.ERR"))
        << name;
    EXPECT_EQ(std::string::npos, r.out.find("Scanning")) << name;
    // The run stopped before its end: the stamp stays as it was.
    EXPECT_EQ(stamp, getFileTime(a.msg("VELMOR.TIM"))) << name;
  }
}

}  // namespace
