// SPDX-License-Identifier: GPL-2.0-or-later
// Reminders end to end: velmor REMIND on a fixed day writing the due messages from
// REMIND.SYS, and ra2vlm adding the birthdays of a RemoteAccess user base to it, each
// program run as a sysop runs it, under a clock that stands still.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/testutil.h"
#include "tests/testutil/user_base_builder.h"

namespace {

using namespace std::string_literals;

// Runs `exe` with the clock standing at `when`; file times stay real.
ProgramResult runAt(const std::string& exe, const std::string& when,
                    const std::vector<std::string>& args, const std::string& cwd,
                    std::map<std::string, std::string> env, std::string_view input = {}) {
  return runProgramAt(when, exe, args, cwd, std::move(env), input);
}

// A system 2:2448/400 with an empty netmail area and a compiled index.
struct RemindSystem : SystemDir {
  RemindSystem() : SystemDir("Test Sysop") {
    sys.domain("fidonet").timeZone(99);  // no TZ line
    addNodelistIndex(sys, dir.path());
  }
  ProgramResult velmor(const std::string& when, const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {}) {
    return runAt(when, args, std::move(env));
  }
  std::string msg(const std::string& name) const {
    return readBytes(dir / ("netmail/" + name));
  }
};

// A name in its 36-character column.
std::string padTo(std::string_view name) {
  std::string out(name);
  out.resize(std::max<size_t>(out.size(), 36), ' ');
  return out;
}

// The MSGID serial of the first message of a run started at 13:38:55 on 15 June 1991:
// the day number's low word, then the seconds of the day plus one.
const std::string kSerial = "2e7fbff0";

TEST(RemindE2E, BirthdayMessageOnItsDay) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  writeBytes(s.dir / "REMIND.SYS", birthdayReminder().bytes);
  writeBytes(s.dir / "BIRTHDAY.TXT", "Dear %FIRSTNAME%,\r\nhappy %AGE%th birthday!\r\n");
  ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("\n\nRunning REMINDER\n\nmatching Hans Meier\n\nUsing Velmor"))
      << r.out;
  MsgFileBuilder h;
  h.from("Test Sysop").to("Hans Meier").subject("Happy Birthday");
  h.date("15 Jun 91  13:38:55").route(2448, 400, 2448, 401).attribute(0x0101);
  h.trackFlags(1);
  EXPECT_EQ(h.bytes + "\x01MSGID: 2:2448/400.0@fidonet " + kSerial +
                "\r\n\x01PID: VL 4.24\r\n\r\nDear Hans,\r\nhappy 31th birthday!\r\n" +
                '\0',
            s.msg("1.msg"));
  std::string log = maskLogTimes(readBytes(s.dir / "VELMOR.LOG"));
  EXPECT_NE(std::string::npos,
            log.find("\r\n- --:--:--  Remindmessage to Hans Meier (2:2448/401.0)\r\n"))
      << log;
}

TEST(RemindE2E, NothingTheDayBeforeAndNothingWithoutTheWord) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  writeBytes(s.dir / "REMIND.SYS", birthdayReminder().bytes);
  ProgramResult r = s.velmor("1991-06-14 13:38:55", {"REMIND"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("Running REMINDER\n\n\nUsing")) << r.out;
  r = s.velmor("1991-06-15 13:38:55", {});
  EXPECT_EQ(std::string::npos, r.out.find("REMINDER")) << r.out;
  // UNPROT (which removes VELMOR.TIM) writes no reminder either.
  r = s.velmor("1991-06-15 13:38:55", {"UNPROT", "REMIND"});
  EXPECT_EQ(std::string::npos, r.out.find("REMINDER")) << r.out;
  EXPECT_EQ(std::vector<std::string>{}, [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.dir / "netmail"))
      names.push_back(e.path().filename().string());
    return names;
  }());
}

