// SPDX-License-Identifier: GPL-2.0-or-later
// The converter: its settings, the users it takes, the records it adds to REMIND.SYS
// and the last-run date it keeps.
#include "converter/converter.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/testutil.h"
#include "tests/testutil/user_base_builder.h"
#include "textutil/text.h"

namespace {

// Checks the converter from its single steps up to whole runs in a temporary directory. The first
// tests call the parsing, asking, decoding and record-building functions on values held in memory.
// The run tests use ConverterRun, which lays out the directories and gathers users as raw bytes;
// its go() writes those bytes to disk and calls RunConverter, and records() and names() then read
// REMIND.SYS back. Settings and users must therefore be put in before go(). The last-run date is
// checked through the times of the program file and the stamp.
TEST(ParseSettings, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    uint16_t security;
    std::string subject, file;
    uint16_t zone, net, node;
  };
  // Longer than the 255 characters a Text255 holds, so the last case shows the cut. The 70000
  // beside it wraps to 16 bits: 70000 - 65536 = 4464.
  const std::string longText(300, 's');
  const Case cases[] = {
      {"plain",
       {"10", "Happy Birthday", "BDAY.TXT", "2", "2448", "400"},
       10,
       "Happy Birthday",
       "BDAY.TXT",
       2,
       2448,
       400},
      {"blanks around numbers, texts whole",
       {"  10 ", "  Happy  ", "B.TXT ", " 2", "2448  ", "   400"},
       10,
       "  Happy  ",
       "B.TXT ",
       2,
       2448,
       400},
      {"no numbers", {"ten", "", "", "2x", "", "-"}, 0, "", "", 0, 0, 0},
      {"lines missing", {"5", "Hi"}, 5, "Hi", "", 0, 0, 0},
      {"long text and a large number",
       {"70000", longText, longText, "1", "1", "1"},
       4464,
       std::string(255, 's'),
       std::string(255, 's'),
       1,
       1,
       1},
  };
  for (const Case& c : cases) {
    ConverterSettings s = ParseSettings(c.lines);
    EXPECT_EQ(c.security, s.minimumSecurity) << c.name;
    EXPECT_EQ(c.subject, s.generalSubject.view()) << c.name;
    EXPECT_EQ(c.file, s.generalFileName.view()) << c.name;
    EXPECT_EQ(c.zone, s.zone) << c.name;
    EXPECT_EQ(c.net, s.net) << c.name;
    EXPECT_EQ(c.node, s.node) << c.name;
  }
}

// The answers are not echoed into `out`, so the six prompts stand on one line and the single line
// end comes after the last. The \r of the second answer is not part of the subject, and the prompt
// that meets the end of the input gives node 0.
TEST(AskSettings, SixPromptsAndTheirAnswers) {
  std::string out;
  Console con(&out, "10\nHappy Birthday\r\nBDAY.TXT\n2\n2448\n");  // the node is missing
  ConverterSettings s = AskSettings(con);
  EXPECT_EQ(
      "minimum security level : general message subject: general filename       : "
      "your zone              : your net               : your nodenumber        : \n",
      out);
  EXPECT_EQ(10, s.minimumSecurity);
  EXPECT_EQ("Happy Birthday", s.generalSubject.view());
  EXPECT_EQ("BDAY.TXT", s.generalFileName.view());
  EXPECT_EQ(2448, s.net);
  EXPECT_EQ(0, s.node);
}

// Both texts are too long for a record on purpose: the 27-character subject is cut to 25 ("...you,
// de") and the 16-character file name to 12 ("BIRTHDAY.TXT"). ParseSettings still keeps them
// whole; the cut happens in ReminderForUser.
ConverterSettings settings() {
  return ParseSettings(
      {"10", "Happy Birthday to you, dear", "BIRTHDAY.TXT.OLD", "2", "2448", "400"});
}

