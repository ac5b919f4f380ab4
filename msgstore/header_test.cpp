// SPDX-License-Identifier: GPL-2.0-or-later
// The header record: exact decode and encode, the named offsets, field filling and
// the attribute and tracking bits.
#include "msgstore/header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

using namespace std::string_literals;

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> patternRecord() {
  std::vector<uint8_t> rec(kHeaderSize);
  for (int i = 0; i < kHeaderSize; ++i) rec[i] = uint8_t(i * 7 + 3);
  return rec;
}

TEST(Header, EncodeOfDecodeGivesEveryByteBack) {
  std::vector<uint8_t> rec = patternRecord();
  std::vector<uint8_t> out(kHeaderSize, 0xEE);
  encodeHeader(decodeHeader(rec.data()), out.data());
  EXPECT_EQ(rec, out);
}

TEST(Header, FieldsAtTheirOffsetsLittleEndian) {
  std::vector<uint8_t> rec(kHeaderSize, 0);
  rec[142] = 0x21;                   // trackFlags, low byte first
  rec[166] = 0x90, rec[167] = 0x01;  // destNode 400
  rec[168] = 0x01;                   // origNode 1
  rec[172] = 0x9C, rec[173] = 0x13;  // origNet 5020
  rec[174] = 0x90, rec[175] = 0x09;  // destNet 2448
  rec[176] = 2, rec[183] = 9;        // fill
  rec[184] = 23;                     // replyTo
  rec[186] = 0x02, rec[187] = 0x01;  // Attribute 0x0102
  rec[188] = 0xFF;                   // nextReply
  MsgHeader h = decodeHeader(rec.data());
  EXPECT_EQ(0x0021, h.trackFlags);
  EXPECT_EQ(400, h.destNode);
  EXPECT_EQ(1, h.origNode);
  EXPECT_EQ(5020, h.origNet);
  EXPECT_EQ(2448, h.destNet);
  EXPECT_EQ(2, h.fill[0]);
  EXPECT_EQ(9, h.fill[7]);
  EXPECT_EQ(23, h.replyTo);
  EXPECT_EQ(0x0102, h.Attribute);
  EXPECT_EQ(0x00FF, h.nextReply);

  MsgHeader w;
  w.Attribute = 0x0102;
  w.timesRead = 0x0304;
  w.cost = 0x0506;
  std::vector<uint8_t> out(kHeaderSize, 0xEE);
  encodeHeader(w, out.data());
  EXPECT_EQ(0x02, out[186]);
  EXPECT_EQ(0x01, out[187]);
  EXPECT_EQ(0x04, out[164]);
  EXPECT_EQ(0x06, out[170]);
}

// The tests build their messages with their own builder: it writes each field where
// the header code reads it, the names and the subject ended by their NUL.
TEST(Header, TheTestsMessageBuilderWritesWhereTheHeaderIsRead) {
  const std::vector<uint8_t> rec = bytesOf(MsgFileBuilder()
                                               .from("Hans Muster")
                                               .to("Test Sysop")
                                               .subject("Hello")
                                               .date("05 Jan 91  10:00:00")
                                               .route(246, 1020, 2448, 400)
                                               .trackFlags(0x0021)
                                               .replyTo(23)
                                               .attribute(0x0102)
                                               .bytes);
  const MsgHeader h = decodeHeader(rec.data());
  auto text = [](const uint8_t* field, size_t size) {
    return std::string(field, field + size);
  };
  EXPECT_EQ("Hans Muster"s + '\0', text(h.fromUserName, 12));
  EXPECT_EQ("Test Sysop"s + '\0', text(h.toUserName, 11));
  EXPECT_EQ("Hello"s + '\0', text(h.subject, 6));
  EXPECT_EQ("05 Jan 91  10:00:00"s + '\0', text(h.DateTime, kDateTimeSize));
  EXPECT_EQ(246, h.origNet);
  EXPECT_EQ(1020, h.origNode);
  EXPECT_EQ(2448, h.destNet);
  EXPECT_EQ(400, h.destNode);
  EXPECT_EQ(0x0021, h.trackFlags);
  EXPECT_EQ(23, h.replyTo);
  EXPECT_EQ(0x0102, h.Attribute);
  MsgHeader fields;
  fields.origNet = 246, fields.origNode = 1020, fields.destNet = 2448,
  fields.destNode = 400;
  fields.trackFlags = 0x0021, fields.replyTo = 23, fields.Attribute = 0x0102;
  std::memcpy(fields.fromUserName, h.fromUserName, kNameSize);
  std::memcpy(fields.toUserName, h.toUserName, kNameSize);
  std::memcpy(fields.subject, h.subject, kSubjectTextSize);
  std::memcpy(fields.DateTime, h.DateTime, kDateTimeSize);
  EXPECT_EQ(fields, h);  // nothing else set
}