TEST(RemindE2E, CrashReminderTellsTheMailer) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  makeDirs(s.dir / "fd");
  writeBytes(s.dir / "REMIND.SYS",
             birthdayReminder().to("Not Crash").templ("").bytes +
                 birthdayReminder().to("Crash One").templ("").crash().bytes);
  ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"}, {{"FD", s.dir / "fd"}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(exists(s.dir / "fd/FDRESCAN.NOW"));
  EXPECT_EQ(0x02, s.msg("2.msg")[186] & 0x02);  // the Crash attribute
  EXPECT_EQ(0x00, s.msg("1.msg")[186] & 0x02);

  RemindSystem quiet;
  makeDirs(quiet.dir / "fd");
  writeBytes(quiet.dir / "REMIND.SYS", birthdayReminder().templ("").bytes);
  quiet.velmor("1991-06-15 13:38:55", {"REMIND"}, {{"FD", quiet.dir / "fd"}});
  EXPECT_FALSE(exists(quiet.dir / "fd/FDRESCAN.NOW"));
}

TEST(RemindE2E, MissingReminderFile) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("Running REMINDER\n\nError reading REMIND.SYS !!!\n\nUsing"))
      << r.out;
}

// An old message of the area, not new under the stamp.
std::string oldMessage(int n) {
  return MsgFileBuilder()
      .from("Karl Kunde")
      .to("Test Sysop")
      .subject("Message " + std::to_string(n))
      .date("01 Jun 91  10:00:00")
      .route(2448, 401, 2448, 400)
      .attribute(0x0001)
      .file("Hallo\r\n");
}

// REMIND never writes a number above 2000, which would stop every later run with
// error 12: with 2000.MSG present the reminder takes the highest free number below,
// and with every number taken it is not written; both say so on stderr and in the
// log, and the next run goes on.
TEST(RemindE2E, NoMessageNumberAbove2000) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    const char* name;
    int from;                       // messages from this number to 2000 are present,
    std::set<int> holes;            // but for these
    std::vector<std::string> made;  // the reminder's message in each of two runs
  };
  const Case cases[] = {
      {"2000 alone", 2000, {}, {"1999.MSG", "1998.MSG"}},
      {"holes below the top", 1, {12, 700}, {"700.MSG", "12.MSG"}},
      {"full", 1, {}, {"", ""}},
  };
  MsgFileBuilder h;
  h.from("Test Sysop").to("Hans Meier").subject("Happy Birthday");
  h.date("15 Jun 91  13:38:55").route(2448, 400, 2448, 401).attribute(0x0101);
  h.trackFlags(1);
  const std::string reminder = h.bytes + "\x01MSGID: 2:2448/400.0@fidonet " + kSerial +
                               "\r\n\x01PID: VL 4.24\r\n\r\n" + '\0';
  for (const Case& c : cases) {
    RemindSystem s;
    writeBytes(s.dir / "REMIND.SYS", birthdayReminder().templ("").bytes);
    std::vector<std::string> before;
    for (int n = c.from; n <= 2000; ++n) {
      if (c.holes.contains(n)) continue;
      before.push_back(std::to_string(n) + ".MSG");
      writeBytes(s.dir / ("netmail/" + before.back()), oldMessage(n));
      ageFile(s.dir / ("netmail/" + before.back()), 3600);
    }
    const std::string area = s.dir / "netmail";
    for (const std::string& name : c.made) {
      // Nothing is new to the run, not even the reminder of the run before.
      writeBytes(s.dir / "netmail/VELMOR.TIM", "");
      ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"});
      EXPECT_EQ(0, r.exitCode) << c.name << r.out << r.err;  // never error 12
      EXPECT_FALSE(exists(s.dir / "VELMOR.ERR")) << c.name;
      std::string log = maskLogTimes(readBytes(s.dir / "VELMOR.LOG"));
      std::string said;
      if (name.empty()) {
        said = "no free message number from 1 to 2000 in " + area +
               ": the reminder to Hans Meier (2:2448/401.0) is not written";
        EXPECT_EQ(std::string::npos, log.find("- --:--:--  Remindmessage")) << c.name;
      } else {
        said = std::string(
                   "message numbers above 2000 stop every run: the reminder to Hans "
                   "Meier (2:2448/401.0) took the free number ")
                   .append(name.substr(0, name.find('.')))
                   .append(" (")
                   .append(name)
                   .append(") below the highest message in ")
                   .append(area)
                   .append("; RENUM closes the gaps");
        EXPECT_EQ(reminder, s.msg(name)) << c.name;
        EXPECT_NE(std::string::npos,
                  log.find("- --:--:--  Remindmessage to Hans Meier (2:2448/401.0)\r\n"))
            << c.name;
        before.push_back(name);
      }
      EXPECT_EQ("velmor: " + said + "\n", r.err) << c.name;
      EXPECT_NE(std::string::npos, log.find("\r\n! --:--:--  " + said + "\r\n"))
          << c.name << log;
      std::remove((s.dir / "VELMOR.LOG").c_str());
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.dir / "netmail"))
      if (e.path().filename() != "VELMOR.TIM")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(before, names) << c.name;  // no 2001, and every old message is there
    EXPECT_EQ(oldMessage(2000), s.msg("2000.MSG")) << c.name;
  }
}