TEST(ReminderForUser, TheRecordOfABirthDate) {
  // The builder is a temporary that lives until the end of this statement, so the pointer into its
  // bytes may be used during the decode call but not later.
  UserRecord user = decodeUser(
      reinterpret_cast<const uint8_t*>(UserBytes("Hans Meier", 10, 0).bytes.data()));
  UserExtension ext = decodeUserExtension(reinterpret_cast<const uint8_t*>(
      UserExtensionBytes("01-02-91", "06-15-60").bytes.data()));
  ReminderRecord r = ReminderForUser(user, ext, settings(), 1991);
  EXPECT_EQ(15, r.day);
  EXPECT_EQ(6, r.month);
  EXPECT_EQ(60, r.year);  // velmor reads 1960
  uint8_t rec[84];
  // Comparing all 84 encoded bytes also covers what the checks above leave out, such as the repeat
  // and active fields and the filling of the texts.
  encodeReminder(r, rec);
  EXPECT_EQ(ReminderBytes()
                .date(15, 6, 60)
                .repeat(1)
                .to("Hans Meier")
                .subject("Happy Birthday to you, de")
                .address(2, 2448, 400)
                .templ("BIRTHDAY.TXT")
                .active()
                .bytes,
            std::string(reinterpret_cast<char*>(rec), 84));
}

// The parts are taken by position and not checked as a date, so "13-45-99" passes through as month
// 13, day 45. A year that is no number or is missing stays 0, while a written "00" becomes 2000
// and is stored as 100. "79" is first read as 2079, which lies after 2026, so it falls back to
// 1979 and is stored as 79.
TEST(ReminderForUser, DateParts) {
  struct Case {
    const char* birth;
    int16_t month, day, year;
  };
  // Run in 2026: the year field is the year minus 1900, its two digits read in the
  // window 1980-2079 and a century earlier where that would be after 2026.
  const Case cases[] = {
      {"06-15-60", 6, 15, 60},  {"6-15-60", 0, 0, 100},  // "6-", "5-", "0": the year 2000
      {"xx-15-60", 0, 15, 60},  {"06-15", 6, 15, 0},     // no year part
      {"06-15-ab", 6, 15, 0},   {"1", 1, 0, 0},           {" 6-15-60", 6, 15, 60},
      {"13-45-99", 13, 45, 99}, {"06-15-80", 6, 15, 80},  {"06-15-00", 6, 15, 100},
      {"06-15-05", 6, 15, 105}, {"06-15-26", 6, 15, 126},  // born this year
      {"06-15-27", 6, 15, 27},                             // 2027 is still to come: 1927
      {"06-15-79", 6, 15, 79},
  };
  for (const Case& c : cases) {
    UserExtension ext;
    ext.birthDate = c.birth;
    ReminderRecord r = ReminderForUser(UserRecord{}, ext, settings(), 2026);
    EXPECT_EQ(c.month, r.month) << c.birth;
    EXPECT_EQ(c.day, r.day) << c.birth;
    EXPECT_EQ(c.year, r.year) << c.birth;
  }
}

TEST(DecodeUser, LengthBytesAboveTheirFields) {
  UserBytes u(std::string(35, 'n'), 5, 3);
  // Byte 0 is the length of the name. 200 exceeds the room of 35, so the name must stop at 35; the
  // extension number is still found because it sits at a fixed offset.
  u.bytes[0] = char(200);
  UserRecord user = decodeUser(reinterpret_cast<const uint8_t*>(u.bytes.data()));
  EXPECT_EQ(std::string(35, 'n'), user.name.view());
  EXPECT_EQ(3, user.extensionNo);
  UserExtensionBytes e("01-02-91", "06-15-60");
  // Bytes 117 and 151 are the length bytes of the two dates; both are set above the room of 8.
  e.bytes[117] = char(255), e.bytes[151] = char(9);
  UserExtension ext =
      decodeUserExtension(reinterpret_cast<const uint8_t*>(e.bytes.data()));
  EXPECT_EQ(8, ext.addedDate.size());
  EXPECT_EQ("06-15-60", ext.birthDate.view());
}

