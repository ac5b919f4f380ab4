// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed system of the whole-run targets.
#include "fuzz/system.h"

#include <cstdlib>
#include <memory>

#include "context/config.h"
#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "platform/console.h"
#include "run/run.h"
#include "tools/config_text.h"

namespace fuzz {

namespace {

// Shared by every variant: node 2:2448/400 with two points, two AKAs, aliases, an
// extra listed node and the robot exit codes.
constexpr std::string_view kCommon = R"(SysopName "Test Sysop"
Alias "Webmaster" yes yes
Alias "Postmaster" yes no
Domain fidonet
PointNet 32448
SystemDir $S/sys
NetmailDir $S/net
NodelistDir $S/n/n/n/n
RecMailDir $S/rec
BadMailDir $S/bad
Point "Bob Point" 32448 1 no yes
Point "Carol Point" 32448 2 yes yes
Point "Dave Point" 21999 3 no yes
Aka 21:1/999.0@fsxnet 21999 yes
Aka 1:100/7.0@fidonet 0 no
Nodelist NODELIST.??? 0
CompilePrivateNodes yes
CompileHeldNodes yes
ListedNode 2:2448/999
AreaFixExitCode 5
RaidExitCode 6
LanguageMarker 1
SecondLanguageMarker 1
)";

// Cleaning, copies to BadMail, the echomail check, received and sent mail kept.
constexpr std::string_view kCopying = R"(TransitClearCrash yes
TransitClearFileAttach yes
TransitSetPrivate yes
ClearInTransit yes
ClearOrphan yes
DeleteFileRequests yes
CopyBadMail yes
EchomailCheck yes
HandleReceivedMail yes
KeepReceivedMail yes
KeepSentMail yes
PointRemapping yes
TimeZone 99
)";

// Unlisted mail moved, sent mail deleted, the zone-aware lookup and the other
// switches off in the first variant.
constexpr std::string_view kMoving = R"(Address 2:2448/400.0
MoveBadDestination yes
MoveBadOrigin yes
DeleteSentMail yes
HandleReceivedMail yes
ZoneAwareLookup yes
OwnPointNets yes
MultiNet yes
NameFromPointAlways yes
RemapByName yes
GermanTexts yes
IgnoreOtherZones yes
NoVia yes
StripImm yes
PointCheckNet 2448
VavurazaPoint 1
AreaFixCrLf yes
PointRemapping yes
AreaFixAltName "Robbie"
TimeZone -2
)";

// Replaces every "$S" in `text`. `sys` itself must not contain "$S": each search starts again at
// the front of the string, so an inserted one would be found again without end.
std::string replaceSys(std::string_view text, const std::string& sys) {
  std::string out(text);
  for (size_t at; (at = out.find("$S")) != std::string::npos;) out.replace(at, 2, sys);
  return out;
}

// Builds the table behind pickVariant. kCommon holds no Address line, so each text has to bring
// its own: kMoving contains one, the other three variants add it here. A field left alone stays
// empty, and setVariantEnvironment takes an empty `fd` or `vlmropt` to mean that the variable is
// unset.
std::vector<Variant> makeVariants() {
  std::vector<Variant> v(kVariants);
  v[0].configText =
      std::string(kCommon) + "Address 2:2448/400.0\n" + std::string(kCopying);
  v[0].args = {"-Q"};
  v[1].configText = std::string(kCommon) + std::string(kMoving);
  v[1].args = {"-R", "REMIND", "-L"};
  // A point system under FrontDoor, renumbering at the end.
  v[2].configText = std::string(kCommon) + "Address 2:2448/400.5\nAreaFixCrLf yes\n" +
                    std::string(kCopying);
  v[2].args = {"RENUM", "-Q"};
  v[2].fd = "$S/fd";
  // GoldED mode with the step-by-step trace (no terminal: it never waits).
  v[3].configText =
      std::string(kCommon) + "Address 2:2448/400.0\n" + std::string(kCopying);
  v[3].args = {"DEBUG", "-G"};
  v[3].vlmropt = "GOLDED";
  return v;
}

// One nodelist line for each number from `from` to `to`, both included; equal bounds give a single
// line. An empty `kind` leaves the line starting with its comma, the form of an ordinary node,
// while nodeLines(300, 302, "Pvt") gives three lines that start "Pvt,300,", "Pvt,301," and
// "Pvt,302,".
std::string nodeLines(int from, int to, std::string_view kind = "") {
  std::string s;
  for (int n = from; n <= to; ++n)
    s += std::string(kind) + "," + std::to_string(n) + ",Node_" + std::to_string(n) +
         ",Somewhere,Some_Sysop,-Unpublished-,300,XA\r\n";
  return s;
}

