// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding and loading VELMOR.SYS.
#include "context/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "context/test_support.h"
#include "platform/environment.h"

namespace {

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

SysBuilder fullBuilder() {
  SysBuilder b;
  b.text(4, "Sysop Name").u16(420, 2).u16(422, 2448).u16(424, 400).u16(426, 0);
  b.text(428, "C:\\FD\\NETMAIL").u8(784, 1).u8(836, 0x1E).u16(842, 30000);
  b.u16(860, 1).u16(1018, 2).u16(1020, 2449).u16(1022, 12).text(1026, "fidonet");
  b.u8(1018 + 24, 1).u16(2860, 1).u16(2862, 2).u16(2864, 5).u16(2866, 6);
  b.text(3462, "Robbie").u16(790, uint16_t(-2));
  return b;
}

TEST(LoadConfig, FilesOfEverySize) {
  SysBuilder b = fullBuilder();
  std::string full = b.bytes();
  std::string empty, short1000 = full.substr(0, 1000),
                     long4000 = full + std::string(364, 'x');
  for (const std::string* bytes : {&empty, &short1000, &full, &long4000}) {
    LoadedConfig l(bytes);
    const SystemConfig& c = l.config;
    SCOPED_TRACE(bytes->size());
    EXPECT_EQ(-1, l.stop);
    bool hasFront = bytes->size() >= 1000, hasTail = bytes->size() >= 3636;
    EXPECT_EQ(hasFront ? "Sysop Name" : "", c.sysopName.view());
    EXPECT_EQ(hasFront ? 2448 : 0, c.ownNet);
    EXPECT_EQ(hasFront ? 1 : 0, c.copyBadMail);
    EXPECT_EQ(hasFront ? 0x1E : 0, c.normalColour);
    EXPECT_EQ(hasFront ? 30000 : 0, c.mainPointNet);
    EXPECT_EQ(hasFront ? 1 : 0, c.akaCount);  // 860 lies before 1000, the table after
    EXPECT_EQ(hasTail ? 2449 : 0, c.akas[0].net);
    EXPECT_EQ(hasTail ? "fidonet" : "", c.akas[0].domain.view());
    EXPECT_EQ(hasTail ? 6 : 0, c.extraNodes[0].node);
    EXPECT_EQ(hasTail ? "Robbie" : "", c.areaFixAltName.view());
    EXPECT_EQ(hasFront ? -2 : 0, c.timeZone);
  }
}

TEST(LoadConfig, MissingFileStopsWithSixteen) {
  testing::internal::CaptureStderr();
  LoadedConfig l(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kExitNoConfig, l.stop);
  EXPECT_EQ("Bad or missing VELMOR.SYS \n", l.out);
  EXPECT_EQ("velmor: can't read " + l.dir / "VELMOR.SYS" +
                ": No such file or directory; the system directory is named by VELMOR=" +
                l.dir.path() + "\n",
            err);
}

TEST(DecodeConfig, CountsAndLengthsAreCapped) {
  SysBuilder b;
  b.u16(848, 60).u16(850, 11).u16(860, 99).u16(866, 1000).u16(2860, 101);
  b.text(428, std::string(40, 'D')).u8(428, 200);  // a length byte above 40 reads as 40
  b.u8(4, 0).text(40, "").u8(5, 'X');  // length 0: empty although bytes follow
  SystemConfig c = decodeConfig(b.rec.data());
  EXPECT_EQ(50, c.pointCount);
  EXPECT_EQ(10, c.nodelistCount);
  EXPECT_EQ(10, c.akaCount);
  EXPECT_EQ(10, c.aliasCount);
  EXPECT_EQ(100, c.extraNodeCount);
  EXPECT_EQ(40, c.netmailDir.size());
  EXPECT_TRUE(c.sysopName.empty());
}

TEST(EncodeConfig, RoundTripsEveryDefinedField) {
  SysBuilder b = fullBuilder();
  b.text(40 + 38 * 9, "Alias Ten").u8(40 + 38 * 9 + 36, 1).u8(40 + 38 * 9 + 37, 1);
  b.text(868, "NODELIST.???").u16(868 + 13, 2).text(1278 + 30 * 49, "Point Fifty");
  b.u16(1278 + 30 * 49 + 24, 30000)
      .u16(1278 + 30 * 49 + 26, 7)
      .u8(1278 + 30 * 49 + 28, 1);
  b.u8(1278 + 30 * 49 + 29, 1).text(2819, "spare").u16(866, 10).u16(848, 50);
  std::vector<uint8_t> out(kConfigSize);
  encodeConfig(decodeConfig(b.rec.data()), out.data());
  EXPECT_EQ(b.rec, out);
}

}  // namespace