// A template far beyond any message, here 1 GB and sparse, is read only as far as the
// bounce templates are, its first 64 KiB: the message holds those lines, whole, and
// nothing of the rest.
TEST(RemindE2E, AHugeTemplateIsReadToItsBound) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  writeBytes(s.dir / "REMIND.SYS", birthdayReminder().bytes);
  std::string text;
  for (int n = 0; text.size() < 100000; ++n)
    text += "Line " + std::to_string(n) + " for %FIRSTNAME%, %AGE% today\r\n";
  const std::string path = s.dir / "BIRTHDAY.TXT";
  writeBytes(path, text);
  ASSERT_EQ(0, truncate(path.c_str(), off_t(1) << 30));  // sparse: no disk taken
  ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  std::string body;
  std::string_view read = std::string_view(text).substr(0, 65536);
  ASSERT_FALSE(read.ends_with("\r\n"));  // the bound cuts a line: it is still written
  for (size_t at = 0; at < read.size();) {
    size_t end = std::min(read.find("\r\n", at), read.size());
    std::string line(read.substr(at, end - at));
    if (size_t first = line.find("%FIRSTNAME%"); first != std::string::npos)
      line.replace(first, 11, "Hans");
    if (size_t age = line.find("%AGE%"); age != std::string::npos)
      line.replace(age, 5, "31");
    body += line + "\r\n";
    at = end + 2;
  }
  MsgFileBuilder h;
  h.from("Test Sysop").to("Hans Meier").subject("Happy Birthday");
  h.date("15 Jun 91  13:38:55").route(2448, 400, 2448, 401).attribute(0x0101);
  h.trackFlags(1);
  EXPECT_EQ(h.bytes + "\x01MSGID: 2:2448/400.0@fidonet " + kSerial +
                "\r\n\x01PID: VL 4.24\r\n\r\n" + body + '\0',
            s.msg("1.msg"));
}

// ra2vlm as a sysop runs it: a copy of the program (its own time is the last run),
// the RemoteAccess directory in RA, REMIND.SYS in the current directory.
struct ConverterSystem {
  TempDir dir;
  std::string ra = dir / "ra", work = dir / "work", exe = dir / "ra2vlm";
  std::string users, extensions;
  ConverterSystem() {
    makeDirs(ra);
    makeDirs(work);
    writeBytes(exe, readBytes(RA2VLM_EXE));
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    writeBytes(work + "/REMIND.SYS", "");
  }
  void user(std::string_view name, uint16_t security, std::string_view added,
            std::string_view birth) {
    users += UserBytes(name, security, uint16_t(extensions.size() / 253)).bytes;
    extensions += UserExtensionBytes(added, birth).bytes;
  }
  // The program file's time: a local date and time.
  void setLastRun(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_isdst = -1;
    setFileTime(exe, {int64_t(std::mktime(&tm)), 0});
  }
  std::tm lastRunTime() const {
    time_t t = time_t(getFileTime(exe).sec);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  }
  ProgramResult run(const std::string& when, std::string_view input = {},
                    std::map<std::string, std::string> env = {}) {
    writeBytes(ra + "/USERS.BBS", users);
    writeBytes(ra + "/USERSXI.BBS", extensions);
    if (!env.count("RA")) env["RA"] = ra;
    return runAt(exe, when, {}, work, env, input);
  }
};

std::string converted(std::string_view name, int16_t day, int16_t month, int16_t year) {
  return ReminderBytes()
      .date(day, month, year)
      .repeat(1)
      .to(name)
      .subject("Happy Birthday")
      .address(2, 2448, 400)
      .templ("BIRTHDAY.TXT")
      .active()
      .bytes;
}

