// SPDX-License-Identifier: GPL-2.0-or-later
// Bounces: messages returned to their sender or warned about, rewritten in place in a
// real netmail directory and compared byte for byte.
#include "generate/bounce.h"

#include <gtest/gtest.h>

#include <cstring>

#include "context/log.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_route.h"
#include "platform/files.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"
#include "textutil/text.h"

namespace {

using namespace std::string_literals;

// The expected files are compared byte for byte, so what a bounce takes from the clock must be a
// constant. The date has nineteen characters, two blanks between day and time included. It is
// expected in returned messages only; a warned message keeps its old date.
const std::string kFts = "05 Jan 91  13:38:55";  // the fixed clock's header date
const std::string kFollows =
    "-----------------  M E S S A G E   T E X T   F O L L O W S  -----------------";
const std::string kEnds =
    "-----------------  E N D   O F   M E S S A G E   T E X T    -----------------";
// A returned message gets a MSGID line of its own ending in this serial. Each test that compares
// it starts a new BounceRun and makes one bounce, so the first serial is the right one.
const std::string kSerial = "2ddebff0";  // the first MSGID serial of the fixed clock

// A system 2:2448/400 run by Erika Mustermann, its netmail directory current and its
// log open, at 13:38:55 on 5 January 1991.
struct BounceRun : NetmailDir {
  // The sysop name is set here because it appears in each signature that the tests compare.
  BounceRun() {
    run.state.TzText = "";
    run.config.sysopName = "Erika Mustermann";
  }
  // Two AKAs in net 100 (the later one answers) and an inactive one after them.
  void addAkas() {
    // akaCount includes the inactive third entry, so a search really meets it and has to skip it.
    // The last number of an entry is its active mark. Of the two active ones in net 100 the search
    // ends with 21:100/2, since a later match replaces an earlier one.
    run.config.multiNet = 1;
    run.config.akaCount = 3;
    run.config.akas[0] = {21, 100, 1, 0, "@othernet", 0, 1};
    run.config.akas[1] = {21, 100, 2, 0, "@othernet", 0, 1};
    run.config.akas[2] = {21, 100, 3, 0, "@unused", 0, 0};
  }
  std::string path(uint16_t n) const {
    return dir / ("netmail/" + std::to_string(n) + ".msg");
  }
  // Stores message `n` an hour old and makes it current as the pipeline does: header
  // and file time read, file loaded, working values prepared.
  void pick(uint16_t n, const std::string& bytes) {
    // The order matters. The file is aged before its time is noted, so a rewrite that failed to
    // restore the time would leave one about an hour newer and timeKept would fail. The time is
    // read back from the file system and not computed, so rounding by the file system cannot
    // disturb the comparison.
    writeBytes(path(n), bytes);
    ageFile(path(n), 3600);
    before = getFileTime(path(n));
    run.msg.currentMsgNo = n;
    // The message number has to be set before this call, which takes no number itself.
    // PrepareMessage comes last because it works from the loaded text. A failed ASSERT ends only
    // pick; the calling test is marked as failed but runs on.
    ASSERT_TRUE(openHeader(work));
    ASSERT_TRUE(loadMessage(work));
    PrepareMessage(work);
  }
  // Reads the file from disk again, so the tests compare what the commit has written and not a
  // buffer in memory.
  std::string file(uint16_t n) const { return readBytes(path(n)); }
  bool timeKept(uint16_t n) const { return getFileTime(path(n)) == before; }
  // The time of each log line is masked to "--:--:--", which is why the expected log lines contain
  // that text.
  std::string log() const { return maskLogTimes(readBytes(dir / "VELMOR.LOG")); }
  // File time of the message picked last. A second pick in the same run overwrites it, so timeKept
  // holds for the latest message only.
  FileTime before;
};

// A header line of a returned message: label, name padded to 38, address.
std::string headerLine(std::string_view label, std::string_view name,
                       std::string_view addr) {
  // The name must not exceed 38 characters, as the subtraction is unsigned and would wrap to a
  // huge count. A header name has at most 36, which leaves two blanks or more. "Hans Sender" has
  // 11 characters, so 27 blanks follow it.
  return std::string(label) + std::string(name) + std::string(38 - name.size(), ' ') +
         std::string(addr) + "\r\n";
}

// Takes the address with its domain, as in "2:2448/400.0@fidonet", and ends in the English follows
// line. Tests that change that line write out the signature themselves.
std::string signature(std::string_view address) {
  return "\r\nErika Mustermann - Sysop, " + std::string(address) + "\r\n\r\n" + kFollows +
         "\r\n\r\n";
}

// The explanation names the own address without the domain, while the signature below it has the
// domain.
const std::string kEnglishBadDest =
    "The destination address on the following message was *not* listed in the\r\n"
    "NodeList at 2:2448/400.0. The message is, therefore, being returned as\r\n"
    "undeliverable.  Sorry for any inconvenience.\r\n";

// From point 5 of 2:2448/5 to the unlisted 2:999/9.
const std::string kFromPointText =
    "\x01INTL 2:999/9 2:2448/5\r\x01"
    "FMPT 5\r\x01MSGID: 2:2448/5.5 12345678\rHallo Otto,\rwie geht's?\r";

// The header holds only net and node: zone 2 comes from the INTL line and point 5 from the FMPT
// line of kFromPointText. Times read, cost, fill and the reply numbers get unusual values, so that
// a rewrite which dropped one of them would show.
MsgFileBuilder fromPointHeader() {
  MsgFileBuilder b;
  b.from("Hans Sender").to("Otto Empfaenger").subject("Hallo Otto");
  b.date("01 Jan 91  10:00:00").route(2448, 5, 999, 9).attribute(Attr::Private);
  b.timesRead(3).cost(7).fill("fillfill").replyTo(11).nextReply(12);
  return b;
}

// The header expected after the return: sender, addressee, subject, date, route and flags are new,
// while the values from timesRead to nextReply repeat those of fromPointHeader because a bounce
// must leave them alone. The blank at the end of "Velmor 4.24 " belongs to the name.
MsgFileBuilder returnedHeader(uint16_t origNet, uint16_t origNode, uint16_t toNet,
                              uint16_t toNode, std::string_view to, uint16_t flags) {
  MsgFileBuilder b;
  b.from("Velmor 4.24 ").to(to).subject("Netmail bounced").trackFlags(flags);
  b.date(kFts)
      .route(origNet, origNode, toNet, toNode)
      .attribute(Attr::Private | Attr::Local);
  b.timesRead(3).cost(7).fill("fillfill").replyTo(11).nextReply(12);
  return b;
}

TEST(ReturnBadDestination, FromAPointReturnsWithToptFirst) {
  BounceRun r;
  r.pick(12, fromPointHeader().file(kFromPointText));
  EXPECT_TRUE(ReturnBadDestination(r.work));

  // The old FMPT 5 becomes TOPT 5, because the sender's point is now the destination. The old
  // INTL, FMPT and MSGID lines are gone from the quoted text, and new ones stand at the top. The
  // old text ends in a bare CR, so one LF is added to it before the closing line.
  std::string expected =
      returnedHeader(2448, 400, 2448, 5, "Hans Sender", Track::BadDestDone).bytes +
      "\x01TOPT 5\r\n"
      "\x01MSGID: 2:2448/400.0@fidonet " +
      kSerial +
      "\r\n"
      "\x01INTL 2:2448/5 2:2448/400.0\r\n"
      "\x01PID: VL 4.24\r\n" +
      kEnglishBadDest + signature("2:2448/400.0@fidonet") +
      headerLine("From: ", "Hans Sender", "(2:2448/5.5)") +
      headerLine("To:   ", "Otto Empfaenger", "(2:999/9.0)") +
      "Subj: Hallo Otto\r\n"
      "\r\n"
      "Hallo Otto,\rwie geht's?\r\n" +
      kEnds + "\r\n" + "\0"s;
  EXPECT_EQ(expected, r.file(12));
  EXPECT_TRUE(r.timeKept(12));
  EXPECT_NE(std::string::npos,
            r.log().find("\r\n! --:--:--  unknown dest. (2:2448/5.5) to (2:999/9.0)\r\n"))
      << r.log();
  // MsgHeader is the header of the file, for the steps that follow.
  EXPECT_EQ(decodeHeader(reinterpret_cast<const uint8_t*>(expected.data())),
            r.run.msg.current.header);
  // savedHeader must still name the old sender after current.header has been rewritten. All 36
  // bytes are compared, so the zeros behind the 11 characters count too.
  EXPECT_EQ(
      std::string(36, '\0').replace(0, 11, "Hans Sender"),
      std::string(reinterpret_cast<const char*>(r.run.msg.savedHeader.fromUserName), 36));
}

TEST(ReturnBadDestination, GermanTextsMainPointTimeZoneAndAPidAlreadyThere) {
  BounceRun r;
  SystemConfig& c = r.run.config;
  c.germanTexts = 1;
  // The own point is set as a number here and again in the address text below, since assigning the
  // number does not change a text that already exists.
  c.ownPoint = 3;
  c.timeZone = 60;
  r.run.texts.own.addressText = "2:2448/400.3";
  setGermanLabels(r.run.state);
  MsgFileBuilder in;
  // Sender and addressee share net 2448 and there is no INTL line, so the expected answer has none
  // either. It has no new PID line because the old text already brings one, which stays where it
  // was.
  in.from("Hans Sender").to("Otto").subject("Hallo").route(2448, 5, 2448, 999);
  r.pick(3, in.file("\x01PID: Other 1\r\nHallo\r\n"));
  EXPECT_TRUE(ReturnBadDestination(r.work));

  MsgFileBuilder out;
  out.from("Velmor 4.24 ").to("Hans Sender").subject("Netmail bounced");
  out.trackFlags(Track::BadDestDone).date(kFts).route(2448, 400, 2448, 5);
  // Local stands alone here. The input does not set Private, and the bounce does not add it; in
  // the tests whose message has Private, the answer has both.
  out.attribute(Attr::Local);
  std::string expected =
      out.bytes +
      "\x01"
      "FMPT 3\r\n"
      "\x01MSGID: 2:2448/400.3@fidonet " +
      kSerial +
      "\r\n"
      "\x01TZ 60\r\n"
      "Die Zieladresse der folgenden Nachricht wurde NICHT in der Nodelist\r\n"
      "von 2:2448/400.3 gefunden. Die Nachricht wurde aus diesem Grunde wieder \r\n"
      "an den Absender zurueckgeschickt.\r\n"
      "\r\nErika Mustermann - Sysop, 2:2448/400.3@fidonet\r\n\r\n"
      "-----------------  Es folgt der Nachrichtentext  -----------------\r\n\r\n" +
      headerLine("Von:    ", "Hans Sender", "(2:2448/5.0)") +
      headerLine("An:     ", "Otto", "(2:2448/999.0)") +
      "Betreff:Hallo\r\n"
      "\r\n"
      "\x01PID: Other 1\r\nHallo\r\n"
      "-----------------   Ende des Nachrichtentextes   -----------------\r\n" +
      "\0"s;
  EXPECT_EQ(expected, r.file(3));
  EXPECT_TRUE(r.timeKept(3));
}

TEST(ReturnBadDestination, AnswersFromTheAkaOfTheSendersNet) {
  BounceRun r;
  r.addAkas();
  r.run.state.Debug = true;
  // The labels of a VELMOR.LNG, as start-up reads them: padded to ten characters.
  r.run.state.FromLabel = "Absender  ";
  r.run.state.ToLabel = "Empf      ";
  r.run.state.SubjectLabel = "Thema     ";
  r.run.state.TextFollowsLine = "=== folgt ===";
  r.run.state.TextEndsLine = "=== Ende ===";
  // The template is stored under a lower-case name and must still be found. Its %NODE% becomes the
  // address of the answering AKA without the domain, %FIRSTNAME% the first word of the old
  // addressee, and %SUBJECT% the old subject, not "Netmail bounced".
  writeBytes(r.dir / "velmor.wdt",
             "Unbekannt bei %NODE% fuer %FIRSTNAME%: %SUBJECT%\r\n");
  MsgFileBuilder in;
  // The header gives net 100 and the INTL line below gives zone 21, so the sender is 21:100/55 and
  // lies in the net of the AKAs.
  in.from("Hans Sender").to("Otto Empfaenger").subject("Hallo").route(100, 55, 2448, 999);
  r.pick(4, in.file("\x01INTL 2:2448/999 21:100/55\rText\r"));
  EXPECT_TRUE(ReturnBadDestination(r.work));

  MsgFileBuilder out;
  out.from("Velmor 4.24 ").to("Hans Sender").subject("Netmail bounced");
  out.trackFlags(Track::BadDestDone).date(kFts).route(100, 2, 100, 55);
  out.attribute(Attr::Local);
  std::string expected =
      out.bytes + "\x01MSGID: 21:100/2.0@othernet " + kSerial + "\r\n" +
      "\x01INTL 21:100/55 21:100/2.0\r\n"
      "\x01PID: VL 4.24\r\n"
      "Unbekannt bei 21:100/2.0 fuer Otto: Hallo\r\n"
      "\r\nErika Mustermann - Sysop, 21:100/2.0@othernet\r\n\r\n=== folgt ===\r\n\r\n" +
      headerLine("Absender  ", "Hans Sender", "(21:100/55.0)") +
      headerLine("Empf      ", "Otto Empfaenger", "(2:2448/999.0)") +
      "Thema     Hallo\r\n"
      "\r\n"
      "Text\r\n"
      "=== Ende ===\r\n" +
      "\0"s;
  EXPECT_EQ(expected, r.file(4));
  // With Debug on, each matching AKA is shown as it is taken: first node 1, then node 2, which
  // stays. The inactive node 3 does not appear.
  EXPECT_EQ("Bad Destination\nswapping to 21:100/1.0\nswapping to 21:100/2.0\n", r.t.out);
  // The AKA serves this one answer only. The own address and domain of the run must be unchanged
  // afterwards, or later messages would be answered from the wrong address.
  EXPECT_EQ("2:2448/400.0", r.run.texts.own.addressText.view());
  EXPECT_EQ("@fidonet", r.run.texts.own.domainText.view());
}

// Answering from an AKA applies (multi-net on, sender outside the main net) but no
// AKA is in the sender's net: the message comes from the main node, not from the
// sender.
TEST(ReturnBadDestination, NoMatchingAkaAnswersFromTheMainNode) {
  BounceRun r;
  r.addAkas();
  r.run.config.clearInTransit = 1;
  r.run.config.clearOrphan = 1;
  MsgFileBuilder in;
  // Net 777 belongs neither to the main address nor to an AKA, so the search runs through the list
  // without a match.
  in.from("Hans Sender").to("Otto").subject("Hallo").route(777, 55, 2448, 999);
  // A tosser's Sent bit goes too, or the mailer would never send the returned message.
  in.attribute(Attr::Private | Attr::InTransit | Attr::Orphan | Attr::Sent);
  r.pick(5, in.file("Text\r"));
  EXPECT_TRUE(ReturnBadDestination(r.work));

  std::string f = r.file(5);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(f.data());
  MsgHeader got = decodeHeader(h);
  EXPECT_EQ(2448, got.origNet);
  EXPECT_EQ(400, got.origNode);
  EXPECT_EQ(777, got.destNet);
  EXPECT_EQ(55, got.destNode);
  // InTransit, Orphan and Sent are gone, Private is kept and Local is added. Clearing the first
  // two is switched on above and shown by the output checked at the end.
  EXPECT_EQ(Attr::Private | Attr::Local, got.Attribute);
  // No AKA address may appear in any part of the file, in the control lines, the explanation or
  // the signature.
  EXPECT_EQ(std::string::npos, f.find("21:100"));
  EXPECT_NE(std::string::npos, f.find("\x01MSGID: 2:2448/400.0@fidonet "));
  EXPECT_EQ(" del Trans del Orph", r.t.out);
}

// The control lines stand in a different order from the one expected after the rewrite, and the
// PID line lies between them, so the test shows which lines move and which stay. The literal is
// split before FMPT because F is a hex digit: written together, "\x01F" would be read as one
// longer escape.
const std::string kWarnText =
    "\x01MSGID: 2:9999/1.7 abcdef01\r\x01PID: Foo 1\r\x01INTL 2:2448/400 2:9999/1\r"
    "\x01TOPT 2\r\x01"
    "FMPT 7\rKauf was!\r";

// Builds both the input and the expected header, with only attribute and flags passed in. A change
// to any other header field by the warning therefore fails the comparison.
MsgFileBuilder warnHeader(uint16_t attribute, uint16_t flags) {
  MsgFileBuilder b;
  b.from("Fremder Absender").to("Erika Mustermann").subject("Angebot");
  b.date("01 Jan 91  10:00:00").route(9999, 1, 2448, 400).attribute(attribute);
  b.trackFlags(flags).timesRead(3).nextReply(12);
  return b;
}

TEST(WarnWrongOrigin, KludgesToTheTopWarningAndTheMarkKept) {
  BounceRun r;
  r.run.config.clearInTransit = 1;
  r.run.config.clearOrphan = 1;
  r.pick(7, warnHeader(Attr::Private | Attr::InTransit | Attr::Orphan, Track::Handled)
                .file(kWarnText));
  EXPECT_TRUE(WarnWrongOrigin(r.work));

  // FMPT, TOPT, INTL and MSGID are lifted to the top, each now ending in CR LF, and the new PID
  // line closes them. The old PID line is no addressing line: it stays in the text behind the
  // signature with its bare CR.
  std::string expected =
      warnHeader(Attr::Private, Track::Handled | Track::BadOrigDone).bytes +
      "\x01"
      "FMPT 7\r\n"
      "\x01TOPT 2\r\n"
      "\x01INTL 2:2448/400 2:9999/1\r\n"
      "\x01MSGID: 2:9999/1.7 abcdef01\r\n"
      "\x01PID: VL 4.24\r\n"
      "WARNING !! The origin address on the following message was *not* listed in the\r\n"
      "NodeList at 2:2448/400.0. Do not reply to this message via my system because\r\n"
      "the message will be returned as undeliverable.  Sorry for any inconvenience.\r\n" +
      signature("2:2448/400.0@fidonet") + "\x01PID: Foo 1\rKauf was!\r\n" + "\0"s;
  EXPECT_EQ(expected, r.file(7));
  EXPECT_TRUE(r.timeKept(7));
  // The points in the log come from the control lines: FMPT 7 for the sender and TOPT 2 for the
  // addressee.
  EXPECT_NE(
      std::string::npos,
      r.log().find("! --:--:--  unknown origin (2:9999/1.7) to (2:2448/400.2)\r\n"));
  EXPECT_EQ(" del Trans del Orph", r.t.out);
  // A later header write of the run (tracking, a file-attach mark) keeps the mark.
  EXPECT_TRUE(hasTrackFlag(r.run.msg.current.header, Track::BadOrigDone));
  // This writes the header held in memory over the one in the file. Had the mark been set in the
  // file alone, this call would erase it and the comparison below would fail.
  writeHeaderRecord(r.work);
  EXPECT_EQ(expected, r.file(7));
}

TEST(WarnWrongOrigin, GermanWarningFromTheAkaOfTheDestination) {
  BounceRun r;
  r.addAkas();
  r.run.config.germanTexts = 1;
  r.run.state.Debug = true;
  MsgFileBuilder in;
  // The addressee is in net 100 and the sender in net 555, so the AKA must be chosen by the
  // destination, the reverse of a returned message.
  in.from("Fremder").to("Erika").subject("Hi").route(555, 1, 100, 2);
  r.pick(8, in.file("\x01INTL 21:100/2 21:555/1\rText"));
  EXPECT_TRUE(WarnWrongOrigin(r.work));

  // Copying the input builder and adding one flag states the rule for the header: apart from the
  // mark nothing in it changes, neither addresses nor date.
  MsgFileBuilder out = in;
  out.trackFlags(Track::BadOrigDone);
  // The text has no CR at its end, so "Text" becomes "Text" and a lone LF. The signature keeps its
  // English follows line although the warning is German: germanTexts selects the warning, while
  // that line comes from the labels in state, which this test leaves as they are.
  std::string expected =
      out.bytes +
      "\x01INTL 21:100/2 21:555/1\r\n"
      "\x01PID: VL 4.24\r\n"
      "ACHTUNG !! Der Absender der folgenden Nachricht befindet sich nicht in der\r\n"
      "NodeList von 21:100/2.0. Bitte antworte nicht auf diese Nachricht, denn die\r\n"
      "Antwort koennte nicht verschickt werden und ginge an Dich zurueck.\r\n" +
      signature("21:100/2.0@othernet") + "Text\n" + "\0"s;
  EXPECT_EQ(expected, r.file(8));
  EXPECT_EQ("Wrong Origin\nswapping to 21:100/1.0\nswapping to 21:100/2.0\n", r.t.out);
  EXPECT_EQ("2:2448/400.0", r.run.texts.own.addressText.view());
  EXPECT_EQ("@fidonet", r.run.texts.own.domainText.view());
}

TEST(WarnWrongOrigin, TemplateTakesThePlaceOfTheWarning) {
  BounceRun r;
  // The template line ends in a bare LF and comes out with CR LF. %MYNAME% becomes the first word
  // of the sender's name, here "Fremder".
  writeBytes(r.dir / "VELMOR.ORG", "Achtung %MYNAME%: %NODE% kennt Dich nicht.\n");
  MsgFileBuilder in;
  in.from("Fremder Absender").to("Erika").subject("Hi").route(9999, 1, 2448, 400);
  r.pick(9, in.file("Text\r"));
  EXPECT_TRUE(WarnWrongOrigin(r.work));
  MsgFileBuilder out = in;
  out.trackFlags(Track::BadOrigDone);
  EXPECT_EQ(
      out.bytes +
          "\x01PID: VL 4.24\r\nAchtung Fremder: 2:2448/400.0 kennt Dich nicht.\r\n" +
          signature("2:2448/400.0@fidonet") + "Text\r\n" + "\0"s,
      r.file(9));
}

// The last 0x01 is followed only by a CR and the final NUL, so it is the third byte from the end.
// The 0x01 bytes in front of MSGID and PID lie well before that and are turned into "@".
const std::string kEchoText =
    "AREA:TEST.ECHO\r\x01MSGID: 2:2448/77 11112222\r\x01PID: Foo\rHallo Echo\r\x01\r";

TEST(ReturnEchomail, ReturnedWithItsKludgesShownAsAtLines) {
  BounceRun r;
  MsgFileBuilder in;
  in.from("Echo User").to("All").subject("Re: Test").date("01 Jan 91  10:00:00");
  in.route(2448, 77, 2448, 400).attribute(Attr::InTransit).trackFlags(Track::ToPointDone);
  in.timesRead(3).nextReply(12);
  r.pick(20, in.file(kEchoText));
  EXPECT_TRUE(ReturnEchomail(r.work));

  // Private and Local are expected although the message came with InTransit alone, so the
  // attribute is not carried over here as it is for an unknown destination. The ToPointDone flag
  // stays and no new flag joins it.
  MsgFileBuilder out;
  out.from("Velmor 4.24 ").to("Echo User").subject("EchoMail bounced").date(kFts);
  out.route(2448, 400, 2448, 77).attribute(Attr::Private | Attr::Local);
  out.trackFlags(Track::ToPointDone).timesRead(3).nextReply(12);
  // There is no new PID line because the old text has one, even though it is shown as an "@" line
  // afterwards. No lines with sender, addressee and subject precede the quoted text, only an empty
  // line.
  std::string expected =
      out.bytes + "\x01MSGID: 2:2448/400.0@fidonet " + kSerial + "\r\n" +
      "The following echomailmessage was received at 2:2448/400.0 as Netmail !\r\n"
      "The message is, therefore, being returned as undeliverable\r\n"
      "Please check your echomail routing !\r\n" +
      signature("2:2448/400.0@fidonet") + "\r\n" +
      // The 0x01 among the last three bytes stays.
      "AREA:TEST.ECHO\r@MSGID: 2:2448/77 11112222\r@PID: Foo\rHallo Echo\r\x01\r\n" +
      kEnds + "\r\n" + "\0"s;
  EXPECT_EQ(expected, r.file(20));
  EXPECT_TRUE(r.timeKept(20));
  EXPECT_NE(std::string::npos,
            r.log().find("! --:--:--  EchoMail returned to (2:2448/77.0)\r\n"));
  // No mark: a returned echomail no longer starts with an area line.
  r.pick(20, r.file(20));
  EXPECT_FALSE(ReturnEchomail(r.work));
}

TEST(ReturnEchomail, AreaLineAmongTheFirstTenTextBytes) {
  struct Case {
    const char* name;
    std::string text;  // after the header, without the final NUL
    bool echomail;
  };
  // In "AREA:X" the A is at byte 0, the R at 1 and the colon at 4; "ARGH:X" has the same three in
  // the same places and counts as well. With the A at byte 9 the colon is at byte 13, so only the
  // A has to lie among the first ten.
  const Case cases[] = {
      {"at byte 0", "AREA:X\r", true},
      {"at byte 9", "123456789AREA:X\r", true},
      {"at byte 10", "123456789aAREA:X\r", false},
      {"behind a long kludge line", "\x01PID: A long program name\rAREA:X\r", false},
      {"only A, R and the colon count", "ARGH:X\r", true},
      {"lower case", "area:X\r", false},
      {"no text at all", "", false},
  };
  for (const Case& c : cases) {
    BounceRun r;
    MsgFileBuilder in;
    in.from("Echo User").to("All").route(2448, 77, 2448, 400);
    std::string bytes = in.file(c.text);
    r.pick(1, bytes);
    // Copied after pick, because pick is what reads the header of this case. A refusal must leave
    // header, file, file time and log untouched.
    MsgHeader before = r.run.msg.current.header;
    EXPECT_EQ(c.echomail, ReturnEchomail(r.work)) << c.name;
    if (c.echomail) continue;
    EXPECT_EQ(bytes, r.file(1)) << c.name;
    EXPECT_TRUE(r.timeKept(1)) << c.name;
    EXPECT_EQ(before, r.run.msg.current.header) << c.name;
    EXPECT_EQ(std::string::npos, r.log().find("EchoMail")) << c.name;
  }
}

TEST(ReturnEchomail, NeverReadsPastTheMessage) {
  BounceRun r;
  MsgFileBuilder in;
  // The first message leaves a colon at text byte 4 in the buffer ...
  r.pick(1, in.file("ARxx:yyyy\r"));
  // ... where the second, "AR" and its NUL, has ended.
  std::string shortOne = in.bytes + "AR";
  // The same run is used on purpose, as a new one would not hold the first text. A check that
  // looked four places past the A without regard to the message's end would find the old colon and
  // return this message.
  r.pick(2, shortOne);
  EXPECT_FALSE(ReturnEchomail(r.work));
  EXPECT_EQ(shortOne, r.file(2));
}

TEST(ReturnEchomail, AnswersFromTheAkaWhereItArrived) {
  struct Case {
    const char* name;
    // The net and node the echomail was sent to select the answering address. The sender's net 555
    // matches no AKA in either case, so a choice by the sender's net would fail the first case.
    uint16_t destNet, destNode;
    uint16_t origNet, origNode;  // of the returned message
    const char* own;
  };
  const Case cases[] = {
      {"aka net", 100, 2, 100, 2, "21:100/2.0@othernet"},
      {"no aka in that net", 777, 1, 2448, 400, "2:2448/400.0@fidonet"},
  };
  for (const Case& c : cases) {
    BounceRun r;
    r.addAkas();
    r.run.config.germanTexts = 1;
    r.run.state.Debug = true;
    MsgFileBuilder in;
    in.from("Echo User").to("All").route(555, 9, c.destNet, c.destNode);
    // Neither InTransit nor Crash may survive; the attribute of the answer is Private and Local
    // alone, without any clear option switched on.
    in.attribute(Attr::InTransit | Attr::Crash);
    r.pick(1, in.file("AREA:X\rText\r"));
    EXPECT_TRUE(ReturnEchomail(r.work)) << c.name;
    std::string f = r.file(1);
    MsgHeader got = decodeHeader(reinterpret_cast<const uint8_t*>(f.data()));
    EXPECT_EQ(c.origNet, got.origNet) << c.name;
    EXPECT_EQ(c.origNode, got.origNode) << c.name;
    EXPECT_EQ(555, got.destNet) << c.name;
    EXPECT_EQ(9, got.destNode) << c.name;
    EXPECT_EQ(Attr::Private | Attr::Local, got.Attribute) << c.name;
    std::string own = c.own;
    // The explanation needs the address without its domain: "21:100/2.0@othernet" is cut at the
    // "@" to "21:100/2.0".
    std::string addr = own.substr(0, own.find('@'));
    std::string body = std::string("\x01MSGID: ")
                           .append(own)
                           .append(" ")
                           .append(kSerial)
                           .append(
                               "\r\n"
                               "\x01PID: VL 4.24\r\n"
                               "Die folgende EchoMailmessage kam bei ")
                           .append(addr)
                           .append(
                               " als Netmail an!\r\n"
                               "Die Nachricht wurde aus diesem Grunde wieder an den "
                               "Absender geschickt.\r\n"
                               "Bitte ueberpruefe Dein EchoMail-Routing!\r\n")
                           .append(signature(own))
                           .append("\r\nAREA:X\rText\r\n");
    // The text starts behind the 190 header bytes. Only the part up to the end of the quoted text
    // is compared; the closing line after it is left to the other tests.
    EXPECT_EQ(body, f.substr(190, body.size())) << c.name;
    EXPECT_EQ("", r.t.out) << c.name;  // no swapping shown for echomail
    EXPECT_EQ("2:2448/400.0", r.run.texts.own.addressText.view());
  }
}

TEST(WriteSignatureBlock, FiveLines) {
  BounceRun r;
  // The function only appends to a rewrite that is already open. No operation has opened one here,
  // so the test sets the mark itself and then reads the collected text directly.
  r.run.msg.rewriteOpen = true;
  r.run.state.TextFollowsLine = "--- follows ---";
  WriteSignatureBlock(r.work, r.run.texts.own);
  EXPECT_EQ(
      "\r\nErika Mustermann - Sysop, 2:2448/400.0@fidonet\r\n\r\n--- follows ---\r\n\r\n",
      r.run.msg.rewriting);
}

// Malformed messages: each operation finishes its rewrite and reads nothing beyond
// the message.
TEST(Bounces, SurviveMalformedMessages) {
  // Each file goes through the three operations. Their results differ too much for one expected
  // text, so only the properties that hold for every finished rewrite are checked.
  struct Case {
    const char* name;
    std::string file;
  };
  MsgFileBuilder full;
  // The names fill their 36 bytes and the subject its 72, which leaves no room for a NUL. Code
  // that looked for one would run on into the next field.
  full.from(std::string(36, 'F')).to(std::string(36, 'T')).subject(std::string(72, 'S'));
  full.route(2448, 5, 999, 9);
  MsgFileBuilder plain;
  plain.from("A B").to("C D").subject("E").route(2448, 5, 999, 9);
  const Case cases[] = {
      {"fields without NUL", full.file("AREA:X\rText\r")},
      {"kludges without CR", plain.file("AREA:X\x01INTL 2:999/9 2:2448/5\x01"
                                        "FMPT 5")},
      {"INTL of 50 characters, no blank",
       plain.file("AREA:X\r\x01INTL " + std::string(50, '7') + "\rText\r")},
      {"0x01 in the last three bytes", plain.file("AREA:\x01\x01")},
      {"exactly 190 bytes", plain.bytes},
      {"a header and one NUL", plain.file("")},
  };
  for (const Case& c : cases) {
    for (int op = 0; op < 3; ++op) {
      // Each operation needs a new run and a newly stored file, since the one before may have
      // rewritten the message.
      BounceRun r;
      r.pick(1, c.file);
      bool changed = op == 0   ? ReturnBadDestination(r.work)
                     : op == 1 ? WarnWrongOrigin(r.work)
                               : ReturnEchomail(r.work);
      std::string f = r.file(1);
      // A refusal is allowed, for example ReturnEchomail on a file without an area line, but then
      // the file must be the same byte for byte.
      if (!changed) {
        EXPECT_EQ(c.file, f) << c.name << " " << op;
        continue;
      }
      EXPECT_GT(f.size(), 190u) << c.name << " " << op;
      EXPECT_EQ('\0', f.back()) << c.name << " " << op;
      EXPECT_TRUE(r.timeKept(1)) << c.name << " " << op;
    }
  }
}

TEST(ReturnBadDestination, ExactlyAHeader) {
  BounceRun r;
  MsgFileBuilder in;
  in.from("A").to("B").subject("E").route(2448, 5, 999, 9);
  r.pick(1, in.bytes);
  EXPECT_TRUE(ReturnBadDestination(r.work));
  std::string f = r.file(1);
  // No old text: the final-LF rule still writes its LF before the closing line.
  std::string tail = "Subj: E\r\n\r\n\n" + kEnds + "\r\n" + "\0"s;
  EXPECT_EQ(tail, f.substr(f.size() - tail.size()));
}

// A message close to the load limit grows past it in the rewrite.
TEST(WarnWrongOrigin, ALargeMessageGrowsPastTheBuffer) {
  BounceRun r;
  MsgFileBuilder in;
  in.from("Fremder").to("Erika").subject("Gross").route(9999, 1, 2448, 400);
  std::string text = std::string(31807, 'x') + "\r";
  std::string bytes = in.file(text);
  // 190 header bytes, 31807 letters, one CR and the final NUL make 31999. The check makes sure
  // that the message has the intended size before the rewrite adds the warning and the signature
  // to it.
  ASSERT_EQ(31999u, bytes.size());
  r.pick(1, bytes);
  EXPECT_TRUE(WarnWrongOrigin(r.work));
  MsgFileBuilder out = in;
  out.trackFlags(Track::BadOrigDone);
  std::string expected =
      out.bytes +
      "\x01PID: VL 4.24\r\n"
      "WARNING !! The origin address on the following message was *not* listed in the\r\n"
      "NodeList at 2:2448/400.0. Do not reply to this message via my system because\r\n"
      "the message will be returned as undeliverable.  Sorry for any inconvenience.\r\n" +
      signature("2:2448/400.0@fidonet") + text + "\n" + "\0"s;
  EXPECT_EQ(expected, r.file(1));
  // Shows that the result really is above the load limit. Without this the test could pass with a
  // message that never outgrew it.
  EXPECT_GT(r.file(1).size(), size_t(kMessageLoadLimit));
}

// The control lines of a returned echomail on a point system: FMPT of the own point
// first, then the MSGID, PID and TZ lines.
TEST(ReturnEchomail, FromAPointSystemWithFmptFirst) {
  BounceRun r;
  r.run.config.ownPoint = 3;
  r.run.config.timeZone = 60;
  r.run.texts.own.addressText = "2:2448/400.3";
  MsgFileBuilder in;
  in.from("Echo User").to("All").route(2448, 77, 2448, 400);
  r.pick(1, in.file("AREA:X\rText\r"));
  EXPECT_TRUE(ReturnEchomail(r.work));
  // The first words of the explanation are part of the comparison, so no further control line can
  // stand unnoticed between the TZ line and the text.
  std::string kludges =
      "\x01"
      "FMPT 3\r\n\x01MSGID: 2:2448/400.3@fidonet " +
      kSerial + "\r\n\x01PID: VL 4.24\r\n\x01TZ 60\r\nThe following echomailmessage";
  EXPECT_EQ(kludges, r.file(1).substr(190, kludges.size()));
}

}  // namespace