// Fills an 84-byte record in place at fixed offsets; bytes that no call writes stay zero.
std::string reminderRecordBytes() {
  std::string r(84, '\0');
  // Low byte first, whatever the host's byte order: 2448 is 0x0990, so u16(61, 2448) puts 0x90 at
  // 61 and 0x09 at 62.
  auto u16 = [&](int off, uint16_t v) {
    r[size_t(off)] = char(v & 0xFF);
    r[size_t(off) + 1] = char(v >> 8);
  };
  // A length byte, then the characters without a terminator. "Hans Meier" puts 10 at offset 7 and
  // its letters at 8 to 17. The text at 7 may have at most 25 characters, or it would run into the
  // one at 33.
  auto text = [&](int off, std::string_view s) {
    r[size_t(off)] = char(s.size());
    r.replace(size_t(off) + 1, s.size(), s);
  };
  u16(0, 15), u16(2, 6), u16(4, 60);
  r[6] = 1;  // yearly
  text(7, "Hans Meier");
  text(33, "Happy Birthday");
  u16(59, 2), u16(61, 2448), u16(63, 401);
  // Names the template that systemTree puts into the `sys` directory; the two names must stay the
  // same.
  text(67, "BIRTHDAY.TXT");
  r[83] = 1;
  return r;
}

// Appended to three templates in systemTree, so each of them contains all eight of these names
// whatever its own first line uses.
constexpr std::string_view kAllVariables =
    "%NODE% %SYSOP% %TIME% %DATE% %MYNAME% %FIRSTNAME% %LASTNAME% %SUBJECT%\r\n";

}  // namespace

// `n` wraps around the table, so 6 picks variant 2; it must not be negative, as the remainder
// would be too. The table is built on the first call and stays, so the returned reference remains
// valid.
const Variant& pickVariant(int n) {
  static const std::vector<Variant> variants = makeVariants();
  return variants[size_t(n % kVariants)];
}

std::string configRecord(std::string_view text, const std::string& sys) {
  ParsedConfig parsed = parseConfigText(replaceSys(text, sys));
  if (!parsed.errors.empty())
    fail("the fixed configuration does not compile: line " +
         std::to_string(parsed.errors[0].line) + ": " + parsed.errors[0].message);
  // The string needs its full size before encodeConfig, which writes through the raw pointer and
  // cannot make it grow.
  std::string rec(kConfigSize, '\0');
  encodeConfig(parsed.config, reinterpret_cast<uint8_t*>(rec.data()));
  return rec;
}

// The order of the lines carries meaning: a node belongs to the Zone, Region or Host line last
// seen above it, so the same numbers can recur under several nets. Net 2448 has no node 999 here,
// although kCommon names 2:2448/999 as a ListedNode. The text closes with the DOS end-of-file byte
// 0x1A.
std::string systemNodelist() {
  return ";A;Fuzz system nodelist\r\n"
         "Zone,1,Zone_One,Somewhere,Zone_Sysop,-Unpublished-,300,XA\r\n" +
         nodeLines(1, 20) +
         "Host,100,Net_100,Somewhere,Host_Sysop,-Unpublished-,300\r\n" +
         nodeLines(1, 40) +
         "Zone,2,Zone_Two,Somewhere,Zone_Sysop,-Unpublished-,300,XA\r\n"
         "Region,24,Region_24,Somewhere,Region_Sysop,-Unpublished-,300\r\n" +
         nodeLines(1, 5) + "Host,246,Net_246,Somewhere,Host_Sysop,-Unpublished-,300\r\n" +
         nodeLines(1, 250) + nodeLines(1020, 1020) + nodeLines(300, 302, "Pvt") +
         nodeLines(310, 311, "Hold") + nodeLines(320, 320, "Down") +
         "Host,240,Net_240,Somewhere,Host_Sysop,-Unpublished-,300\r\n" + nodeLines(5, 5) +
         "Host,2448,Net_2448,Somewhere,Host_Sysop,-Unpublished-,300\r\n" +
         nodeLines(1, 2) + nodeLines(400, 401, "Hub") + nodeLines(500, 500) +
         "Zone,3,Zone_Three,Somewhere,Zone_Sysop,-Unpublished-,300,XA\r\n" +
         "Host,800,Net_800,Somewhere,Host_Sysop,-Unpublished-,300\r\n" +
         nodeLines(1, 120) +
         "Zone,21,Zone_21,Somewhere,Zone_Sysop,-Unpublished-,300,XA\r\n" +
         "Host,1,Net_1,Somewhere,Host_Sysop,-Unpublished-,300\r\n" + nodeLines(1, 40) +
         nodeLines(999, 999) + "\x1A";
}