TEST(Ra2vlmE2E, KeyboardAnswersTakeEveryUser) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  ConverterSystem c;
  c.user("Hans Meier", 10, "01-01-85", "06-15-60");
  c.user("Too Low", 9, "06-20-91", "06-15-60");
  c.user("No Birthday", 50, "06-20-91", "");
  c.setLastRun(1991, 6, 20, 10, 30);
  ProgramResult r =
      c.run("1991-06-21 14:00:00", "10\nHappy Birthday\nBIRTHDAY.TXT\n2\n2448\n400\n");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(
      "RA2Vlm Converter 1.00\n\n"
      "minimum security level : general message subject: general filename       : "
      "your zone              : your net               : your nodenumber        : \n" +
          padTo("Hans Meier") + "\n",
      r.out);
  EXPECT_EQ(converted("Hans Meier", 15, 6, 60), readBytes(c.work + "/REMIND.SYS"));
  std::tm t = c.lastRunTime();
  EXPECT_EQ(21, t.tm_mday);
  EXPECT_EQ(5, t.tm_mon);
  EXPECT_EQ(10, t.tm_hour);
  EXPECT_EQ(30, t.tm_min);
}

TEST(Ra2vlmE2E, SettingsFileTakesUsersNewSinceTheLastRun) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  ConverterSystem c;
  writeBytes(c.ra + "/RA2VLM.CFG",
             "10\r\nHappy Birthday\r\nBIRTHDAY.TXT\r\n2\r\n2448\r\n400\r\n");
  c.user("Added Yesterday", 10, "06-20-91", "01-02-70");
  c.user("Added Today", 10, "06-21-91", "06-15-60");
  c.setLastRun(1991, 6, 21, 8, 0);  // it ran this morning
  ProgramResult r = c.run("1991-06-21 14:00:00");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("RA2Vlm Converter 1.00\n\n" + padTo("Added Today") + "\n", r.out);
  EXPECT_EQ(converted("Added Today", 15, 6, 60), readBytes(c.work + "/REMIND.SYS"));
  // A second run on the same day takes today's new user again, after the first.
  r = c.run("1991-06-21 18:00:00");
  EXPECT_EQ(converted("Added Today", 15, 6, 60) + converted("Added Today", 15, 6, 60),
            readBytes(c.work + "/REMIND.SYS"));
}

TEST(Ra2vlmE2E, NoRaVariable) {
  ConverterSystem c;
  ProgramResult r = runProgram(c.exe, {}, c.work, {});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("Can'find environmentstring RA! \n", r.out);
}

// --help and --version answer and end, whatever RA says: the user base is not read,
// no reminder is added and the last-run date stays, also with RA unset and with
// another word beside them.
TEST(Ra2vlmE2E, HelpAndVersionReadAndWriteNothing) {
  ConverterSystem c;
  writeBytes(c.ra + "/RA2VLM.CFG",
             "10\r\nHappy Birthday\r\nBIRTHDAY.TXT\r\n2\r\n2448\r\n400\r\n");
  c.user("Hans Meier", 10, "01-01-85", "06-15-60");
  writeBytes(c.ra + "/USERS.BBS", c.users);
  writeBytes(c.ra + "/USERSXI.BBS", c.extensions);
  c.setLastRun(1991, 6, 20, 10, 30);
  const FileTime lastRun = getFileTime(c.exe);
  struct Case {
    std::vector<std::string> args;
    bool withRa;
    const char* out;  // its first line
  };
  const Case cases[] = {
      {{"--version"}, true, "ra2vlm (Velmor) 4.24\n"},
      {{"--VERSION"}, false, "ra2vlm (Velmor) 4.24\n"},
      {{"--help"}, true, "Usage: ra2vlm\n"},
      {{"-h"}, false, "Usage: ra2vlm\n"},
      {{"x", "--help"}, true, "Usage: ra2vlm\n"},
  };
  for (const Case& k : cases) {
    std::map<std::string, std::string> env;
    if (k.withRa) env["RA"] = c.ra;
    ProgramResult r = runProgram(c.exe, k.args, c.work, env);
    EXPECT_EQ(0, r.exitCode) << k.args.back();
    EXPECT_TRUE(r.out.starts_with(k.out)) << r.out;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", readBytes(c.work + "/REMIND.SYS")) << k.args.back();
    EXPECT_EQ(lastRun, getFileTime(c.exe)) << k.args.back();
    EXPECT_FALSE(exists(c.work + "/RA2VLM.TIM"));
  }
  ProgramResult r = runProgram(c.exe, {"--help"}, c.work);
  EXPECT_NE(std::string::npos, r.out.find("--version")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("environmentstring")) << r.out;
}

