// SPDX-License-Identifier: GPL-2.0-or-later
// Message files: the header and text paths, the rewrite, and creating, moving,
// copying and deleting messages in real directories.
#include "msgstore/message_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/scan.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

// A header with recognisable bytes everywhere, stray bytes after the NULs included.
std::string strayHeader() {
  std::string h(190, '\0');
  for (int i = 0; i < 190; ++i) h[size_t(i)] = char(0x40 + i % 50);
  h.replace(0, 6, "Hans\0\x7f"s);
  h[186] = 0x09, h[187] = 0x00;  // Private + Sent
  return h;
}

// The netmail system of the unit tests, with files put by name.
struct MsgDir : NetmailDir {
  void put(const std::string& name, std::string_view bytes, int secondsAgo = 3600) {
    writeBytes(net(name), bytes);
    ageFile(net(name), secondsAgo);
  }
  std::string log() const { return maskLogTimes(readBytes(dir / "VELMOR.LOG")); }
  // Rewrites the current message with nothing changed.
  void rewriteUnchanged() {
    ASSERT_TRUE(openHeader(work));
    ASSERT_TRUE(loadMessage(work));
    beginRewrite(work);
    writeHeaderBytes(work);
    writeMessageText(work);
    finishMessage(work);
    restoreFileTime(work);
  }
};

// What a rewrite that changes nothing makes of a file: NUL bytes of the text dropped,
// an LF when the byte before the last is none, one NUL at the end.
std::string rewritten(const std::string& file) {
  std::string out = file.substr(0, 190);
  for (size_t i = 190; i < file.size(); ++i)
    if (file[i] != '\0') out += file[i];
  if (file.size() < 2 || file[file.size() - 2] != '\n') out += '\n';
  return out + '\0';
}

TEST(MessageFile, RealMessagesSurviveAnUnchangedRewrite) {
  std::string src = std::string(VELMOR_REALDATA_DIR) + "/msg/crashmail/";
  if (!std::filesystem::exists(src)) FAIL() << "missing real messages at " << src;
  MsgDir d;
  for (int n = 1; n <= 23; ++n) {
    std::string name = std::to_string(n) + ".MSG";
    std::string original = readBytes(src + name);
    d.put(name, original);
    FileTime before = getFileTime(d.net(name));
    d.run.msg.currentMsgNo = uint16_t(n);
    d.rewriteUnchanged();
    std::string after = readBytes(d.net(name));
    EXPECT_EQ(rewritten(original), after) << name;
    // CrashMail ends every text with CR NUL, so the only change is the LF.
    EXPECT_EQ(original.substr(0, original.size() - 1) + "\n\0"s, after) << name;
    EXPECT_EQ(before, getFileTime(d.net(name))) << name;
  }
  // The kludges read from real messages.
  struct Case {
    uint16_t n;
    std::string_view key;
    const char* value;
  };
  const Case cases[] = {
      {2, kKeyFmpt, "7"},
      {2, kKeyIntl, "2:2448/400 2:2448/400"},
      {12, kKeyIntl, "2:2448/400 1:135/364"},
      {13, kKeyTopt, "7"},
      {13, kKeyFmpt, ""},
      {18, kKeyFlags, "IMM"},
      {8, kKeyMsgid, ""},
      {10, kKeyIntl, ""},
  };
  for (const Case& c : cases) {
    d.run.msg.currentMsgNo = c.n;
    ASSERT_TRUE(loadMessage(d.work));
    EXPECT_EQ(c.value, kludgeValue(d.work, c.key)) << c.n << " " << c.key.substr(1);
  }
}

TEST(MessageFile, WriteMessageTextFinalLfRule) {
  struct Case {
    const char* name;
    std::string text;  // after the header as stored
    std::string out;   // after the header as rewritten
  };
  const Case cases[] = {
      {"CR NUL", "line\r\0"s, "line\r\n\0"s},
      {"LF NUL", "line\n\0"s, "line\n\0"s},
      {"CR LF NUL", "line\r\n\0"s, "line\r\n\0"s},
      {"embedded NULs", "a\0b\0\0c\r\0"s, "abc\r\n\0"s},
      {"no final NUL", "line\r"s, "line\r\n\0"s},  // the byte before the last is 'e'
      {"no final NUL after LF", "a\n\r"s, "a\n\r\0"s},
      {"only a NUL", "\0"s, "\n\0"s},
  };
  for (const Case& c : cases) {
    MsgDir d;
    d.put("1.MSG", strayHeader() + c.text);
    d.run.msg.currentMsgNo = 1;
    d.rewriteUnchanged();
    EXPECT_EQ(strayHeader() + c.out, readBytes(d.net("1.MSG"))) << c.name;
  }
  // Exactly a header: the byte tested is the low byte of nextReply.
  for (char low : {'\n', 'x'}) {
    MsgDir d;
    std::string h = strayHeader();
    h[188] = low;
    d.put("1.MSG", h);
    d.run.msg.currentMsgNo = 1;
    d.rewriteUnchanged();
    EXPECT_EQ(h + (low == '\n' ? "" : "\n") + "\0"s, readBytes(d.net("1.MSG")));
  }
}

