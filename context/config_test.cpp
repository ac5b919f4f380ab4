// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding and loading VELMOR.SYS.
#include "context/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "context/test_support.h"
#include "platform/environment.h"

namespace {

// Runs LoadConfig against a temporary system directory and checks decodeConfig and encodeConfig on
// records built in memory. This fixture does the whole load in its constructor, so a test needs
// only to create it and then look at the configuration, the output and `stop`. VELMOR must be set
// before programDir() is asked and stay set through the load, as the failure text reads it again;
// it is unset afterwards so that later tests don't see it. A null pointer means no file at all,
// while an empty string makes an empty file.
struct LoadedConfig : LogFixture {
  TempDir dir;
  int stop = -1;
  explicit LoadedConfig(const std::string* bytes) {
    setenv("VELMOR", dir.path().c_str(), 1);
    if (bytes) writeBytes(dir / "VELMOR.SYS", *bytes);
    try {
      config = LoadConfig(console, log, programDir() + "/VELMOR.SYS");
    } catch (const RunStop& s) {
      stop = s.exitCode;
    }
    unsetenv("VELMOR");
  }
};

// The values lie on both sides of offset 1000, so a record cut there keeps some and loses others:
// the switches, colours and akaCount come before it, the AKA entry, the extra node and the AreaFix
// name after it. The negative time zone shows that this word is read as signed.
SysBuilder fullBuilder() {
  SysBuilder b;
  b.sysopName("Sysop Name").address(2, 2448, 400);
  b.netmailDir("C:\\FD\\NETMAIL")
      .set(SysByte::copyBadMail)
      .set(SysByte::normalColour, 0x1E)
      .mainPointNet(30000);
  b.akaCount(1).aka(
      0, {.zone = 2, .net = 2449, .node = 12, .domain = "fidonet", .active = 1});
  b.extraNodeCount(1).extraNode(0, {2, 5, 6});
  b.areaFixAltName("Robbie").timeZone(-2);
  return b;
}

TEST(LoadConfig, FilesOfEverySize) {
  SysBuilder b = fullBuilder();
  std::string full = b.bytes();
  // 3636 + 364 makes 4000 bytes; the surplus 'x' bytes must leave the result the same as for the
  // exact size.
  std::string empty, short1000 = full.substr(0, 1000),
                     long4000 = full + std::string(364, 'x');
  for (const std::string* bytes : {&empty, &short1000, &full, &long4000}) {
    LoadedConfig l(bytes);
    const SystemConfig& c = l.config;
    SCOPED_TRACE(bytes->size());
    // -1 is the value `stop` starts with, so it shows that no RunStop was caught: even an empty
    // file loads, as a configuration of zeros.
    EXPECT_EQ(-1, l.stop);
    // The sizes are 0, 1000, 3636 and 4000. The cut at 1000 falls inside the nodelist table, which
    // runs from 868 to 1017, so fields at higher offsets are expected only from a full record.
    bool hasFront = bytes->size() >= 1000, hasTail = bytes->size() >= 3636;
    EXPECT_EQ(hasFront ? "Sysop Name" : "", c.sysopName.view());
    EXPECT_EQ(hasFront ? 2448 : 0, c.ownNet);
    EXPECT_EQ(hasFront ? 1 : 0, c.copyBadMail);
    EXPECT_EQ(hasFront ? 0x1E : 0, c.normalColour);
    EXPECT_EQ(hasFront ? 30000 : 0, c.mainPointNet);
    EXPECT_EQ(hasFront ? 1 : 0, c.akaCount);  // 860 lies before 1000, the table after
    // This word lies at 1018 + 2 = 1020, just past the cut, and reads 0 there although akaCount is
    // already 1.
    EXPECT_EQ(hasTail ? 2449 : 0, c.akas[0].net);
    EXPECT_EQ(hasTail ? "fidonet" : "", c.akas[0].domain.view());
    EXPECT_EQ(hasTail ? 6 : 0, c.extraNodes[0].node);
    EXPECT_EQ(hasTail ? "Robbie" : "", c.areaFixAltName.view());
    EXPECT_EQ(hasFront ? -2 : 0, c.timeZone);
  }
}

TEST(LoadConfig, MissingFileStopsWithSixteen) {
  // Capturing has to start before the fixture is created, since its constructor does the load that
  // writes the message.
  testing::internal::CaptureStderr();
  LoadedConfig l(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kExitNoConfig, l.stop);
  // The blank before the line end is part of the text LoadConfig writes.
  EXPECT_EQ("Bad or missing VELMOR.SYS \n", l.out);
  // The "/" binds tighter than "+", so the directory and the file name are joined first. The
  // ending is the one for a set VELMOR, which the fixture still had in place during the load.
  EXPECT_EQ("velmor: can't read " + l.dir / "VELMOR.SYS" +
                ": No such file or directory; the system directory is named by VELMOR=" +
                l.dir.path() + "\n",
            err);
}

TEST(DecodeConfig, CountsAndLengthsAreCapped) {
  SysBuilder b;
  // Each count is above its table's capacity, two of them by just one: 11 nodelists for 10 slots
  // and 101 extra nodes for 100.
  b.pointCount(60).nodelistCount(11).akaCount(99).aliasCount(1000).extraNodeCount(101);
  // A length byte above 40 reads as 40.
  b.netmailDir(std::string(40, 'D')).u8(SysLayout::kNetmailDir, 200);
  // Length 0: empty although bytes follow.
  b.sysopName("").alias(0, {}).u8(SysLayout::kSysopName + 1, 'X');
  SystemConfig c = decodeConfig(b.rec.data());
  EXPECT_EQ(50, c.pointCount);
  EXPECT_EQ(10, c.nodelistCount);
  EXPECT_EQ(10, c.akaCount);
  EXPECT_EQ(10, c.aliasCount);
  EXPECT_EQ(100, c.extraNodeCount);
  EXPECT_EQ(40, c.netmailDir.size());
  EXPECT_TRUE(c.sysopName.empty());
}

// Each one-byte field is read from its own offset and from no other.
TEST(DecodeConfig, EveryByteFieldAtItsOffset) {
  // Pairs the builder's name for a byte with the member that should receive it, apart from the
  // table in the decoder, so a wrong offset there shows up here. A new single-byte setting needs a
  // row in both.
  const struct {
    SysByte at;
    uint8_t SystemConfig::*field;
    const char* name;
  } fields[] = {
      {SysByte::transitClearCrash, &SystemConfig::transitClearCrash, "transitClearCrash"},
      {SysByte::clearInTransit, &SystemConfig::clearInTransit, "clearInTransit"},
      {SysByte::clearOrphan, &SystemConfig::clearOrphan, "clearOrphan"},
      {SysByte::transitClearFileAttach, &SystemConfig::transitClearFileAttach,
       "transitClearFileAttach"},
      {SysByte::transitSetPrivate, &SystemConfig::transitSetPrivate, "transitSetPrivate"},
      {SysByte::languageMarker, &SystemConfig::languageMarker, "languageMarker"},
      {SysByte::germanTexts, &SystemConfig::germanTexts, "germanTexts"},
      {SysByte::secondLanguageMarker, &SystemConfig::secondLanguageMarker,
       "secondLanguageMarker"},
      {SysByte::pointRemapping, &SystemConfig::pointRemapping, "pointRemapping"},
      {SysByte::areaFixLineEnds, &SystemConfig::areaFixLineEnds, "areaFixLineEnds"},
      {SysByte::moveBadDest, &SystemConfig::moveBadDest, "moveBadDest"},
      {SysByte::moveBadOrigin, &SystemConfig::moveBadOrigin, "moveBadOrigin"},
      {SysByte::keepReceivedMail, &SystemConfig::keepReceivedMail, "keepReceivedMail"},
      {SysByte::stripImm, &SystemConfig::stripImm, "stripImm"},
      {SysByte::deleteFileRequests, &SystemConfig::deleteFileRequests,
       "deleteFileRequests"},
      {SysByte::echomailCheck, &SystemConfig::echomailCheck, "echomailCheck"},
      {SysByte::compilePrivateNodes, &SystemConfig::compilePrivateNodes,
       "compilePrivateNodes"},
      {SysByte::compileHeldNodes, &SystemConfig::compileHeldNodes, "compileHeldNodes"},
      {SysByte::noVia, &SystemConfig::noVia, "noVia"},
      {SysByte::multiNet, &SystemConfig::multiNet, "multiNet"},
      {SysByte::handleReceivedMail, &SystemConfig::handleReceivedMail,
       "handleReceivedMail"},
      {SysByte::deleteSentMail, &SystemConfig::deleteSentMail, "deleteSentMail"},
      {SysByte::copyBadMail, &SystemConfig::copyBadMail, "copyBadMail"},
      {SysByte::ignoreOtherZones, &SystemConfig::ignoreOtherZones, "ignoreOtherZones"},
      {SysByte::nameFromPointAlways, &SystemConfig::nameFromPointAlways,
       "nameFromPointAlways"},
      {SysByte::remapByName, &SystemConfig::remapByName, "remapByName"},
      {SysByte::keepSentMail, &SystemConfig::keepSentMail, "keepSentMail"},
      {SysByte::ownPointNets, &SystemConfig::ownPointNets, "ownPointNets"},
      {SysByte::zoneAwareLookup, &SystemConfig::zoneAwareLookup, "zoneAwareLookup"},
      {SysByte::normalColour, &SystemConfig::normalColour, "normalColour"},
      {SysByte::highlightColour, &SystemConfig::highlightColour, "highlightColour"},
      {SysByte::thirdColour, &SystemConfig::thirdColour, "thirdColour"},
      {SysByte::warningColour, &SystemConfig::warningColour, "warningColour"},
      {SysByte::areaFixExitCode, &SystemConfig::areaFixExitCode, "areaFixExitCode"},
      {SysByte::raidExitCode, &SystemConfig::raidExitCode, "raidExitCode"},
  };
  for (const auto& f : fields) {
    // A fresh builder for each row keeps the byte set for the last one out of this record.
    SysBuilder b;
    b.set(f.at, 0x5A);
    const SystemConfig c = decodeConfig(b.rec.data());
    // Checks all fields, not just the one set: comparing row addresses picks the single row that
    // expects 0x5A, and the others must be 0. Two members reading the same offset would fail here.
    for (const auto& g : fields)
      EXPECT_EQ(&g == &f ? 0x5A : 0, c.*g.field)
          << g.name << " with " << f.name << " set";
  }
}

TEST(EncodeConfig, RoundTripsEveryDefinedField) {
  // Adds the last alias and the last point to the basic record, so a wrong entry size shows at its
  // largest: point 49 starts at 1278 + 49 * 30 = 2748 and ends right before sparePath2 at 2778.
  SysBuilder b = fullBuilder();
  b.alias(9, {"Alias Ten", 1, 1}).nodelist(0, {"NODELIST.???", 2});
  b.point(49, {"Point Fifty", 30000, 7, 1, 1});
  // Both counts equal their capacity, the highest value that survives decoding; a larger one would
  // come back reduced and the records would differ.
  b.sparePath3("spare").aliasCount(10).pointCount(50);
  // Sized in advance because encodeConfig fills a buffer of kConfigSize bytes and can't grow it.
  std::vector<uint8_t> out(kConfigSize);
  encodeConfig(decodeConfig(b.rec.data()), out.data());
  // Compares whole records, so a stray byte in a reserved range fails the test just as a wrong
  // field does.
  EXPECT_EQ(b.rec, out);
}

}  // namespace
