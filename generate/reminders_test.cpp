// SPDX-License-Identifier: GPL-2.0-or-later
// The REMIND run: which records are due on a day, and the messages they give, byte
// for byte, with their kludges, template bodies, log lines and console lines.
#include "generate/reminders.h"

#include <gtest/gtest.h>

#include "generate/reminder_record.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

// 15 June 1991, a Saturday, at 13:38:55.
const LocalDateTime kBirthday{1991, 6, 15, 6, 13, 38, 55};

// The netmail fixture on a given day, REMIND.SYS in its system directory, an empty
// netmail area whose next message is 1.
struct ReminderRun : NetmailDir {
  // The two steps go in this order: the due test reads the clock itself, but the header date comes
  // from the run's prepared texts. A test that moves the clock later must call PrepareRunDates
  // again, or the message would carry the old date.
  explicit ReminderRun(LocalDateTime now = kBirthday) {
    t.clock.t_ = now;
    PrepareRunDates(run);
    run.area.nextNetmailNo = 1;
  }
  void remind(const std::string& bytes) { writeBytes(dir / "REMIND.SYS", bytes); }
  void templ(const std::string& name, const std::string& text) {
    writeBytes(dir / name, text);
  }
  // The name is built in lower case, which suits areas that start empty; the test with upper-case
  // names reads its files another way.
  std::string msg(int n) const { return readBytes(net(std::to_string(n) + ".msg")); }
  // The MSGID serial that the next message gets.
  std::string nextSerial() const {
    // Two 16-bit halves of four hex digits each, the day number and then the counter plus one:
    // eight characters and the NUL fit in 16. Call it after the clock is set and before the run,
    // since the run moves the counter on. The casts wrap, so a counter of 65535 gives 0000.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x%04x", unsigned(uint16_t(Today(t.clock))),
                  unsigned(uint16_t(run.texts.msgidCounter + 1)));
    return buf;
  }
};

// The header of a reminder from the sysop at 2448/400 on 15 June 1991.
MsgFileBuilder reminderHeader(std::string_view to, std::string_view subject,
                              uint16_t destNet, uint16_t destNode, uint16_t attr) {
  // The attribute is passed as a plain number so that the stored bits are checked, not the
  // constants: 0x0101 is Private and Local, Crash adds 0x0002 and FileRequest adds 0x0800. The
  // track flag is the Handled mark.
  MsgFileBuilder b;
  b.from("Test Sysop").to(to).subject(subject).date("15 Jun 91  13:38:55");
  b.route(2448, 400, destNet, destNode).attribute(attr).trackFlags(0x0001);
  return b;
}

TEST(RunReminders, BirthdayOnItsDay) {
  ReminderRun r;
  r.remind(birthdayReminder().bytes);
  // The file name is in lower case to show that the lookup ignores case. The second line holds
  // %AGE% twice because only the first occurrence in a line is replaced.
  r.templ("birthday.txt",
          "Hello %FIRSTNAME%, %AGE% today!\r\n%AGE% and %AGE%\r\n"
          "%DAYS% days since a %WEEKDAY%, from %NODE% (%SUBJECT%)\r\n");
  std::string serial = r.nextSerial();
  // False means that no crash message was written, not that the run failed.
  EXPECT_FALSE(RunReminders(r.work));
  // From 15 June 1960 to 15 June 1991 is 31 years: 31 * 365 = 11315 days, plus 7 leap days from
  // 1964 to 1988, gives 11322. There is no INTL line because the record is in the main zone, and
  // the text ends with one NUL.
  std::string want =
      reminderHeader("Hans Meier", "Happy Birthday", 2448, 401, 0x0101).bytes +
      "\x01MSGID: 2:2448/400.0@fidonet " + serial + "\r\n\x01PID: VL 4.24\r\n\r\n" +
      "Hello Hans, 31 today!\r\n31 and %AGE%\r\n"
      "11322 days since a Wednesday, from 2:2448/400.0 (Happy Birthday)\r\n" +
      '\0';
  EXPECT_EQ(want, r.msg(1));
  EXPECT_EQ(2, r.run.area.nextNetmailNo);
  EXPECT_TRUE(r.run.area.newFlags[1]);
  EXPECT_NE(std::string::npos,
            r.t.out.find("\nRunning REMINDER\n\nmatching Hans Meier\n"))
      << r.t.out;
  EXPECT_EQ("- --:--:--  Remindmessage to Hans Meier (2:2448/401.0)\r\n", r.logLines());
}