TEST(MessageFile, HeaderRecordWrittenInPlaceAndTimeRestored) {
  MsgDir d;
  std::string file = strayHeader() + "text\r\0"s;
  d.put("7.msg", file);  // another program's lower-case name
  FileTime old = getFileTime(d.net("7.msg"));
  d.run.msg.currentMsgNo = 7;
  EXPECT_EQ("7.msg", currentMessageName(d.work));
  ASSERT_TRUE(openHeader(d.work));
  EXPECT_EQ(old, d.run.msg.current.timeAsRead);
  EXPECT_EQ("Hans", fieldText(d.run.msg.current.header.fromUserName, kNameSize));
  setTrackFlag(d.run.msg.current.header, Track::Handled);
  setToName(d.run.msg.current.header, "Sysop");
  writeHeaderRecord(d.work);
  restoreFileTime(d.work);
  std::string after = readBytes(d.net("7.msg"));
  std::string want = file;
  // The stray subject fills its field, so it is ended at 69 characters before the
  // first mark is set.
  want[141] = '\0';
  want[142] = '\1';
  want[143] = '\0';
  want.replace(36, 35, "Sysop" + std::string(30, '\0'));
  EXPECT_EQ(want, after);
  EXPECT_EQ(old, getFileTime(d.net("7.msg")));
  EXPECT_EQ(std::vector<std::string>{"7.msg"}, d.names("netmail"));
}

TEST(MessageFile, ShortAndOversizedFilesAreLeftAlone) {
  struct Case {
    size_t size;
    bool header, load;
    const char* warning;
  };
  const Case cases[] = {
      {0, false, false, "1.MSG has 0 bytes, too short for a message header; left alone"},
      {189, false, false,
       "1.MSG has 189 bytes, too short for a message header; left alone"},
      {190, true, true, nullptr},
      {31999, true, true, nullptr},
      {32000, true, false,
       "1.MSG has grown to 32000 bytes, too large to load; left alone"},
      {40000, true, false,
       "1.MSG has grown to 40000 bytes, too large to load; left alone"},
  };
  for (const Case& c : cases) {
    MsgDir d;
    std::string file(c.size, 'x');
    d.put("1.MSG", file);
    FileTime old = getFileTime(d.net("1.MSG"));
    d.run.msg.currentMsgNo = 1;
    d.run.msg.working = "stale";
    EXPECT_EQ(c.header, openHeader(d.work)) << c.size;
    if (c.header) {
      EXPECT_EQ(c.load, loadMessage(d.work)) << c.size;
    }
    EXPECT_EQ(c.load     ? c.size - 190
              : c.header ? 0u
                         : 5u,
              d.run.msg.working.size())
        << c.size;
    if (c.header && !c.load) {
      EXPECT_THROW(beginRewrite(d.work), IoFault);  // nothing to rewrite
    }
    EXPECT_EQ(file, readBytes(d.net("1.MSG"))) << c.size;
    EXPECT_EQ(old, getFileTime(d.net("1.MSG"))) << c.size;
    if (c.warning) {
      EXPECT_NE(std::string::npos, d.t.out.find("\nWARNING: "s + c.warning + "\n"))
          << d.t.out;
      EXPECT_NE(std::string::npos, d.log().find("! --:--:--  "s + c.warning + "\r\n"))
          << d.log();
    } else {
      EXPECT_EQ("", d.t.out) << c.size;
    }
  }
}

// A message file that became a symlink or a FIFO after the scan is not read: the
// header and the whole-file paths leave it alone with the warning, and the file a
// link names is never read into the buffer.
TEST(MessageFile, AMessageThatIsNoRegularFileIsLeftAlone) {
  MsgDir d;
  writeBytes(d.dir / "secret", strayHeader() + "the shadow file\n");
  ASSERT_EQ(0, symlink((d.dir / "secret").c_str(), d.net("4.MSG").c_str()));
  ASSERT_EQ(0, mkfifo(d.net("5.MSG").c_str(), 0600));
  const struct {
    uint16_t number;
    const char* warning;
  } cases[] = {
      {4, "4.MSG is a symbolic link, not a message; left alone"},
      {5, "5.MSG is a FIFO, a device or a socket, not a message; left alone"},
  };
  for (const auto& c : cases) {
    d.run.msg.currentMsgNo = c.number;
    d.t.out.clear();
    EXPECT_FALSE(openHeader(d.work)) << c.number;
    EXPECT_FALSE(loadMessage(d.work)) << c.number;
    EXPECT_EQ(0u, d.run.msg.working.size());
    EXPECT_NE(std::string::npos, d.t.out.find("\nWARNING: "s + c.warning + "\n"))
        << d.t.out;
    EXPECT_NE(std::string::npos, d.log().find("! --:--:--  "s + c.warning + "\r\n"))
        << d.log();
    EXPECT_THROW(writeHeaderRecord(d.work), IoFault);  // nor written in place
    EXPECT_THROW(restoreFileTime(d.work), IoFault);
  }
  EXPECT_EQ(strayHeader() + "the shadow file\n", readBytes(d.dir / "secret"));
}

TEST(MessageFile, AVanishedMessageIsAnIoFault) {
  MsgDir d;
  d.put("12.MSG", strayHeader());
  d.run.msg.currentMsgNo = 2;  // 12.MSG is not message 2
  EXPECT_THROW(openHeader(d.work), IoFault);
  EXPECT_THROW(loadMessage(d.work), IoFault);
  EXPECT_THROW(writeHeaderRecord(d.work), IoFault);
  EXPECT_THROW(restoreFileTime(d.work), IoFault);
  EXPECT_THROW(deleteMessage(d.work), IoFault);
  EXPECT_FALSE(exists(d.net("2.MSG")));
}