// Decodes the configuration from its record instead of taking the parsed form, so the compiler
// works from the same bytes that a VELMOR.SYS holds.
std::string compiledIndex(const std::string& nodelistText, const std::string& configRec) {
  auto fuzzRun = std::make_unique<FuzzRun>();
  Run* run = &fuzzRun->run;
  run->config = decodeConfig(reinterpret_cast<const uint8_t*>(configRec.data()));
  NodelistCompilation comp;
  CompileNodelistFile(run->config, run->os.console, comp, nodelistText,
                      run->config.ownZone, "NODELIST.001");
  // Must follow the compilation and precede the copy below, which takes the index bytes as they
  // are then.
  putEndMarker(comp.index);
  return std::string(comp.index.begin(), comp.index.end());
}

// The records hold paths with `sys` already filled in, so the tree has to be laid out at that same
// path and setVariantEnvironment called with it.
Tree systemTree(const std::string& sys) {
  Tree t;
  for (const char* d :
       {"net", "bad", "rec", "start", "fd", "n", "n/n", "n/n/n", "n/n/n/n"})
    putDir(t, d);
  // Every variant compiles the same index: the point nets come from the common part.
  std::string nodelist = systemNodelist();
  // The index below gets a time stamp 100 higher than this one; a change to either must keep that
  // order.
  putFile(t, "n/n/n/n/NODELIST.001", nodelist, 1000000000);
  putFile(t, "n/n/n/n/VELMOR.IDX",
          compiledIndex(nodelist, configRecord(pickVariant(0).configText, sys)),
          1000000100);
  for (int v = 0; v < kVariants; ++v) {
    std::string dir = "v" + std::to_string(v);
    putDir(t, dir);
    putFile(t, dir + "/VELMOR.SYS", configRecord(pickVariant(v).configText, sys));
  }
  putDir(t, "sys");
  putFile(t, "sys/VELMOR.WDT",
          "Your mail to %NODE% could not be delivered.\r\n" + std::string(kAllVariables));
  putFile(t, "sys/VELMOR.ORG",
          "Your node is not listed, %FIRSTNAME%.\r\n" + std::string(kAllVariables));
  putFile(t, "sys/BIRTHDAY.TXT",
          "Happy birthday, %FIRSTNAME%: %AGE% on a %WEEKDAY%, %DAYS% days\r\n" +
              std::string(kAllVariables));
  putFile(t, "sys/REMIND.SYS", reminderRecordBytes());
  putFile(t, "sys/VELMOR.LNG",
          "Von:\r\nAn:\r\nBetreff:\r\n--- Text folgt ---\r\n--- Text endet ---\r\n");
  return t;
}

// Settles each variable it handles by setting or removing it, so runs of different variants can
// follow one another in a single process. The variant's `args` are not applied here.
void setVariantEnvironment(int n, const std::string& sys) {
  const Variant& v = pickVariant(n);
  ::setenv("VELMOR", (sys + "/v" + std::to_string(n % kVariants)).c_str(), 1);
  // Only variant 2 has an `fd`; without the removal, a later run of another variant would still
  // see its FD.
  if (v.fd.empty())
    ::unsetenv("FD");
  else
    ::setenv("FD", replaceSys(v.fd, sys).c_str(), 1);
  if (v.vlmropt.empty())
    ::unsetenv("VLMROPT");
  else
    ::setenv("VLMROPT", v.vlmropt.c_str(), 1);
  // No variant defines these, so values inherited from the calling environment are dropped to keep
  // them from influencing a run.
  for (const char* name : {"DBRIDGE", "VLSERVER", "POINTNET", "TZ"}) ::unsetenv(name);
  ::setenv("VELMOR_DRIVE_C", sys.c_str(), 1);
  ::setenv("VFZ", sys.c_str(), 1);
}

}  // namespace fuzz