// The day differs by one, so no test holds and the record is skipped before anything is created,
// shown or logged.
TEST(RunReminders, NothingTheDayBefore) {
  ReminderRun r({1991, 6, 14, 5, 13, 38, 55});
  r.remind(birthdayReminder().bytes);
  EXPECT_FALSE(RunReminders(r.work));
  EXPECT_TRUE(r.names("netmail").empty());
  EXPECT_EQ(std::string::npos, r.t.out.find("matching")) << r.t.out;
  EXPECT_EQ("", r.logLines());
}

// Which test, if any, takes a record of 15 June (a Wednesday in 1960) on a day.
TEST(RunReminders, WeeklyMonthlyAndDateTestsInThatOrder) {
  struct Case {
    const char* name;
    uint8_t repeat;
    int16_t day, month, year;
    LocalDateTime now;
    const char* shown;  // null: no message
  };
  // The fourth value is the weekday, with Monday as 1 and Saturday as 6. It must agree with the
  // date by hand, because the weekly test compares it as given.
  const LocalDateTime wed19Jun91{1991, 6, 19, 3, 9, 0, 0},
      wed17Jul91{1991, 7, 17, 3, 9, 0, 0}, mon15Jul91{1991, 7, 15, 1, 9, 0, 0},
      sat15Jun91 = kBirthday, mon15Jun92{1992, 6, 15, 1, 9, 0, 0},
      fri14Jun91{1991, 6, 14, 5, 9, 0, 0};
  // Repeat bits are 1 yearly, 2 weekly and 4 monthly. With 6 on Monday 15 July 1991, the Wednesday
  // test fails and day 15 matches, so monthly wins. Year -1809 plus 1900 is 91, yet the record's
  // own -1809 is compared with 91 and fails. Year 32000 plus 1900 is 33900, which wraps to -31636
  // in 16 bits and is no valid date, hence a Friday.
  const Case cases[] = {
      {"weekly on its weekday", 2, 15, 6, 60, wed19Jun91, "weekly "},
      {"weekly in another month", 2, 15, 6, 60, wed17Jul91, "weekly "},
      {"weekly not on another weekday", 2, 15, 6, 60, mon15Jul91, nullptr},
      {"weekly and monthly: weekly first", 6, 15, 6, 60, wed17Jul91, "weekly "},
      {"weekly and monthly: monthly on other weekdays", 6, 15, 6, 60, mon15Jul91,
       "monthly "},
      {"weekly and monthly on the date itself", 6, 15, 6, 60, sat15Jun91, "monthly "},
      {"monthly only on its day", 4, 15, 6, 60, wed19Jun91, nullptr},
      {"yearly", 1, 15, 6, 60, sat15Jun91, "matching "},
      {"once, in its year", 0, 15, 6, 91, sat15Jun91, "matching "},
      {"once, not a year later", 0, 15, 6, 91, mon15Jun92, nullptr},
      {"once, not in another year", 0, 15, 6, 60, sat15Jun91, nullptr},
      {"other bits mean nothing", 0xF8, 15, 6, 91, mon15Jun92, nullptr},
      {"negative day", 7, -15, 6, 60, sat15Jun91, nullptr},
      {"negative month", 1, 15, -6, 60, sat15Jun91, nullptr},
      {"negative year, once", 0, 15, 6, -1809, sat15Jun91, nullptr},
      // A date that is no date is a Friday to the weekly test.
      {"31 February is a Friday", 2, 31, 2, 91, fri14Jun91, "weekly "},
      {"31 February on its own day", 1, 31, 2, 91, sat15Jun91, nullptr},
      {"a year beyond the calendar", 2, 15, 6, 32000, fri14Jun91, "weekly "},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps messages and console text of one case out of the next
    // one's counts.
    ReminderRun r(c.now);
    r.remind(ReminderBytes()
                 .date(c.day, c.month, c.year)
                 .repeat(c.repeat)
                 .to("X")
                 .address(2, 2448, 401)
                 .active()
                 .bytes);
    RunReminders(r.work);
    size_t messages = r.names("netmail").size();
    EXPECT_EQ(c.shown ? 1u : 0u, messages) << c.name;
    if (c.shown) {
      // The newline in front proves that the word starts its line, so a second word such as
      // "weekly monthly " would fail.
      EXPECT_NE(std::string::npos, r.t.out.find(std::string("\n") + c.shown + "X\n"))
          << c.name << ": " << r.t.out;
    }
  }
}