TEST(MessageFile, RewriteAppearsWholeOrNotAtAll) {
  MsgDir d;
  std::string file = strayHeader() + "\x01TOPT 3\r\ntext\r\0"s;
  d.put("3.MSG", file);
  d.run.msg.currentMsgNo = 3;
  ASSERT_TRUE(loadMessage(d.work));
  beginRewrite(d.work);
  writeHeaderBytes(d.work);
  ASSERT_TRUE(deleteKludge(d.work, kKeyTopt));
  writeTextLine(d.work, "\x01TOPT 7");
  EXPECT_EQ(file, readBytes(d.net("3.MSG")));  // nothing reaches the file yet
  writeMessageText(d.work);
  finishMessage(d.work);
  EXPECT_EQ(strayHeader() + "\x01TOPT 7\r\ntext\r\n\0"s, readBytes(d.net("3.MSG")));
  EXPECT_EQ(std::vector<std::string>{"3.MSG"}, d.names("netmail"));  // no temporary left
  ASSERT_TRUE(loadMessage(d.work));
  EXPECT_TRUE(deleteKludge(d.work, kKeyTopt));
  EXPECT_FALSE(deleteKludge(d.work, kKeyTopt));  // exactly one line of the key
}

TEST(MessageFile, RewriteWithCrLf) {
  struct Case {
    const char* name;
    std::string text, out;
  };
  const Case cases[] = {
      {"CR lines", "one\rtwo\r\0"s, "one\r\ntwo\r\n\0"s},
      {"CR LF lines", "one\r\ntwo\r\n\0"s, "one\r\ntwo\r\n\0"s},
      {"no final NUL", "one\rtwo\r"s, "one\r\ntwo\r\n"s},
      {"leading LF", "\none\n\0"s, "\r\none\n\0"s},  // an inner LF stays as it is
      {"NUL in the text", "a\0b\r"s, "a\0b\r\n"s},
      {"CR CR", "\r\r"s, "\r\n\r\n"s},
      {"no text", ""s, ""s},
  };
  for (const Case& c : cases) {
    MsgDir d;
    d.put("4.MSG", strayHeader() + c.text, 7200);
    FileTime old = getFileTime(d.net("4.MSG"));
    d.run.msg.currentMsgNo = 4;
    ASSERT_TRUE(rewriteWithCrLf(d.work)) << c.name;
    EXPECT_EQ(strayHeader() + c.out, readBytes(d.net("4.MSG"))) << c.name;
    EXPECT_LT(old, getFileTime(d.net("4.MSG"))) << c.name;  // the time of writing
  }
  MsgDir d;
  d.put("4.MSG", std::string(32000, 'x'));
  d.run.msg.currentMsgNo = 4;
  EXPECT_FALSE(rewriteWithCrLf(d.work));
  EXPECT_EQ(std::string(32000, 'x'), readBytes(d.net("4.MSG")));
}

TEST(MessageFile, CreateTakesTheDirectorysCaseAndTheNextFreeNumber) {
  struct Case {
    std::vector<std::string> present;
    uint16_t next;
    std::string created;
  };
  const Case cases[] = {
      {{}, 1, "1.msg"},
      {{"1.MSG", "2.MSG"}, 3, "3.MSG"},
      {{"1.msg", "2.msg"}, 3, "3.msg"},
      {{"1.MSG", "2.msg"}, 3, "3.msg"},  // mixed: lower case
      {{"1.MSG", "5.MSG"}, 5, "6.MSG"},  // a taken number is skipped
      {{"5.msg", "6.MSG"}, 5, "7.msg"},  // taken in any case
      {{"NOTES.TXT"}, 4, "4.msg"},
  };
  for (const Case& c : cases) {
    MsgDir d;
    for (const std::string& p : c.present) d.put(p, strayHeader());
    d.run.area.nextNetmailNo = c.next;
    createMessage(d.work);
    uint16_t used = uint16_t(std::stoi(c.created));
    EXPECT_EQ(used, d.run.msg.currentMsgNo) << c.created;
    EXPECT_EQ(used + 1, d.run.area.nextNetmailNo) << c.created;
    EXPECT_TRUE(d.run.area.newFlags[used]) << c.created;
    EXPECT_FALSE(exists(d.net(c.created))) << c.created;  // until its commit
    EXPECT_EQ(c.created, currentMessageName(d.work));
    for (const std::string& p : c.present) EXPECT_EQ(strayHeader(), readBytes(d.net(p)));
  }
}

// Message files 1 to 2000 except `holes`, empty, as the scan finds them.
std::vector<std::string> numberedFrom1To2000Except(const std::set<int>& holes) {
  std::vector<std::string> names;
  for (int n = 1; n <= 2000; ++n)
    if (!holes.contains(n)) names.push_back(std::to_string(n) + ".msg");
  return names;
}