// A RemoteAccess directory, a working directory with REMIND.SYS, and a program file
// that last ran on 20 June 1991 at 10:30; the clock stands at 21 June 1991.
struct ConverterRun {
  // Members are initialized in the order of their declaration: the paths need `dir`, and `places`
  // needs the paths, so this order must stay.
  TempDir dir;
  std::string ra = dir / "ra", work = dir / "work", program = dir / "ra2vlm";
  ConverterPlaces places{ra, work, program};
  std::string out;
  FixedClock clock{{1991, 6, 21, 5, 14, 0, 0}};
  std::string users, extensions;
  ConverterRun() {
    makeDirs(ra);
    makeDirs(work);
    writeBytes(program, "");
    // The time is set after the write, because writing the file would itself change it. The 5 in
    // the second part of the time lets the tests see that this part is kept as well.
    setFileTime(program, {secondsOfLocal({1991, 6, 20, 0, 10, 30, 0}), 5});
    // The converter does not create REMIND.SYS, so an empty one has to be there for a run to add
    // records.
    writeBytes(work + "/REMIND.SYS", "");
  }
  // Writing this file makes a run take its settings from it and look at the added dates; a test
  // that leaves it out gets the questions at the console instead.
  void config(const std::string& text) { writeBytes(ra + "/RA2VLM.CFG", text); }
  // A user with an extension record of their own.
  void user(std::string_view name, uint16_t security, std::string_view added,
            std::string_view birth) {
    // The number must be worked out before the extension is appended: with no extensions yet it is
    // 0 / 253 = 0, for the second user 253 / 253 = 1.
    users += UserBytes(name, security, uint16_t(extensions.size() / 253)).bytes;
    extensions += UserExtensionBytes(added, birth).bytes;
  }
  // Both user files are written anew on each call, empty ones too, so a test that needs one of
  // them missing has to call RunConverter itself.
  int go(std::string_view input = {}) {
    writeBytes(ra + "/USERS.BBS", users);
    writeBytes(ra + "/USERSXI.BBS", extensions);
    Console con(&out, input);
    return RunConverter(con, clock, places);
  }
  std::vector<ReminderRecord> records() const {
    // resolveCase finds the file under another spelling too, as one test keeps it as remind.sys.
    std::string data = readBytes(resolveCase(work + "/REMIND.SYS"));
    return decodeReminders(data, data.size());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const ReminderRecord& r : records()) n.push_back(r.toName.str());
    return n;
  }
};

const char* const kConfig = "10\r\nHappy Birthday\r\nBDAY.TXT\r\n2\r\n2448\r\n400\r\n";

// The program file says 20 June 1991, and that day itself counts as new, just as a security equal
// to the minimum is enough. The other four users each fail one condition: security, birth date, an
// added date before the last run, or an added date that can't be read.
TEST(RunConverter, FromTheSettingsFileTakesNewUsersOnly) {
  ConverterRun c;
  c.config(kConfig);
  c.user("Equal Security", 10, "06-21-91", "06-15-60");
  c.user("Below Security", 9, "06-21-91", "06-15-60");
  c.user("No Birth Date", 100, "06-21-91", "");
  c.user("Added Yesterday", 100, "06-19-91", "01-01-70");
  c.user("Added Last Run", 100, "06-20-91", "02-02-70");  // the last-run day counts
  c.user("Unreadable Added", 100, "6/20/91", "03-03-70");
  EXPECT_EQ(0, c.go());
  EXPECT_EQ((std::vector<std::string>{"Equal Security", "Added Last Run"}), c.names());
  // The names of the users taken are shown in columns of 36 characters, with one line end after
  // the last.
  EXPECT_EQ("RA2Vlm Converter 1.00\n\n" + padRight("Equal Security", 36) +
                padRight("Added Last Run", 36) + "\n",
            c.out);
  ReminderRecord r = c.records()[0];
  EXPECT_EQ(15, r.day);
  EXPECT_EQ(6, r.month);
  EXPECT_EQ(60, r.year);
  EXPECT_EQ("Happy Birthday", r.subject.view());
  EXPECT_EQ("BDAY.TXT", r.templateName.view());
  EXPECT_EQ(400, r.node);
  // The program file now says today, at the time of day it said before.
  EXPECT_EQ((FileTime{secondsOfLocal({1991, 6, 21, 0, 10, 30, 0}), 5}),
            getFileTime(c.program));
  EXPECT_FALSE(exists(c.work + "/RA2VLM.TIM"));
}

// No RA2VLM.CFG is written, so the settings are asked and the added date plays no part: one from
// 1980 and an empty one both pass. Security and birth date still decide.
TEST(RunConverter, AtTheKeyboardEveryUserIsTaken) {
  ConverterRun c;
  c.user("Old User", 10, "01-01-80", "06-15-60");
  c.user("Below Security", 9, "06-21-91", "06-15-60");
  c.user("No Birth Date", 100, "06-21-91", "");
  c.user("Unreadable Added", 100, "", "03-03-70");
  EXPECT_EQ(0, c.go("10\nHi\nB.TXT\n2\n2448\n400\n"));
  EXPECT_EQ((std::vector<std::string>{"Old User", "Unreadable Added"}), c.names());
  EXPECT_NE(std::string::npos,
            c.out.find("RA2Vlm Converter 1.00\n\nminimum security level : "));
  EXPECT_NE(std::string::npos, c.out.find("your nodenumber        : \n"));
}