TEST(RunReminders, InactiveRecordsAndTheRecordsAfterThem) {
  ReminderRun r;
  // Any nonzero active byte counts, here 0xFF. The inactive first record neither ends the loop nor
  // uses up a number, so the other two become 1 and 2.
  r.remind(birthdayReminder().active(0).bytes + birthdayReminder().to("Second").bytes +
           birthdayReminder().to("Third").active(0xFF).bytes);
  RunReminders(r.work);
  EXPECT_EQ((std::vector<std::string>{"1.msg", "2.msg"}), r.names("netmail"));
  EXPECT_NE(std::string::npos, r.t.out.find("matching Second\nmatching Third\n"));
  EXPECT_EQ(std::string::npos, r.t.out.find("Hans"));
}

TEST(RunReminders, FileRequestHasNoBody) {
  ReminderRun r;
  // Both repeat bits fit 1 June, and monthly is tested first. The template is named and present,
  // so only the file request flag can keep the body out.
  r.remind(ReminderBytes()
               .date(1, 1, 80)
               .repeat(4 | 1)
               .to("Sysop")
               .subject("FILES")
               .address(2, 2448, 1)
               .templ("BIRTHDAY.TXT")
               .fileRequest()
               .active()
               .bytes);
  r.templ("BIRTHDAY.TXT", "never written\r\n");
  // The serial below contains the day number, so the clock has to move before it is taken.
  r.t.clock.t_ = {1991, 6, 1, 6, 13, 38, 55};
  PrepareRunDates(r.run);
  std::string serial = r.nextSerial();
  RunReminders(r.work);
  MsgFileBuilder h = reminderHeader("Sysop", "FILES", 2448, 1, 0x0901);
  h.date("01 Jun 91  13:38:55");
  EXPECT_EQ(h.bytes + "\x01MSGID: 2:2448/400.0@fidonet " + serial +
                "\r\n\x01PID: VL 4.24\r\n\r\n" + '\0',
            r.msg(1));
  EXPECT_NE(std::string::npos, r.t.out.find("monthly Sysop\n"));
}

TEST(RunReminders, CrashImmediateAndPointKludges) {
  ReminderRun r;
  // A nonzero time zone adds the TZ line after PID; the expected texts of the tests that leave
  // this setting alone have none.
  r.run.config.timeZone = -2;
  r.remind(
      birthdayReminder().templ("").address(2, 2448, 401, 7).crash().immediate().bytes);
  std::string serial = r.nextSerial();
  EXPECT_TRUE(RunReminders(r.work));  // the caller tells the mailer
  // The literal is split after \x01 because F is a hex digit and would be read as part of the
  // escape. The point goes into TOPT, as the header is given only net and node.
  EXPECT_EQ(reminderHeader("Hans Meier", "Happy Birthday", 2448, 401, 0x0103).bytes +
                "\x01"
                "FLAGS IMM\r\n\x01TOPT 7\r\n\x01MSGID: 2:2448/400.0@fidonet " +
                serial + "\r\n\x01PID: VL 4.24\r\n\x01TZ -2\r\n\r\n" + '\0',
            r.msg(1));
  EXPECT_EQ("- --:--:--  Remindmessage to Hans Meier (2:2448/401.7)\r\n", r.logLines());
}

TEST(RunReminders, OtherZoneGetsIntlFromTheMainAddress) {
  ReminderRun r;
  r.run.config.multiNet = 1;  // no AKA of zone 1 net 234: the main address answers
  r.remind(birthdayReminder().address(1, 234, 5).templ("").bytes);
  std::string serial = r.nextSerial();
  RunReminders(r.work);
  // INTL names the destination first and the origin second. It is written because zone 1 is not
  // the main zone 2.
  EXPECT_EQ(reminderHeader("Hans Meier", "Happy Birthday", 234, 5, 0x0101).bytes +
                "\x01INTL 1:234/5 2:2448/400.0\r\n\x01MSGID: 2:2448/400.0@fidonet " +
                serial + "\r\n\x01PID: VL 4.24\r\n\r\n" + '\0',
            r.msg(1));
}