// A new message never takes a number above 2000, which would stop every later run:
// past the top it takes the highest free number below, and with none it is not made.
TEST(MessageFile, CreateNeverGoesAbove2000) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    std::vector<std::string> created;  // by three creates in a row, "" for none
    std::vector<CreatedMessage> how;
    uint16_t nextAfter;
  };
  using C = CreatedMessage;
  const Case cases[] = {
      {"2000 alone",
       {"2000.msg"},
       {"1999.msg", "1998.msg", "1997.msg"},
       {C::BelowTheTop, C::BelowTheTop, C::BelowTheTop},
       2001},
      {"up to the top, then below",
       {"1998.msg"},
       {"1999.msg", "2000.msg", "1997.msg"},
       {C::Next, C::Next, C::BelowTheTop},
       2001},
      {"a name the scan reads as 1999 takes it",
       {"01999.msg", "2000.msg"},
       {"1998.msg", "1997.msg", "1996.msg"},
       {C::BelowTheTop, C::BelowTheTop, C::BelowTheTop},
       2001},
      {"the highest holes first",
       numberedFrom1To2000Except({7, 1500}),
       {"1500.msg", "7.msg", ""},
       {C::BelowTheTop, C::BelowTheTop, C::NoFreeNumber},
       2001},
      {"full",
       numberedFrom1To2000Except({}),
       {"", "", ""},
       {C::NoFreeNumber, C::NoFreeNumber, C::NoFreeNumber},
       2001},
  };
  for (const Case& c : cases) {
    MsgDir d;
    for (const std::string& p : c.present) writeBytes(d.net(p), "");
    StepRun& r = d.run;
    countNextFreeNumbers(r.area, r.config, r.os.console, r.log, r.state.error);
    scanNetmailDir(r.area, r.config, r.state.GoldEdMode, r.state.SavedDriveDir,
                   r.os.console, r.log, r.state.error);
    const size_t before = d.names("netmail").size();
    size_t made = 0;
    for (size_t i = 0; i < 3; ++i) {
      d.run.msg.currentMsgNo = 4242;
      EXPECT_EQ(c.how[i], createMessage(d.work)) << c.name << " " << i;
      if (c.created[i].empty()) {
        EXPECT_EQ(4242, d.run.msg.currentMsgNo) << c.name;
        continue;
      }
      ++made;
      EXPECT_EQ(c.created[i], currentMessageName(d.work)) << c.name;
      EXPECT_TRUE(d.run.area.newFlags[d.run.msg.currentMsgNo]) << c.name;
      commitMessage(d.work);
      EXPECT_EQ(190u, readBytes(d.net(c.created[i])).size()) << c.name;
    }
    EXPECT_EQ(c.nextAfter, d.run.area.nextNetmailNo) << c.name;
    EXPECT_EQ(before + made, d.names("netmail").size()) << c.name;
    EXPECT_FALSE(exists(d.net("2001.msg"))) << c.name;
  }
}

TEST(MessageFile, CreatedMessageFilledThroughTheHeaderAndTextPaths) {
  MsgDir d;
  d.run.area.nextNetmailNo = 9;
  createMessage(d.work);
  ::MsgHeader& h = d.run.msg.current.header;
  h = ::MsgHeader{};
  setFromName(h, "Sysop");
  setToName(h, "Karl");
  setSubject(h, "Reminder");
  setDateField(h, d.run.texts.ftsDateText.view());
  h.Attribute = Attr::Private | Attr::Local;
  writeHeaderRecord(d.work);
  ASSERT_TRUE(loadMessage(d.work));
  EXPECT_EQ(0u, d.run.msg.working.size());
  beginRewrite(d.work);
  writeHeaderBytes(d.work);
  writeTextLine(d.work, "Hello");
  writeMessageText(d.work);
  finishMessage(d.work);
  std::string file = readBytes(d.net("9.msg"));
  ASSERT_EQ(190u + 7 + 1 + 1, file.size());  // the header's nextReply is no LF
  EXPECT_EQ("05 Jan 91  13:38:55\0"s, file.substr(144, 20));
  EXPECT_EQ("Hello\r\n\n\0"s, file.substr(190));
}

// A new message appears whole or not at all: no file has its name before its commit
// (a kill or a power loss meanwhile leaves no empty message), and a number that another
// program takes meanwhile is never written over: the message takes the next free one.
TEST(MessageFile, ANewMessageIsLinkedInWholeUnderAFreeNumber) {
  MsgDir d;
  d.run.area.nextNetmailNo = 9;
  MessageInWorkScope scope(d.work);
  ASSERT_EQ(CreatedMessage::Next, createMessage(d.work));
  ASSERT_EQ("9.msg", currentMessageName(d.work));
  EXPECT_FALSE(exists(d.net("9.msg")));
  writeBytes(d.net("9.msg"), "the tosser's");
  writeBytes(d.net("10.msg"), "the tosser's too");
  setSubject(d.run.msg.current.header, "Reminder");
  writeHeaderRecord(d.work);
  commitMessage(d.work);
  EXPECT_EQ("the tosser's", readBytes(d.net("9.msg")));
  EXPECT_EQ("the tosser's too", readBytes(d.net("10.msg")));
  const std::string file = readBytes(d.net("11.msg"));
  ASSERT_EQ(190u, file.size());
  EXPECT_EQ("Reminder\0"s, file.substr(72, 9));
  EXPECT_EQ(11, d.run.msg.currentMsgNo);
  EXPECT_EQ(12, d.run.area.nextNetmailNo);
  EXPECT_TRUE(d.run.area.newFlags[11]);
  EXPECT_FALSE(d.run.area.newFlags[9]);
}

