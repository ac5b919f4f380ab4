// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising a tosser's highwater mark: the spellings that count, and the mail that
// only looks like one.
#include "msgstore/highwater.h"

#include <gtest/gtest.h>

#include "msgstore/header.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

struct HighwaterCase {
  const char* what;
  const char* to;
  const char* subject;
  uint16_t origNet, origNode, destNet, destNode;
  bool mark;
};

const HighwaterCase kCases[] = {
    {"as the tosser of the real area writes it", "All", "HighWater mark", 0, 0, 0, 0,
     true},
    {"words apart, capitals", "All", "High Water Mark", 0, 0, 0, 0, true},
    {"upper case, one word", "ALL", "HIGHWATERMARK", 0, 0, 0, 0, true},
    {"with a hyphen", "All", "High-water mark", 0, 0, 0, 0, true},
    {"addressed to All from a node", "all", "HighWater mark", 2448, 400, 2448, 400, true},
    {"to nobody, no nodes", "", "HighWater mark", 0, 0, 0, 0, true},
    {"mail to the sysop about it", "Test Sysop", "HighWater mark", 2448, 1, 2448, 400,
     false},
    {"a reply", "All", "Re: HighWater mark", 0, 0, 0, 0, false},
    {"another subject", "All", "High water", 0, 0, 0, 0, false},
    {"no subject", "All", "", 0, 0, 0, 0, false},
};

TEST(IsHighwaterMark, Cases) {
  for (const HighwaterCase& c : kCases) {
    MsgFileBuilder b;
    b.from("CrashMail II").to(c.to).subject(c.subject);
    b.route(c.origNet, c.origNode, c.destNet, c.destNode);
    const MsgHeader h = decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()));
    EXPECT_EQ(c.mark, isHighwaterMark(h)) << c.what;
  }
}

// A subject that fills its field has no end, so it is text and never a mark.
TEST(IsHighwaterMark, SubjectWithoutEndIsNoMark) {
  MsgFileBuilder b;
  b.to("All").subject(std::string(72, 'h'));
  EXPECT_FALSE(
      isHighwaterMark(decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()))));
}

TEST(FileIsHighwaterMark, TheRealTossersFile) {
  EXPECT_TRUE(fileIsHighwaterMark(VELMOR_REALDATA_DIR "/msg/crashmail/1.MSG"));
  EXPECT_FALSE(fileIsHighwaterMark(VELMOR_REALDATA_DIR "/msg/crashmail/2.MSG"));
  TempDir dir;
  MsgFileBuilder b;
  b.to("All").subject("HighWater mark");
  writeBytes(dir / "short.MSG", b.bytes.substr(0, 189));  // no whole header
  EXPECT_FALSE(fileIsHighwaterMark(dir / "short.MSG"));
  EXPECT_FALSE(fileIsHighwaterMark(dir / "missing.MSG"));
}

}  // namespace