TEST(RunReminders, AkaOfTheZoneAndNetAnswersButTheTemplateSeesTheMainAddress) {
  ReminderRun r;
  SystemConfig& c = r.run.config;
  c.multiNet = 1;
  c.akaCount = 3;
  // The search runs to the end of the list, so a later match replaces an earlier one: node 99 wins
  // over node 10, and the zone 3 entry is passed over.
  c.akas[0] = {1, 234, 10, 0, "@first", 0, 1};
  c.akas[1] = {1, 234, 99, 0, "@othernet", 0, 0};  // the last match, inactive
  c.akas[2] = {3, 234, 77, 0, "@zone3", 0, 1};     // same net, other zone
  r.remind(birthdayReminder().address(1, 234, 5).bytes);
  r.templ("BIRTHDAY.TXT", "%NODE%");
  std::string serial = r.nextSerial();
  RunReminders(r.work);
  MsgFileBuilder h = reminderHeader("Hans Meier", "Happy Birthday", 234, 5, 0x0101);
  // The AKA must appear in all three places: the header's origin, the INTL origin and the MSGID
  // address with its domain.
  h.route(234, 99, 234, 5);
  EXPECT_EQ(h.bytes + "\x01INTL 1:234/5 1:234/99.0\r\n\x01MSGID: 1:234/99.0@othernet " +
                serial + "\r\n\x01PID: VL 4.24\r\n\r\n2:2448/400.0\r\n" + '\0',
            r.msg(1));
  // The AKA was put into a copy of the identity, so the shared one still holds the main address
  // for the next message.
  EXPECT_EQ("2:2448/400.0", r.run.texts.own.addressText.view());
  EXPECT_EQ("@fidonet", r.run.texts.own.domainText.view());
}

TEST(RunReminders, AkaOnlyWithTheMultiNetSwitchAndOutsideTheMainNet) {
  for (bool multiNet : {false, true}) {
    ReminderRun r;
    SystemConfig& c = r.run.config;
    c.multiNet = multiNet;
    c.akaCount = 1;
    c.akas[0] = {1, 2448, 99, 0, "@othernet", 0, 1};
    // Zone 1 but the main net: the main address answers either way.
    r.remind(birthdayReminder().address(1, 2448, 5).templ("").bytes);
    RunReminders(r.work);
    EXPECT_NE(std::string::npos, r.msg(1).find("\x01INTL 1:2448/5 2:2448/400.0\r\n"))
        << multiNet;
  }
}

TEST(RunReminders, TemplateNamesThatAreNoPlainFileNames) {
  ReminderRun r;
  makeDirs(r.dir / "sub");
  writeBytes(r.dir / "sub/T.TXT", "secret\r\n");
  writeBytes(r.dir / "SECRET", "secret\r\n");
  // One name each for a slash, a backslash with dots and the bare dots, then a plain name without
  // a file. All four records still give a message, only without a body.
  r.remind(birthdayReminder().templ("sub/T.TXT").bytes +
           birthdayReminder().templ("..\\SECRET").bytes +
           birthdayReminder().templ("..").bytes +
           birthdayReminder().templ("MISSING.TXT").bytes);
  RunReminders(r.work);
  for (int n = 1; n <= 4; ++n) {
    std::string m = r.msg(n);
    // The s suffix matters: without it, adding '\0' to the literal would be pointer arithmetic
    // with zero, and the final NUL would not be checked.
    EXPECT_TRUE(m.ends_with("\r\n\x01PID: VL 4.24\r\n\r\n"s + '\0')) << n;
  }
  // The note has no line end and comes while the body is being written, so it stands before
  // "matching ", which a date match shows only afterwards.
  EXPECT_NE(std::string::npos,
            r.t.out.find("(template sub/T.TXT not opened: not a plain file name) "
                         "matching Hans Meier\n"))
      << r.t.out;
  EXPECT_NE(std::string::npos, r.t.out.find("(template ..\\SECRET not opened"));
  EXPECT_NE(std::string::npos, r.t.out.find("(template .. not opened"));
  // A missing template is no fault of the record: no word about it.
  EXPECT_EQ(std::string::npos, r.t.out.find("MISSING"));
}

TEST(RunReminders, TemplateLinesEmptyFilesAndLongLines) {
  ReminderRun r;
  r.remind(birthdayReminder().templ("EMPTY.TXT").bytes + birthdayReminder().bytes);
  r.templ("EMPTY.TXT", "");
  // LF and CR each end a line, and 0x1A ends the text, so "after" is dropped. The 300 characters
  // are cut to 255. The literal is split because the a of "after" would extend the hex escape.
  r.templ("BIRTHDAY.TXT", std::string(300, 'x') +
                              "\n%AGE%\rlast\x1A"
                              "after");
  r.run.config.germanTexts = 1;
  RunReminders(r.work);
  // The three line ends are that of PID, the blank line after the kludges, and the single empty
  // line that an empty template gives.
  EXPECT_TRUE(r.msg(1).ends_with("\x01PID: VL 4.24\r\n\r\n\r\n"s + '\0'));
  EXPECT_TRUE(r.msg(2).ends_with("\r\n\r\n" + std::string(255, 'x') +
                                 "\r\n31\r\nlast\r\n" + '\0'));
  ReminderRun g;
  g.run.config.germanTexts = 1;
  ReminderRecord rec;
  rec.day = 15, rec.month = 6, rec.year = 60;
  EXPECT_EQ("Mittwoch 31 11322", SubstituteReminderLine(g.work, "%WEEKDAY% %AGE% %DAYS%",
                                                        rec, Today(g.t.clock)));
}