TEST(MessageFile, MovesToBadMailUseConsecutiveNumbersAndSkipTakenOnes) {
  MsgDir d;
  d.put("3.MSG", strayHeader() + "three\r\0"s);
  d.put("4.MSG", strayHeader() + "four\r\0"s);
  d.put("5.MSG", strayHeader() + "five\r\0"s);
  writeBytes(d.dir / "bad/6.MSG", "old");
  writeBytes(d.dir / "bad/8.MSG", "taken");  // appeared after the count
  d.run.area.nextBadMailNo = 7;
  d.run.area.presentFlags.set();
  FileTime t3 = getFileTime(d.net("3.MSG"));

  d.run.msg.currentMsgNo = 3;
  moveToBadMail(d.work);
  d.run.msg.currentMsgNo = 4;
  moveToBadMail(d.work);
  EXPECT_EQ(strayHeader() + "four\r\0"s, readBytes(d.dir / "bad/9.MSG"));  // 8 is taken
  EXPECT_EQ(10, d.run.area.nextBadMailNo);
  EXPECT_FALSE(d.run.area.presentFlags[3]);
  EXPECT_FALSE(d.run.area.presentFlags[4]);
  EXPECT_TRUE(d.run.area.presentFlags[5]);
  EXPECT_EQ(strayHeader() + "three\r\0"s, readBytes(d.dir / "bad/7.MSG"));
  EXPECT_EQ(t3, getFileTime(d.dir / "bad/7.MSG"));
  EXPECT_EQ("taken", readBytes(d.dir / "bad/8.MSG"));
  EXPECT_EQ((std::vector<std::string>{"6.MSG", "7.MSG", "8.MSG", "9.MSG"}),
            d.names("bad"));
  EXPECT_EQ(std::vector<std::string>{"5.MSG"}, d.names("netmail"));

  // Received mail to RecMail under its next number, the log naming where it went.
  makeDirs(d.dir / "rec");
  d.run.config.recMailDir = d.dir / "rec";
  d.run.area.nextRecMailNo = 1;
  d.run.msg.currentMsgNo = 5;
  moveToRecMail(d.work, '~', "rec message ");
  EXPECT_EQ(std::vector<std::string>{"1.msg"}, d.names("rec"));  // lower case when empty
  EXPECT_EQ(2, d.run.area.nextRecMailNo);
  EXPECT_NE(std::string::npos, d.log().find("~ --:--:--  rec message moved to " +
                                            std::string(d.dir / "rec/1.msg") + "\r\n"))
      << d.log();
  EXPECT_FALSE(d.run.area.presentFlags[5]);
  EXPECT_TRUE(d.names("netmail").empty());
}

// BadMail is listed once however many messages go there; a name another program puts
// there meanwhile, in either case, is still never taken or doubled in another case.
TEST(MessageFile, PlacementListsADirectoryOnceAndSkipsNamesPutThereSince) {
  MsgDir d;
  for (uint16_t n = 3; n <= 12; ++n)
    d.put(std::to_string(n) + ".msg", strayHeader() + std::to_string(n) + "\r\0"s);
  writeBytes(d.dir / "bad/1.msg", "old");
  d.run.area.nextBadMailNo = 2;
  d.run.area.presentFlags.set();
  const uint64_t before = directoryListingCount();
  d.run.msg.currentMsgNo = 3;
  moveToBadMail(d.work);
  EXPECT_TRUE(exists(d.dir / "bad/2.msg"));
  writeBytes(d.dir / "bad/3.MSG", "another program's");
  writeBytes(d.dir / "bad/4.msg", "and another");
  for (uint16_t n = 4; n <= 12; ++n) {
    d.run.msg.currentMsgNo = n;
    moveToBadMail(d.work);
    EXPECT_EQ(n + 2, d.run.area.nextBadMailNo);
    const std::string name = std::to_string(n + 1) + ".msg";
    EXPECT_EQ(strayHeader() + std::to_string(n) + "\r\0"s,
              readBytes(d.dir / ("bad/" + name)));
  }
  EXPECT_EQ(before + 1, directoryListingCount());
  EXPECT_EQ("another program's", readBytes(d.dir / "bad/3.MSG"));
  EXPECT_EQ("and another", readBytes(d.dir / "bad/4.msg"));
  EXPECT_FALSE(std::filesystem::exists(d.dir / "bad/3.msg"));
  EXPECT_EQ(13u, d.names("bad").size());
  EXPECT_TRUE(d.names("netmail").empty());
}

// While one message is in work it is read once, and its changes reach the file only
// with the commit: one rewrite with the header and text as they then stand, and the
// time as read given back.
TEST(MessageFile, AMessageInWorkIsReadOnceAndWrittenOnce) {
  MsgDir d;
  d.put("6.msg", strayHeader() + "text\r\0"s);
  const FileTime original = getFileTime(d.net("6.msg"));
  d.run.msg.currentMsgNo = 6;
  MessageInWorkScope kept(d.work);
  ASSERT_TRUE(openHeader(d.work));
  const uint64_t operations = fileOperationCount();
  setToName(d.run.msg.current.header, "Sysop");
  writeHeaderRecord(d.work);
  restoreFileTime(d.work);
  ASSERT_TRUE(openHeader(d.work));
  ASSERT_TRUE(loadMessage(d.work));
  beginRewrite(d.work);
  writeHeaderBytes(d.work);
  writeTextLine(d.work, "added");
  writeMessageText(d.work);
  finishMessage(d.work);
  restoreFileTime(d.work);
  EXPECT_EQ(operations, fileOperationCount()) << "the file was read or written again";
  EXPECT_EQ(strayHeader() + "text\r\0"s, readBytes(d.net("6.msg")));
  commitMessage(d.work);
  std::string want = strayHeader();
  want.replace(36, 35, "Sysop" + std::string(30, '\0'));
  EXPECT_EQ(want + "added\r\ntext\r\n\0"s, readBytes(d.net("6.msg")));
  EXPECT_EQ(original, getFileTime(d.net("6.msg")));
  EXPECT_EQ(std::vector<std::string>{"6.msg"}, d.names("netmail"));  // no temporary file
}