// Real tosser output: every header decodes and encodes back byte for byte, stray
// padding after the NULs included.
TEST(Header, RealMessagesRoundTrip) {
  std::string dir = std::string(VELMOR_REALDATA_DIR) + "/msg/crashmail";
  if (!std::filesystem::exists(dir)) FAIL() << "missing real messages at " << dir;
  int seen = 0;
  for (int n = 1; n <= 23; ++n) {
    std::vector<uint8_t> file =
        bytesOf(readBytes(dir + "/" + std::to_string(n) + ".MSG"));
    ASSERT_GE(file.size(), size_t(kHeaderSize)) << n;
    std::vector<uint8_t> out(kHeaderSize);
    encodeHeader(decodeHeader(file.data()), out.data());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kHeaderSize), out) << n;
    ++seen;
  }
  EXPECT_EQ(23, seen);
  MsgHeader h13 = decodeHeader(bytesOf(readBytes(dir + "/13.MSG")).data());
  EXPECT_EQ(5020, h13.origNet);
  EXPECT_EQ(2448, h13.destNet);
  EXPECT_EQ("Ivan Petrov", fieldText(h13.fromUserName, kNameSize));
  EXPECT_EQ("To a point (4D)", fieldText(h13.subject, kSubjectTextSize));
  EXPECT_EQ(Attr::Private | Attr::Sent, h13.Attribute);
  // A 71-character subject runs into trackFlags: "!" and its NUL are text, not marks.
  MsgHeader h7 = decodeHeader(bytesOf(readBytes(dir + "/7.MSG")).data());
  EXPECT_EQ(0x0021, h7.trackFlags);
  EXPECT_FALSE(trackFlagsReadable(h7));
  EXPECT_EQ(0, trackFlagsOf(h7));
  EXPECT_FALSE(hasTrackFlag(h7, Track::Handled));
  EXPECT_FALSE(hasTrackFlag(h7, Track::BadOrigDone));
  EXPECT_EQ("", fieldText(h7.subject, kSubjectTextSize));  // no NUL in the first 70
  EXPECT_EQ("Maximiliane Alexander von Somewhere", fieldText(h7.fromUserName, kNameSize));
}

// The marks count only when the subject ends within its first 70 bytes.
struct MarksCase {
  int subjectLength;  // 'A's from the start of the 72-byte field
  uint16_t stored;    // the last two bytes as they stand (when not text)
  bool readable;
  uint16_t afterSet;       // trackFlags after setTrackFlag(BadDestDone)
  int subjectLengthAfter;  // characters before the first NUL after setting
};
const MarksCase kMarksCases[] = {
    {0, 0x0001, true, 0x0009, 0},
    {69, 0x0021, true, 0x0029, 69},
    {70, 0x0000, false, 0x0008, 69},  // 70 characters: no NUL left for the text
    {72, 0x4141, false, 0x0008, 69},  // the whole field is text
};
TEST(Header, MarksCountOnlyAfterTheSubjectEnds) {
  for (const auto& c : kMarksCases) {
    std::vector<uint8_t> rec(kHeaderSize, 0);
    for (int i = 0; i < c.subjectLength; ++i) rec[size_t(kOffSubject) + size_t(i)] = 'A';
    if (c.subjectLength < 71) {
      rec[kOffTrackFlags] = uint8_t(c.stored);
      rec[kOffTrackFlags + 1] = uint8_t(c.stored >> 8);
    }
    MsgHeader h = decodeHeader(rec.data());
    EXPECT_EQ(c.readable, trackFlagsReadable(h)) << c.subjectLength;
    EXPECT_EQ(c.readable ? c.stored : 0, trackFlagsOf(h)) << c.subjectLength;
    MsgHeader cleared = h;
    EXPECT_EQ(c.readable, clearTrackFlags(cleared)) << c.subjectLength;
    if (!c.readable) {
      EXPECT_EQ(h, cleared) << "nothing to clear leaves the bytes";
    }
    setTrackFlag(h, Track::BadDestDone);
    EXPECT_EQ(c.afterSet, h.trackFlags) << c.subjectLength;
    EXPECT_EQ(std::string(size_t(c.subjectLengthAfter), 'A'),
              fieldText(h.subject, kSubjectTextSize))
        << c.subjectLength;
    EXPECT_TRUE(hasTrackFlag(h, Track::BadDestDone)) << c.subjectLength;
  }
}