TEST(RunReminders, MissingOrUnreadableFile) {
  ReminderRun r;
  EXPECT_FALSE(RunReminders(r.work));
  EXPECT_NE(std::string::npos,
            r.t.out.find("\nRunning REMINDER\n\nError reading REMIND.SYS !!!\n"));
  ReminderRun d;
  // A directory under the file's name exists but is no regular file, so opening it fails and the
  // run reports it like a missing one.
  makeDirs(d.dir / "REMIND.SYS");
  RunReminders(d.work);
  EXPECT_NE(std::string::npos, d.t.out.find("Error reading REMIND.SYS !!!"));
  EXPECT_TRUE(d.names("netmail").empty());
}

TEST(RunReminders, EmptyFileLowerCaseNameAndFieldsThatOverflow) {
  ReminderRun e;
  // An empty file is readable and holds no records, so it is not an error.
  e.remind("");
  RunReminders(e.work);
  EXPECT_TRUE(e.names("netmail").empty());
  EXPECT_EQ(std::string::npos, e.t.out.find("Error"));

  ReminderRun r;
  ReminderBytes b = birthdayReminder().templ("");
  b.bytes[7] = char(200);  // the name's length byte says more than its room
  // Written directly because the helper always uses the upper-case name.
  writeBytes(r.dir / "remind.sys", b.bytes);
  RunReminders(r.work);
  // What follows the name in its room is NUL bytes: the name ends at the first.
  EXPECT_NE(std::string::npos, r.t.out.find("matching Hans Meier\n")) << r.t.out;
  // The addressee field starts at byte 36, behind the 36-byte sender field. Ten letters and 16
  // NULs show that the false length brought nothing else along.
  EXPECT_EQ("Hans Meier" + std::string(16, '\0'), r.msg(1).substr(36, 26));
}

TEST(RunReminders, PartialLastRecordsAndTheLimitOf501) {
  struct Case {
    size_t extra;  // bytes of a fourth record
    size_t messages;
  };
  // The fourth record's active byte is not in the file, so it never fires.
  for (Case c : {Case{41, 3}, Case{42, 3}, Case{83, 3}, Case{84, 4}}) {
    ReminderRun r;
    std::string one = birthdayReminder().templ("").bytes;
    // Three whole records and the first bytes of a fourth. At 84 extra bytes the fourth is
    // complete and fires; at 83 it still lacks its last byte.
    r.remind(std::string(one).append(one).append(one).append(one, 0, c.extra));
    RunReminders(r.work);
    EXPECT_EQ(c.messages, r.names("netmail").size()) << c.extra;
  }
  ReminderRun big;
  std::string all;
  // One record more than the limit, each named by its index from 0: "500" is the 501st and last
  // one read, and "501" must be missing.
  for (int i = 0; i < 502; ++i)
    all += birthdayReminder().templ("").to(std::to_string(i)).bytes;
  big.remind(all);
  RunReminders(big.work);
  EXPECT_EQ(501u, big.names("netmail").size());
  EXPECT_NE(std::string::npos, big.t.out.find("matching 500\n"));
  EXPECT_EQ(std::string::npos, big.t.out.find("matching 501\n"));
}

TEST(RunReminders, NextNumberSkipsTakenNamesAndKeepsTheAreasCase) {
  ReminderRun r;
  writeBytes(r.net("1.MSG"), "x");
  writeBytes(r.net("2.MSG"), "x");
  // The counter points at a taken number on purpose: creation has to step past 2 to 3, take over
  // the upper-case extension and leave the counter at 4.
  r.run.area.nextNetmailNo = 2;
  r.remind(birthdayReminder().templ("").bytes);
  RunReminders(r.work);
  EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}), r.names("netmail"));
  EXPECT_EQ(4, r.run.area.nextNetmailNo);
  // The existing file keeps its content, so the taken number was skipped and not overwritten.
  EXPECT_EQ("x", r.read(2));
}

}  // namespace