// A message whose file another program wrote anew under another case after the scan
// is read under its new name.
TEST(MessageFile, AMessageRenamedSinceTheScanIsFound) {
  MsgDir d;
  d.put("5.msg", strayHeader() + "text\r\0"s);
  d.run.area.plainNames[5] = "5.msg";  // as the scan found it
  d.run.msg.currentMsgNo = 5;
  std::filesystem::rename(d.net("5.msg"), d.net("5.MSG"));
  ASSERT_TRUE(openHeader(d.work));
  EXPECT_EQ("5.MSG", currentMessageName(d.work));
  EXPECT_EQ("Hans", fieldText(d.run.msg.current.header.fromUserName, kNameSize));
}

TEST(MessageFile, MoveAcrossFileSystems) {
  if (!std::filesystem::exists("/dev/shm")) GTEST_SKIP() << "no second file system";
  char tmpl[] = "/dev/shm/velmor-bad-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string bad = tmpl;
  MsgDir d;
  d.put("2.MSG", strayHeader() + "two\r\0"s);
  FileTime t = getFileTime(d.net("2.MSG"));
  d.run.config.badMailDir = bad;
  d.run.msg.currentMsgNo = 2;
  moveToBadMail(d.work);
  EXPECT_EQ(strayHeader() + "two\r\0"s, readBytes(bad + "/1.msg"));
  EXPECT_EQ(t, getFileTime(bad + "/1.msg"));
  EXPECT_FALSE(exists(d.net("2.MSG")));
  std::filesystem::remove_all(bad);
}

TEST(MessageFile, CopyToBadMailKeepsTheMessage) {
  MsgDir d;
  std::string file = strayHeader() + "copy me\r\0"s;
  d.put("2.MSG", file);
  writeBytes(d.dir / "bad/1.MSG", "x");
  d.run.area.nextBadMailNo = 1;
  d.run.msg.currentMsgNo = 2;
  d.run.area.presentFlags[2] = true;
  ASSERT_TRUE(copyToBadMail(d.work));
  EXPECT_EQ(3, d.run.area.nextBadMailNo);
  EXPECT_EQ(file, readBytes(d.dir / "bad/2.MSG"));
  EXPECT_EQ(file, readBytes(d.net("2.MSG")));
  EXPECT_TRUE(d.run.area.presentFlags[2]);
  EXPECT_EQ((std::vector<std::string>{"1.MSG", "2.MSG"}), d.names("bad"));

  d.put("3.MSG", std::string(32000, 'x'));
  d.run.msg.currentMsgNo = 3;
  EXPECT_FALSE(copyToBadMail(d.work));
  EXPECT_EQ(3, d.run.area.nextBadMailNo);
}

// No BadMail directory is never the root of the netmail directory's drive: the
// pipeline leaves such mail where it is, and a move or copy that is asked all the
// same is a fault that touches nothing.
TEST(MessageFile, NoBadMailDirectoryIsNeverTheRootOfADrive) {
  MsgDir d;
  setenv("VELMOR_DRIVE_D", d.dir.path().c_str(), 1);
  d.run.config.netmailDir = "D:\\NETMAIL";
  d.run.config.badMailDir = "";
  d.run.area.nextBadMailNo = 0;
  d.put("2.MSG", strayHeader());
  d.run.msg.currentMsgNo = 2;
  EXPECT_THROW(moveToBadMail(d.work), IoFault);
  EXPECT_THROW(copyToBadMail(d.work), IoFault);
  unsetenv("VELMOR_DRIVE_D");
  EXPECT_FALSE(exists(d.dir / "0.msg"));
  EXPECT_EQ(strayHeader(), readBytes(d.net("2.MSG")));
  EXPECT_EQ(0, d.run.area.nextBadMailNo);
}

TEST(MessageFile, DeleteMessage) {
  MsgDir d;
  d.put("2.MSG", strayHeader());
  d.run.msg.currentMsgNo = 2;
  d.run.area.presentFlags[2] = true;
  deleteMessage(d.work);
  EXPECT_FALSE(exists(d.net("2.MSG")));
  EXPECT_FALSE(d.run.area.presentFlags[2]);
}

TEST(MessageFile, ClearTransitAndOrphanBits) {
  struct Case {
    uint8_t transitSwitch, orphanSwitch;
    uint16_t attr, after;
    const char* console;
  };
  const Case cases[] = {
      {1, 1, Attr::InTransit | Attr::Orphan | Attr::Private, Attr::Private,
       " del Trans del Orph"},
      {0, 1, Attr::InTransit | Attr::Orphan, Attr::InTransit, " del Orph"},
      {1, 0, Attr::InTransit | Attr::Orphan, Attr::Orphan, " del Trans"},
      {1, 1, Attr::Private, Attr::Private, ""},  // nothing set: nothing written
  };
  for (const Case& c : cases) {
    MsgDir d;
    std::string h = strayHeader();
    h[186] = char(c.attr & 0xFF);
    h[187] = char(c.attr >> 8);
    d.put("1.MSG", h + "x\r\0"s);
    d.run.config.clearInTransit = c.transitSwitch;
    d.run.config.clearOrphan = c.orphanSwitch;
    d.run.msg.currentMsgNo = 1;
    ASSERT_TRUE(openHeader(d.work));
    ASSERT_TRUE(loadMessage(d.work));
    clearTransitBit(d.work);
    clearOrphanBit(d.work);
    EXPECT_EQ(c.after, d.run.msg.current.header.Attribute);
    EXPECT_EQ(c.console, d.t.out);
  }
}