TEST(Header, FieldTextStopsAtTheFirstNul) {
  const uint8_t f[6] = {'a', 'b', 0, 'c', 0, 'd'};
  const uint8_t full[3] = {'x', 'y', 'z'};
  EXPECT_EQ("ab", fieldText(f, 6));
  EXPECT_EQ("", fieldText(full, 3));
}

// Subject field bytes 0-71 as stored: 70 bytes of subject and the trackFlags word.
std::vector<uint8_t> subjectField(const MsgHeader& h) {
  std::vector<uint8_t> rec(kHeaderSize);
  encodeHeader(h, rec.data());
  return std::vector<uint8_t>(rec.begin() + kOffSubject, rec.begin() + kOffSubject + 72);
}

MsgHeader filledHeader() {
  std::vector<uint8_t> rec(kHeaderSize, 0xAA);
  return decodeHeader(rec.data());
}

TEST(Header, SetSubjectFillsByTheRule) {
  struct Case {
    size_t length;
    int zeroFrom, zeroTo;  // field offsets that become zero, NUL included; the
                           // bytes after zeroTo keep what they held
  };
  const Case cases[] = {
      {61, 61, 61},                // the NUL lands at 61: nothing after it is zeroed
      {20, 20, 61},                // NUL at 20, zeros to 61, 62-71 keep their bytes
      {0, 0, 61},   {69, 69, 69},  // the longest subject that fits before trackFlags
      {75, 69, 69},                // a longer one is cut to 69 and trackFlags is kept
  };
  for (const Case& c : cases) {
    MsgHeader h = filledHeader();
    std::string text(c.length, 'S');
    setSubject(h, text);
    std::vector<uint8_t> f = subjectField(h);
    for (int i = 0; i < 72; ++i) {
      uint8_t want = i < c.zeroFrom ? 'S' : i <= c.zeroTo ? 0 : 0xAA;
      EXPECT_EQ(want, f[i]) << "length " << c.length << " offset " << i;
    }
    EXPECT_EQ(0xAAAA, h.trackFlags) << c.length;
  }
}

TEST(Header, NamesFillTo34AndNeverSpill) {
  const size_t lengths[] = {0, 10, 34, 35, 50};
  for (size_t len : lengths) {
    MsgHeader h = filledHeader();
    std::string text(len, 'N');
    setToName(h, text);
    setFromName(h, text);
    size_t cut = len > 35 ? 35 : len;
    for (const uint8_t* field : {h.toUserName, h.fromUserName}) {
      for (size_t i = 0; i < 36; ++i) {
        uint8_t want = i < cut ? 'N' : (i <= 34 || i == cut) ? 0 : 0xAA;
        EXPECT_EQ(want, field[i]) << "length " << len << " offset " << i;
      }
    }
    EXPECT_EQ(0xAA, h.subject[0]);  // the next field is untouched
  }
}

TEST(Header, DateFieldTakesTheTwentyBytes) {
  MsgHeader h = filledHeader();
  std::string date("05 Jan 91  13:38:55\0", 20);
  setDateField(h, date);
  EXPECT_EQ(0, std::memcmp(h.DateTime, date.data(), 20));
  setDateField(h, "short");
  EXPECT_EQ("short", fieldText(h.DateTime, kDateTimeSize));
  EXPECT_EQ(0, h.DateTime[19]);
  EXPECT_EQ(0xAAAA, h.timesRead);
}

TEST(Header, AttributeAndTrackBits) {
  MsgHeader h;
  h.Attribute = Attr::Private;
  EXPECT_FALSE(hasAttr(h, Attr::Local));
  toggleAttr(h, Attr::Local);
  EXPECT_TRUE(hasAttr(h, Attr::Local | Attr::Private));
  toggleAttr(h, Attr::Local);
  EXPECT_EQ(Attr::Private, h.Attribute);
  EXPECT_FALSE(hasAttr(h, Attr::Private | Attr::Crash));  // every bit of the mask
  EXPECT_TRUE(hasAttr(h, 0));

  EXPECT_TRUE(hasTrackFlag(h, 0));
  EXPECT_FALSE(hasTrackFlag(h, Track::Handled));
  setTrackFlag(h, Track::Handled);
  setTrackFlag(h, Track::Handled);
  setTrackFlag(h, Track::BadDestDone);
  EXPECT_EQ(Track::Handled | Track::BadDestDone, h.trackFlags);
  EXPECT_TRUE(hasTrackFlag(h, Track::Handled | Track::BadDestDone));
  EXPECT_FALSE(hasTrackFlag(h, Track::Handled | Track::ToPointDone));
}

}  // namespace