TEST(RunConverter, AppendsAfterTheLastRecordAndNeverOverwrites) {
  ConverterRun c;
  c.config(kConfig);
  std::string old = ReminderBytes().date(1, 1, 90).to("Kept").active().bytes;
  // The fixture's file goes first, so that the directory holds one reminder file, under a
  // lower-case name.
  removeFile(c.work + "/REMIND.SYS");
  writeBytes(c.work + "/remind.sys", old + old.substr(0, 50));  // a partial last one
  c.user("New One", 10, "06-21-91", "06-15-60");
  c.user("New Two", 10, "06-21-91", "07-16-61");
  c.go();
  std::string data = readBytes(c.work + "/remind.sys");
  // The cut record keeps its place and is filled up: 84 + 50 = 134 bytes grow to 168, and the two
  // new records follow there, making 4 * 84 = 336. The name of the cut record lies within its
  // first 50 bytes, so it still reads as "Kept".
  ASSERT_EQ(84u * 4, data.size());
  EXPECT_EQ(old + old.substr(0, 50), data.substr(0, 84 + 50));
  EXPECT_EQ((std::vector<std::string>{"Kept", "Kept", "New One", "New Two"}), c.names());
  EXPECT_EQ(1u, findFiles(c.work, "*").size());  // no second REMIND.SYS, no temporary
}

TEST(RunConverter, FilesThatCantBeOpenedWriteNothingAndTheDateStillMoves) {
  struct Case {
    const char* name;
    bool users, extensions, remind;
  };
  const Case cases[] = {
      {"no USERS.BBS", false, true, true},
      {"no USERSXI.BBS", true, false, true},
      {"no REMIND.SYS", true, true, false},
  };
  for (const Case& k : cases) {
    ConverterRun c;
    c.config(kConfig);
    c.user("Some One", 10, "06-21-91", "06-15-60");
    c.go();
    if (!k.users) removeFile(c.ra + "/USERS.BBS");
    if (!k.extensions) removeFile(c.ra + "/USERSXI.BBS");
    if (!k.remind) removeFile(c.work + "/REMIND.SYS");
    writeBytes(c.work + "/REMIND.SYS.before", "");
    c.out.clear();
    // The first run has already moved the date to 21 June; it is set back so that the check below
    // can see the second run move it.
    setFileTime(c.program, {secondsOfLocal({1991, 6, 20, 0, 10, 30, 0}), 0});
    Console con(&c.out, "");
    // The files stay as they are from here on; the first run wrote one record.
    EXPECT_EQ(0, RunConverter(con, c.clock, c.places)) << k.name;
    EXPECT_EQ("RA2Vlm Converter 1.00\n\n", c.out) << k.name;
    // A missing REMIND.SYS must still be missing afterwards.
    EXPECT_EQ(k.remind, exists(c.work + "/REMIND.SYS")) << k.name;
    if (k.remind) {
      // This one record comes from the first run; the second must not add another.
      EXPECT_EQ(1u, c.records().size()) << k.name;
    }
    EXPECT_EQ((FileTime{secondsOfLocal({1991, 6, 21, 0, 10, 30, 0}), 0}),
              getFileTime(c.program))
        << k.name;
  }
}

TEST(RunConverter, EmptyAndShortUserFiles) {
  ConverterRun c;
  c.config(kConfig);
  // go() writes the user files even when they hold nothing, so this is the case of files that open
  // but have no records.
  c.go();  // empty USERS.BBS
  EXPECT_EQ("RA2Vlm Converter 1.00\n\n", c.out);
  EXPECT_EQ("", readBytes(c.work + "/REMIND.SYS"));

  ConverterRun s;
  s.config(kConfig);
  s.user("Whole", 10, "06-21-91", "06-15-60");
  s.user("Cut Short", 10, "06-21-91", "06-15-60");
  s.users.resize(158 + 157);  // the last user record is not whole
  s.user("Cut Extension", 10, "06-21-91", "06-15-60");
  s.users = s.users.substr(0, 158) + s.users.substr(158 + 157);
  // "Cut Extension" has extension number 2, which needs bytes 506 to 758. The file is left with
  // 758 bytes, the last being byte 757, so the record is one byte short and the user is not taken.
  s.extensions.resize(253 * 3 - 1);  // nor is the last extension record
  s.go();
  EXPECT_EQ((std::vector<std::string>{"Whole"}), s.names());
}