// Every write, move, copy and delete of a message checks first that its file is still
// the version the run last read or wrote: one that another program has appended to,
// written anew (only its inode tells) or linked since is left as it is, nothing of it
// reaches BadMail, and no temporary file stays.
TEST(MessageFile, AMessageChangedSinceTheRunReadItIsLeftAsItIs) {
  using Step = std::function<void(MessageWork&)>;
  struct Change {
    const char* name;
    std::function<void(MsgDir&, const std::string&)> apply;
    const char* what;
  };
  const Change changes[] = {
      {"appended",
       [](MsgDir&, const std::string& path) {
         writeBytes(path, readBytes(path) + "more\r\0"s);
       },
       "4.msg changed while the run worked on it; left for the next run"},
      {"written anew",
       [](MsgDir& d, const std::string& path) {
         const FileTime time = getFileTime(path);
         std::string other = readBytes(path);
         other[200] = 'X';
         writeBytes(d.dir / "other", other);
         setFileTime(d.dir / "other", time);
         std::filesystem::rename(d.dir / "other", path);
       },
       "4.msg changed while the run worked on it; left for the next run"},
      {"linked",
       [](MsgDir& d, const std::string& path) {
         ASSERT_EQ(0, link(path.c_str(), (d.dir / "elsewhere").c_str()));
       },
       "4.msg is a hard link, not a message; left alone"},
  };
  struct Op {
    const char* name;
    Step before;  // what the run did before the change
    Step act;
  };
  const Step nothing = [](MessageWork&) {};
  const Step rewrite = [](MessageWork& r) {
    beginRewrite(r);
    writeHeaderBytes(r);
    writeMessageText(r);
    finishMessage(r);
  };
  const Op ops[] = {
      {"header write", nothing, writeHeaderRecord},
      {"time restore after a header write",
       [](MessageWork& r) {
         writeHeaderRecord(r);
         commitMessage(r);
       },
       restoreFileTime},
      {"rewrite", nothing, rewrite},
      {"own time made old after a rewrite",
       [&](MessageWork& r) {
         rewrite(r);
         commitMessage(r);
         r.area.runStamp = r.msg.current.timeAsRead;
       },
       nothing},
      {"delete", nothing, deleteMessage},
      {"move", nothing, [](MessageWork& r) { moveToBadMail(r); }},
      {"copy", nothing, [](MessageWork& r) { copyToBadMail(r); }},
  };
  for (const Change& change : changes) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.name) + ", " + change.name);
      MsgDir d;
      const std::string path = d.net("4.msg");
      d.put("4.msg", strayHeader() + "text of the message\r\0"s);
      d.run.msg.currentMsgNo = 4;
      d.run.area.presentFlags[4] = true;
      MessageInWorkScope kept(d.work);
      ASSERT_TRUE(openHeader(d.work));
      ASSERT_TRUE(loadMessage(d.work));
      op.before(d.work);
      change.apply(d, path);
      const std::string bytes = readBytes(path);
      const FileTime time = getFileTime(path);
      try {
        op.act(d.work);
        commitMessage(d.work);
        ADD_FAILURE() << "went ahead";
      } catch (const MessageChanged& changed) {
        EXPECT_EQ(change.what, changed.what);
      }
      EXPECT_EQ(bytes, readBytes(path));
      EXPECT_EQ(time, getFileTime(path));
      EXPECT_EQ(std::vector<std::string>{"4.msg"}, d.names("netmail"));
      EXPECT_EQ(std::vector<std::string>{}, d.names("bad"));
      EXPECT_TRUE(d.run.area.presentFlags[4]);
    }
  }
}

// Mail the run has worked on never looks new to the next run: a time given back that
// is later than the run's stamp becomes the stamp's, and so does the time of the
// run's own writes that keep no old time, of a copy in BadMail and of a message moved
// there. A time no later than the stamp, and every time before the scan has taken a
// stamp, stays as it is.
TEST(MessageFile, WhatTheRunWorkedOnGetsNoTimeLaterThanTheStamp) {
  enum class Want { Own, Stamp, Written };
  struct Case {
    const char* name;
    int stampSecondsBefore;  // the stamp, this long before the message's time
    std::function<std::string(MessageWork&)> act;  // the path of the file to look at
    Want want;
  };
  auto restored = [](MessageWork& r) {
    writeHeaderRecord(r);
    restoreFileTime(r);
    commitMessage(r);
    return std::string("3.msg");
  };
  auto rewritten = [](MessageWork& r) {
    beginRewrite(r);
    writeHeaderBytes(r);
    writeMessageText(r);
    finishMessage(r);
    commitMessage(r);
    return std::string("3.msg");
  };
  // The only message in BadMail, once the commit has put it there.
  auto copied = [](MessageWork& r) {
    copyToBadMail(r);
    commitMessage(r);
    return std::string("../bad/1.msg");
  };
  auto moved = [](MessageWork& r) {
    moveToBadMail(r);
    commitMessage(r);
    return std::string("../bad/1.msg");
  };
  const Case cases[] = {
      {"restored, arrived after the stamp", 10, restored, Want::Stamp},
      {"restored, older than the stamp", -10, restored, Want::Own},
      {"restored, no stamp yet", 0, restored, Want::Own},
      {"rewritten", 10, rewritten, Want::Stamp},
      {"rewritten, no stamp yet", 0, rewritten, Want::Written},
      {"rewritten and restored", 10,
       [&](MessageWork& r) {
         rewritten(r);
         return restored(r);
       },
       Want::Stamp},
      {"copied to BadMail", -10, copied, Want::Stamp},
      {"copied to BadMail, no stamp yet", 0, copied, Want::Written},
      {"moved to BadMail, arrived after the stamp", 10, moved, Want::Stamp},
      {"moved to BadMail, older than the stamp", -10, moved, Want::Own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgDir d;
    d.put("3.msg", strayHeader() + "text\r\0"s);
    const FileTime own = getFileTime(d.net("3.msg"));
    d.run.msg.currentMsgNo = 3;
    d.run.area.presentFlags[3] = true;
    if (c.stampSecondsBefore != 0)
      d.run.area.runStamp = {own.sec - c.stampSecondsBefore, own.nsec};
    MessageInWorkScope kept(d.work);
    ASSERT_TRUE(openHeader(d.work));
    ASSERT_TRUE(loadMessage(d.work));
    const FileTime before = fileClockNow();
    const FileTime time = getFileTime(c.act(d.work));
    switch (c.want) {
      case Want::Own:
        EXPECT_EQ(own, time);
        break;
      case Want::Stamp:
        EXPECT_EQ(d.run.area.runStamp, time);
        break;
      case Want::Written:
        EXPECT_GE(time, before);
        break;
    }
  }
}

}  // namespace

