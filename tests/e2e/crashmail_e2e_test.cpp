// SPDX-License-Identifier: GPL-2.0-or-later
// velmor between two runs of Debian's crashmail, as the Debian setup in the README
// runs them: crashmail tosses a packet into the netmail area with NOROUTE (so that
// velmor sees all netmail), its scan sets the highwater mark above what it tossed,
// velmor runs in the tosser environment, and crashmail's next scan, without NOROUTE,
// packs what is to go on into its outbound. The packets are written and read here,
// byte by byte; crashmail itself is the peer under test. Skipped without crashmail
// (`apt-get install crashmail`).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kCrashmail = "/usr/bin/crashmail";

void put16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}

uint16_t get16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

struct PacketMessage {
  uint16_t origNet = 0, origNode = 0, destNet = 0, destNode = 0, attribute = 0;
  std::string to, from, subject, text;
};

// A type-2 packet (the FTS-0001 packet header of 58 bytes, then packed messages and
// two NUL bytes) from 2:2448/4000 to 2:2448/400, without a password.
std::string packet(const std::vector<PacketMessage>& messages) {
  std::string b;
  for (uint16_t v : {4000, 400, 1996, 4, 18, 8, 30, 0, 0, 2, 2448, 2448}) put16(b, v);
  b += '\0';                   // product code
  b += '\0';                   // serial number
  b += std::string(8, '\0');   // password
  put16(b, 2);                 // origin zone
  put16(b, 2);                 // destination zone
  b += std::string(20, '\0');  // fill
  for (const PacketMessage& m : messages) {
    for (uint16_t v : {uint16_t(2), m.origNode, m.destNode, m.origNet, m.destNet,
                       m.attribute, uint16_t(0)})
      put16(b, v);
    b += std::string("18 May 96  08:30:00") + '\0';
    b += m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  put16(b, 0);
  return b;
}

// The packed messages of a type-2 packet.
std::vector<PacketMessage> packedMessages(const std::string& b) {
  std::vector<PacketMessage> out;
  size_t at = 58;
  auto field = [&](std::string& into) {
    size_t end = b.find('\0', at);
    if (end == std::string::npos) end = b.size();
    into = b.substr(at, end - at);
    at = end + 1;
  };
  while (at + 34 <= b.size() && get16(b, at) == 2) {
    PacketMessage m;
    m.origNode = get16(b, at + 2);
    m.destNode = get16(b, at + 4);
    m.origNet = get16(b, at + 6);
    m.destNet = get16(b, at + 8);
    m.attribute = get16(b, at + 10);
    at += 34;  // the fixed fields and the 20-byte date
    field(m.to);
    field(m.from);
    field(m.subject);
    field(m.text);
    out.push_back(m);
  }
  return out;
}

// Crashmail's configuration for the node 2:2448/400 with its hub 2:2448/4000, all in
// `dir`; `noRoute` for the toss, which puts all netmail into the area.
std::string prefs(const TempDir& dir, const std::string& netmail, bool noRoute) {
  std::string p;
  p += "SYSOP \"Test Sysop\"\n";
  p += "LOGFILE \"" + dir / "crashmail.log" + "\"\nLOGLEVEL 3\n";
  p += "DUPEFILE \"" + dir / "dupes" + "\" 200\nDUPEMODE BAD\n";
  p += "STATSFILE \"" + dir / "crashmail.stats" + "\"\n";
  p += "DEFAULTZONE 2\n";
  p += "INBOUND \"" + dir / "inb" + "\"\nOUTBOUND \"" + dir / "outb" + "\"\n";
  p += "TEMPDIR \"" + dir / "tmp" + "\"\nCREATEPKTDIR \"" + dir / "tmp" + "\"\n";
  p += "PACKETDIR \"" + dir / "outb" + "\"\n";
  if (noRoute) p += "NOROUTE\n";
  p += "AKA 2:2448/400.0\nDOMAIN \"fidonet\"\n";
  p += "NODE 2:2448/4000.0 \"\" \"\"\n";
  p += "ROUTE \"*:*/*.*\" \"2:2448/4000.0\" 2:2448/400.0\n";
  p += "MSG_HIGHWATER\n";
  p += "NETMAIL \"NETMAIL\" 2:2448/400.0 MSG \"" + netmail + "\"\n";
  p += "AREA \"BAD\" 2:2448/400.0 MSG \"" + dir / "bad" + "\"\n";
  return p;
}

TEST(CrashmailE2E, ReturnedAndTrackedMailLeaveInTheTossersPackets) {
  if (!exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
  NetmailArea a;
  for (const char* sub : {"inb", "outb", "tmp", "bad"}) makeDirs(a.dir / sub);
  writeBytes(a.dir / "toss.prefs", prefs(a.dir, a.netmail, true));
  writeBytes(a.dir / "scan.prefs", prefs(a.dir, a.netmail, false));
  const PacketMessage toSysop{2448,          44,        2448,
                              400,           0x0001,    "Test Sysop",
                              "Hans Muster", "For you", "Hello Test.\r"};
  const PacketMessage transit{2448,
                              44,
                              2448,
                              401,
                              0x0001,
                              "Erika Muster",
                              "Hans Muster",
                              "Passing through",
                              "Hello Erika.\r"};
  const PacketMessage unlisted{2448,          44,        2448,
                               9999,          0x0001,    "Fritz Beispiel",
                               "Hans Muster", "Nowhere", "Hello Fritz.\r"};
  writeBytes(a.dir / "inb/0a0b0c0d.pkt", packet({toSysop, transit, unlisted}));

  auto crashmail = [&](const char* prefsName, const char* command) {
    ProgramResult r = runProgram(kCrashmail, {"SETTINGS", a.dir / prefsName, command},
                                 a.dir.path(), {}, {}, 60);
    EXPECT_EQ(0, r.exitCode) << command << "\n" << r.out << r.err;
    return r;
  };
  crashmail("toss.prefs", "TOSS");
  ASSERT_FALSE(exists(a.dir / "inb/0a0b0c0d.pkt"));
  // A scan before velmor runs sets the mark above everything tossed.
  ProgramResult first = crashmail("scan.prefs", "SCAN");
  EXPECT_NE(std::string::npos, first.out.find("No messages exported")) << first.out;
  ASSERT_TRUE(exists(a.msg("1.msg"))) << first.out;
  ASSERT_EQ(4, get16(readBytes(a.msg("1.msg")), 184));

  ProgramResult r = a.run({"-Q"}, {{"VLMROPT", "TOSSER"}});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  const std::string log = a.actions();
  EXPECT_NE(std::string::npos, log.find("! --:--:--  unknown dest. (2:2448/44.0) to "
                                        "(2:2448/9999.0)\n"))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("* --:--:--  highwater mark 1.msg lowered from 4 to 2 for 3.msg\n"))
      << log;

  ProgramResult scan = crashmail("scan.prefs", "SCAN");
  EXPECT_NE(std::string::npos, scan.out.find("2 messages exported")) << scan.out;
  std::vector<PacketMessage> sent;
  for (const FoundFile& f : findFiles(a.dir / "outb", "*"))
    if (!f.isDir)
      for (const PacketMessage& m : packedMessages(readBytes(a.dir / "outb/" + f.name)))
        sent.push_back(m);
  ASSERT_EQ(2u, sent.size()) << scan.out;
  // Message 3, the transit mail: to its destination, with velmor's Via line.
  EXPECT_EQ("Erika Muster", sent[0].to);
  EXPECT_EQ(2448, sent[0].destNet);
  EXPECT_EQ(401, sent[0].destNode);
  EXPECT_NE(std::string::npos, sent[0].text.find("Hello Erika.\r")) << sent[0].text;
  EXPECT_NE(std::string::npos, sent[0].text.find("\x01Via Velmor  2:2448/400.0@fidonet"))
      << sent[0].text;
  // Message 4, returned to its sender with the original text.
  EXPECT_EQ("Hans Muster", sent[1].to);
  EXPECT_EQ("Netmail bounced", sent[1].subject);
  EXPECT_EQ(2448, sent[1].destNet);
  EXPECT_EQ(44, sent[1].destNode);
  EXPECT_NE(std::string::npos, sent[1].text.find("Hello Fritz.\r")) << sent[1].text;
  // The tosser marks both sent, and its mark stands above the area again.
  EXPECT_EQ(4, get16(readBytes(a.msg("1.msg")), 184));
  for (const char* name : {"2.msg", "3.msg", "4.msg"})
    EXPECT_TRUE(get16(readBytes(a.msg(name)), 186) & 0x0008) << name;
}

// The Debian setup of the README as it ships (package/examples): the two crashmail
// configurations with /var/spool/ftn and /var/log/binkd moved into a temporary
// directory, and the session script as binkd's exec line runs it, with the built
// velmor first on PATH. A first session, before crashmail has written a mark:
// velmor returns the mail to the unlisted node and hands the transit mail back, and
// the script's scan packs both for the hub, leaving the mark above the area.
TEST(CrashmailE2E, TheDebianSessionScriptRunsTheWholeRound) {
  if (!exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
  TempDir ftn;
  const std::string examples = VELMOR_SOURCE_DIR "/package/examples";
  for (const char* sub : {"inb", "outb", "etc", "tmp", "msg/netmail", "msg/bad",
                          "msg/rec", "msg/velmorbad", "velmor", "nodelist", "log"})
    makeDirs(ftn / sub);
  for (const char* name : {"crashmail-toss.prefs", "crashmail-scan.prefs"}) {
    std::string text = readBytes(examples + "/" + name);
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"/var/spool/ftn", ftn.path()},
          {"/var/log/binkd", ftn / "log"}})
      for (size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    writeBytes(ftn / ("etc/" + std::string(name)), text);
  }
  writeBytes(ftn / "nodelist/NODELIST.122",
             readBytes(VELMOR_REALDATA_DIR "/nodelist/NODELIST.122"));
  SysBuilder sys;
  sys.sysopName("Test Sysop").address(2, 2448, 400);
  sys.netmailDir(ftn / "msg/netmail").nodelistDir(ftn / "nodelist").domain("fidonet");
  sys.recMailDir(ftn / "msg/rec").badMailDir(ftn / "msg/velmorbad");
  sys.set(SysByte::languageMarker)
      .timeZone(99)
      .nodelistCount(1)
      .nodelist(0, {"NODELIST.???", 2});
  sys.set(SysByte::areaFixExitCode, 5).set(SysByte::raidExitCode, 6);
  writeBytes(ftn / "velmor/VELMOR.SYS", sys.bytes());
  writeBytes(ftn / "inb/0a0b0c0d.pkt",
             packet({{2448, 44, 2448, 400, 0x0001, "Test Sysop", "Hans Muster", "For you",
                      "Hello Test.\r"},
                     {2448, 44, 2448, 401, 0x0001, "Erika Muster", "Hans Muster",
                      "Passing through", "Hello Erika.\r"},
                     {2448, 44, 2448, 9999, 0x0001, "Fritz Beispiel", "Hans Muster",
                      "Nowhere", "Hello Fritz.\r"}}));

  const std::string velmorDir = std::filesystem::path(VELMOR_EXE).parent_path();
  ProgramResult r = runProgram(
      "/bin/sh", {examples + "/ftn-session"}, ftn.path(),
      {{"FTN", ftn.path()}, {"LOG", ftn / "log"}, {"PATH", velmorDir + ":/usr/bin:/bin"}},
      {}, 60);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", readBytes(ftn / "log/velmor.err"));
  std::vector<PacketMessage> sent;
  for (const FoundFile& f : findFiles(ftn / "outb", "*"))
    if (!f.isDir)
      for (const PacketMessage& m : packedMessages(readBytes(ftn / ("outb/" + f.name))))
        sent.push_back(m);
  ASSERT_EQ(2u, sent.size()) << r.out;
  EXPECT_EQ("Erika Muster", sent[0].to);
  EXPECT_NE(std::string::npos, sent[0].text.find("\x01Via Velmor  2:2448/400.0@fidonet"))
      << sent[0].text;
  EXPECT_EQ("Hans Muster", sent[1].to);
  EXPECT_EQ("Netmail bounced", sent[1].subject);
  // The mail for the sysop stays, and the scan has written the mark above the area.
  EXPECT_TRUE(exists(ftn / "msg/netmail/2.msg"));
  ASSERT_TRUE(exists(ftn / "msg/netmail/1.msg"));
  EXPECT_EQ(4, get16(readBytes(ftn / "msg/netmail/1.msg"), 184));
  EXPECT_NE(std::string::npos,
            readBytes(ftn / "log/crashmail.log").find("2 messages exported"));
}

}  // namespace