TEST(Ra2vlmE2E, VelmorWritesTheBirthdayThatRa2vlmAdded) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  RemindSystem s;
  ConverterSystem c;
  c.work = s.dir.path();  // run from velmor's system directory
  writeBytes(c.work + "/REMIND.SYS", "");
  c.user("Hans Meier", 10, "01-01-85", "06-15-60");
  c.run("1991-06-01 09:00:00", "10\nHappy Birthday\nBIRTHDAY.TXT\n2\n2448\n401\n");
  writeBytes(s.dir / "BIRTHDAY.TXT", "%AGE%");
  ProgramResult r = s.velmor("1991-06-15 13:38:55", {"REMIND"});
  EXPECT_NE(std::string::npos, r.out.find("matching Hans Meier\n")) << r.out;
  EXPECT_TRUE(s.msg("1.msg").ends_with("\r\n\r\n31\r\n"s + '\0'));
}

// Two-digit years after 1999: a user added in 2026 is new since a last run in 1999,
// one added in 1999 is not new since one in 2026; a birth year 05 is 2005 and 60 is
// 1960, stored as the year minus 1900, and velmor's %AGE% on the day is right for
// both.
TEST(Ra2vlmE2E, YearsAfter1999) {
  if (!exists(kFaketimeLib)) GTEST_SKIP() << "faketime is not installed";
  struct Case {
    int lastRunYear;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {1999, {"Old Timer", "New Comer"}},
      {2026, {"New Comer"}},
  };
  const std::map<std::string, std::string> records = {
      {"Old Timer", converted("Old Timer", 15, 6, 60)},
      {"New Comer", converted("New Comer", 14, 6, 105)},
  };
  const std::map<std::string, std::string> greetings = {
      {"Old Timer", "Old is 66 today, born a Wednesday"},
      {"New Comer", "New is 21 today, born a Tuesday"},
  };
  for (const Case& c : cases) {
    RemindSystem s;
    ConverterSystem conv;
    conv.work = s.dir.path();  // run from velmor's system directory
    writeBytes(conv.work + "/REMIND.SYS", "");
    writeBytes(conv.ra + "/RA2VLM.CFG",
               "10\r\nHappy Birthday\r\nBIRTHDAY.TXT\r\n2\r\n2448\r\n400\r\n");
    conv.user("Old Timer", 10, "03-10-99", "06-15-60");
    conv.user("New Comer", 10, "03-10-26", "06-14-05");
    conv.setLastRun(c.lastRunYear, 1, 1, 8, 0);
    ProgramResult r = conv.run("2026-06-01 09:00:00");
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::string want, shown = "RA2Vlm Converter 1.00\n\n";
    for (const std::string& name : c.taken)
      want += records.at(name), shown += padTo(name);
    EXPECT_EQ(shown + "\n", r.out) << c.lastRunYear;
    EXPECT_EQ(want, readBytes(conv.work + "/REMIND.SYS")) << c.lastRunYear;

    writeBytes(s.dir / "BIRTHDAY.TXT", "%FIRSTNAME% is %AGE% today, born a %WEEKDAY%");
    int n = 0;
    for (const char* day : {"2026-06-14 13:38:55", "2026-06-15 13:38:55"}) {
      writeBytes(s.dir / "netmail/VELMOR.TIM", "");  // the last day's message is old
      r = s.velmor(day, {"REMIND"});
      EXPECT_EQ(0, r.exitCode) << r.err;
    }
    for (const std::string& name : {"New Comer"s, "Old Timer"s}) {
      if (std::find(c.taken.begin(), c.taken.end(), name) == c.taken.end()) continue;
      std::string m = s.msg(std::to_string(++n) + ".msg");
      EXPECT_TRUE(m.ends_with("\r\n\r\n" + greetings.at(name) + "\r\n" + '\0'))
          << c.lastRunYear << " " << name << ": " << m;
    }
    EXPECT_FALSE(exists(s.dir / ("netmail/" + std::to_string(n + 1) + ".msg")));
  }
}

}  // namespace