namespace {

// The commit of one message with every kind of change, failing at each of its file
// operations in turn: a BadMail copy, the rewrite, the old time given back, the move
// to RecMail. Whatever the fault leaves, the message is never cut or lost: the netmail
// area holds it as read or as rewritten, or RecMail holds it rewritten; BadMail holds
// nothing but whole copies of the message as read. A rerun of the same steps on what
// the fault left converges to the area that a commit without a fault leaves, allowing
// one copy in BadMail more.
TEST(CommitMessage, AFaultAtAnyOperationLeavesNothingCutAndTheRerunConverges) {
  const std::string read = strayHeader() + "text of the message\r\0"s;
  std::string rewrittenHeader = strayHeader();
  rewrittenHeader.replace(36, 35, "Sysop" + std::string(30, '\0'));
  const std::string rewrittenFile =
      rewrittenHeader + "new line\r\ntext of the message\r\n\0"s;
  // The steps: copy, rename to the sysop, add a line, give the time back, to RecMail.
  // As the real steps, they are done once: a message already for the sysop is only
  // moved. False when the message is no longer there to work on.
  auto steps = [](MsgDir& d) {
    d.run.msg.currentMsgNo = 4;
    MessageInWorkScope kept(d.work);
    if (!exists(d.net("4.msg"))) return false;
    if (!openHeader(d.work) || !loadMessage(d.work)) return false;
    ::MsgHeader& h = d.run.msg.current.header;
    if (fieldText(h.toUserName, kNameSize) != "Sysop") {
      EXPECT_TRUE(copyToBadMail(d.work));
      setToName(h, "Sysop");
      writeHeaderRecord(d.work);
      beginRewrite(d.work);
      writeHeaderBytes(d.work);
      writeTextLine(d.work, "new line");
      writeMessageText(d.work);
      finishMessage(d.work);
      restoreFileTime(d.work);
    }
    moveToRecMail(d.work, '~', "rec message ");
    commitMessage(d.work);
    return true;
  };
  FileTime readTime;
  auto setUp = [&](MsgDir& d) {
    d.put("4.msg", read);
    d.run.area.presentFlags[4] = true;
    readTime = getFileTime(d.net("4.msg"));
    d.run.area.runStamp = {readTime.sec + 60, 0};  // the message came before the run
  };
  MsgDir clean;
  setUp(clean);
  const uint64_t start = fileOperationCount();
  ASSERT_TRUE(steps(clean));
  const uint64_t operations = fileOperationCount() - start;
  ASSERT_EQ(std::vector<std::string>{"1.msg"}, clean.names("rec"));
  EXPECT_EQ(rewrittenFile, readBytes(clean.dir / "rec/1.msg"));
  EXPECT_EQ(readTime, getFileTime(clean.dir / "rec/1.msg"));
  EXPECT_EQ(read, readBytes(clean.dir / "bad/1.msg"));
  EXPECT_TRUE(clean.names("netmail").empty());

  for (uint64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE("fault at operation " + std::to_string(n) + " of " +
                 std::to_string(operations));
    MsgDir d;
    setUp(d);
    failFileOperation(n);
    try {
      steps(d);
    } catch (const IoFault&) {
    }
    failFileOperation(0);
    // What the fault left.
    for (const std::string& name : d.names("netmail")) {
      EXPECT_EQ("4.msg", name);  // no temporary file stays
      const std::string now = readBytes(d.net(name));
      EXPECT_TRUE(now == read || now == rewrittenFile) << now;
    }
    for (const std::string& name : d.names("rec"))
      EXPECT_EQ(rewrittenFile, readBytes(d.dir / ("rec/" + name)));
    for (const std::string& name : d.names("bad"))
      EXPECT_EQ(read, readBytes(d.dir / ("bad/" + name)));
    EXPECT_EQ(1u, d.names("netmail").size() + d.names("rec").size());
    // The rerun, as the next run would see the area.
    steps(d);
    EXPECT_TRUE(d.names("netmail").empty());
    ASSERT_EQ(std::vector<std::string>{"1.msg"}, d.names("rec"));
    EXPECT_EQ(rewrittenFile, readBytes(d.dir / "rec/1.msg"));
    // Its time as read, or the stamp where the fault came before the time went back:
    // never one that would make it new to the next run.
    EXPECT_LE(getFileTime(d.dir / "rec/1.msg"), d.run.area.runStamp);
    EXPECT_LE(d.names("bad").size(), 2u);
    EXPECT_GE(d.names("bad").size(), 1u);
  }
}

}  // namespace
