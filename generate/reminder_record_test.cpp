// SPDX-License-Identifier: GPL-2.0-or-later
// The reminder record: its bytes at their offsets, counting the records of a file,
// and adding records after the last one.
#include "generate/reminder_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testutil/reminder_builder.h"

namespace {

// A record of every field, built at the offsets by the test builder.
std::string recordBytes(int16_t day, int16_t month, int16_t year, uint8_t repeat,
                        std::string_view to, std::string_view subject, uint16_t zone,
                        uint16_t net, uint16_t node, uint16_t point,
                        std::string_view templ, uint8_t freq, uint8_t crash, uint8_t imm,
                        uint8_t active) {
  // The bytes come from the test builder and not from encodeReminder. If the tests made their
  // input with the encoder, the same wrong offset in encoder and decoder would cancel out.
  return ReminderBytes()
      .date(day, month, year)
      .repeat(repeat)
      .to(to)
      .subject(subject)
      .address(zone, net, node, point)
      .templ(templ)
      .fileRequest(freq)
      .crash(crash)
      .immediate(imm)
      .active(active)
      .bytes;
}

// The pointer is valid only while the string lives and is not changed, so callers keep the bytes
// in a named variable.
const uint8_t* bytesOf(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(ReminderRecord, DecodesEveryFieldAtItsOffset) {
  // The numbers of the date and of the address all differ, so two swapped fields cannot pass.
  std::string b = recordBytes(15, 6, 60, 1, "Hans Meier", "Happy Birthday!", 2, 2448, 400,
                              7, "BIRTHDAY.TXT", 0, 1, 1, 1);
  ReminderRecord r = decodeReminder(bytesOf(b));
  EXPECT_EQ(15, r.day);
  EXPECT_EQ(6, r.month);
  EXPECT_EQ(60, r.year);
  EXPECT_EQ(1, r.repeat);
  EXPECT_EQ("Hans Meier", r.toName.view());
  EXPECT_EQ("Happy Birthday!", r.subject.view());
  EXPECT_EQ(2, r.zone);
  EXPECT_EQ(2448, r.net);
  EXPECT_EQ(400, r.node);
  EXPECT_EQ(7, r.point);
  EXPECT_EQ("BIRTHDAY.TXT", r.templateName.view());
  EXPECT_EQ(0, r.fileRequest);
  EXPECT_EQ(1, r.crash);
  EXPECT_EQ(1, r.immediate);
  EXPECT_EQ(1, r.active);
}

TEST(ReminderRecord, EncodesLittleEndianAndRoundTrips) {
  // Values outside the valid ranges must pass through unchanged: day -3 shows that the number is
  // signed, and month 0x0102 has two different bytes, which reveals their order. Both names fill
  // their room of 25 and 12 characters exactly.
  std::string b = recordBytes(-3, 0x0102, 91, 6, std::string(25, 'n'), "", 0xFFFF, 1, 2,
                              0, std::string(12, 't'), 1, 0, 0, 1);
  ReminderRecord r = decodeReminder(bytesOf(b));
  EXPECT_EQ(-3, r.day);
  uint8_t out[84];
  encodeReminder(r, out);
  // All 84 bytes are compared, including the zeros behind each text. The buffer starts unset, so
  // the encoder has to write every byte itself.
  EXPECT_EQ(b, std::string(reinterpret_cast<char*>(out), 84));
  EXPECT_EQ(0x02, out[2]);  // 0x0102 is written as 02 01
  EXPECT_EQ(0x01, out[3]);
}

TEST(ReminderRecord, LengthBytesAboveTheirFieldsStayInside) {
  std::string b = recordBytes(1, 1, 91, 1, "x", "y", 2, 2448, 400, 0, "z", 0, 0, 0, 1);
  // The rooms are 25, 25 and 12 characters. The subject's 26 is just one too many: taking it
  // literally would add byte 59, the first byte of the zone.
  b[7] = char(200), b[33] = char(26), b[67] = char(255);
  for (int i = 8; i < 33; ++i) b[size_t(i)] = 'N';
  // Starts at 35 and not at 34, so the "y" at the start of the subject stays and can be checked
  // below.
  for (int i = 35; i < 59; ++i) b[size_t(i)] = 'S';  // the subject's room filled up
  for (int i = 68; i < 80; ++i) b[size_t(i)] = 'T';
  ReminderRecord r = decodeReminder(bytesOf(b));
  EXPECT_EQ(std::string(25, 'N'), r.toName.view());
  EXPECT_EQ(25, r.subject.size());  // the subject's room, not the next field's bytes
  EXPECT_EQ(12, r.templateName.size());
  EXPECT_EQ('y', r.subject.view()[0]);
}

// The size of one record, as a file size.
constexpr uint64_t kRecordBytes = 84;

TEST(ReminderRecordCount, RoundsToTheNearestRecord) {
  struct Case {
    uint64_t size, count;
  };
  // Half a record decides: 41 bytes left over are ignored, 42 count as one more. The limit of 501
  // does not apply to this count, so 600 records give 600.
  const Case cases[] = {
      {0, 0},
      {41, 0},
      {42, 1},
      {83, 1},
      {84, 1},
      {kRecordBytes * 3 + 41, 3},
      {kRecordBytes * 3 + 42, 4},
      {kRecordBytes * 501, 501},
      {kRecordBytes * 600, 600},
  };
  for (const Case& c : cases) EXPECT_EQ(c.count, reminderRecordCount(c.size)) << c.size;
}

TEST(DecodeReminders, TakesAtMost501AndReadsAMissingTailAsZero) {
  std::string one = recordBytes(15, 6, 60, 1, "A", "S", 2, 2448, 400, 0, "", 0, 0, 0, 1);
  std::string file;
  for (int i = 0; i < 3; ++i) file += one;
  EXPECT_EQ(3u, decodeReminders(file + one.substr(0, 41), file.size() + 41).size());
  // The fourth record has its first 42 bytes only. The day at offset 0 is among them, while the
  // active flag at offset 83 is not and reads as 0.
  std::vector<ReminderRecord> four =
      decodeReminders(file + one.substr(0, 42), file.size() + 42);
  ASSERT_EQ(4u, four.size());
  EXPECT_EQ(15, four[3].day);    // the bytes that are there
  EXPECT_EQ(0, four[3].active);  // the bytes that are not read as 0
  std::string big;
  for (int i = 0; i < 502; ++i) big += one;
  EXPECT_EQ(501u, decodeReminders(big, big.size()).size());
  // A head shorter than the size claims (the file shrank): the rest reads as 0.
  std::vector<ReminderRecord> shrunk = decodeReminders(one, kRecordBytes * 2);
  ASSERT_EQ(2u, shrunk.size());
  EXPECT_EQ(0, shrunk[1].active);
  EXPECT_TRUE(decodeReminders("", 0).empty());
}

TEST(AppendReminders, AddsOnRecordBoundariesAndKeepsEveryByte) {
  ReminderRecord r;
  r.day = 15, r.month = 6, r.year = 60, r.repeat = 1, r.active = 1;
  r.toName = "Hans Meier";
  std::string rec(84, '\0');
  encodeReminder(r, reinterpret_cast<uint8_t*>(rec.data()));
  EXPECT_EQ(rec + rec, appendReminders("", {r, r}));
  // 84 and 7 bytes make 91. The partial record is filled with 77 zeros up to 168, where the new
  // record begins, and the whole file has 252 bytes. Those 7 bytes alone would be too few to count
  // as a record.
  std::string old = std::string(84, 'o') + "partial";
  std::string out = appendReminders(old, {r});
  ASSERT_EQ(84u * 3, out.size());
  EXPECT_EQ(old, out.substr(0, old.size()));
  EXPECT_EQ(std::string(84 - 7, '\0'), out.substr(old.size(), 84 - 7));
  EXPECT_EQ(rec, out.substr(168));
  // With nothing to add, only the old bytes are compared; whether the partial record is filled up
  // in that case is left open.
  EXPECT_EQ(old, appendReminders(old, {}).substr(0, old.size()));
}

}  // namespace