TEST(RunConverter, ExtensionNumbersBeyondTheFile) {
  ConverterRun c;
  c.config(kConfig);
  c.user("Real", 10, "06-21-91", "06-15-60");
  // Users are appended directly here to choose their extension number. 0xFFFF points to byte 65535
  // * 253, far past the single extension, and the user is passed over without ending the run;
  // number 0 is used twice, which is allowed.
  c.users += UserBytes("Far Away", 10, 0xFFFF).bytes;
  c.users += UserBytes("Shares Real's", 10, 0).bytes;
  c.go();
  EXPECT_EQ((std::vector<std::string>{"Real", "Shares Real's"}), c.names());
}

TEST(RunConverter, NoRaVariable) {
  ConverterRun c;
  c.places.raDir.clear();
  // Reading the time of a missing program file would throw, so the exit code 0 shows that RA is
  // tested first.
  c.places.programFile = c.dir / "missing";  // never looked at
  EXPECT_EQ(0, c.go());
  EXPECT_EQ("Can'find environmentstring RA! \n", c.out);
}

// The empty output shows that the last run is read before the heading is written.
TEST(RunConverter, ProgramFileThatCantBeReadIsAFault) {
  ConverterRun c;
  c.places.programFile = c.dir / "missing";
  EXPECT_THROW(c.go(), IoFault);
  EXPECT_EQ("", c.out);
  EXPECT_EQ("", readBytes(c.work + "/REMIND.SYS"));
}

TEST(LastRun, TheStampTakesOverWhenTheProgramFileCantBeSet) {
  ConverterRun c;
  LastRun last = ReadLastRun(c.places);
  EXPECT_FALSE(last.fromStamp);
  // `last` was read before this, so the old time of day is still known when the stamp has to be
  // made.
  removeFile(c.program);  // its time can't be set now
  KeepLastRun(c.places, last, {1991, 6, 21, 5, 14, 0, 0});
  std::string stamp = c.work + "/RA2VLM.TIM";
  ASSERT_TRUE(exists(stamp));
  EXPECT_EQ("", readBytes(stamp));
  FileTime kept{secondsOfLocal({1991, 6, 21, 0, 10, 30, 0}), 5};
  EXPECT_EQ(kept, getFileTime(stamp));

  // From now on the stamp is read first and kept, and the program file is left alone.
  writeBytes(c.program, "");
  FileTime programTime = getFileTime(c.program);
  last = ReadLastRun(c.places);
  EXPECT_TRUE(last.fromStamp);
  EXPECT_EQ(kept, last.time);
  // The date moves to 25 June, but the time of day stays 10:30 and not the 9:00 of `today`.
  KeepLastRun(c.places, last, {1991, 6, 25, 2, 9, 0, 0});
  EXPECT_EQ((FileTime{secondsOfLocal({1991, 6, 25, 0, 10, 30, 0}), 5}),
            getFileTime(stamp));
  EXPECT_EQ(programTime, getFileTime(c.program));
}

TEST(RunConverter, TheStampDecidesWhoIsNew) {
  ConverterRun c;
  c.config(kConfig);
  writeBytes(c.work + "/ra2vlm.tim", "");
  // The stamp is ten days older than the program file's 20 June, so a user added on 11 June is new
  // by the stamp alone. Its lower-case name must be found too.
  setFileTime(c.work + "/ra2vlm.tim", {secondsOfLocal({1991, 6, 10, 0, 8, 0, 0}), 0});
  c.user("Since The Stamp", 10, "06-11-91", "06-15-60");
  c.user("Before The Stamp", 10, "06-09-91", "06-15-60");
  c.go();
  EXPECT_EQ((std::vector<std::string>{"Since The Stamp"}), c.names());
  EXPECT_EQ((FileTime{secondsOfLocal({1991, 6, 21, 0, 8, 0, 0}), 0}),
            getFileTime(c.work + "/ra2vlm.tim"));
}

}  // namespace
