// SPDX-License-Identifier: GPL-2.0-or-later
// The reminder file REMIND.SYS: a plain run of 84-byte records with no header and no
// end marker, read by velmor's REMIND run and added to by ra2vlm. This is the one
// definition of the record; it needs only the platform and text layers, so the
// converter links it without any of the tracker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textutil/fixed_text.h"

constexpr int kReminderSize = 84;
// velmor takes at most this many records of a file into memory (42,084 bytes).
constexpr int kMaxReminders = 501;

// Offsets in the record; numbers are little-endian, texts a length byte and room.
namespace ReminderOffset {
constexpr int kDay = 0, kMonth = 2, kYear = 4, kRepeat = 6, kToName = 7, kSubject = 33,
              kZone = 59, kNet = 61, kNode = 63, kPoint = 65, kTemplateName = 67,
              kFileRequest = 80, kCrash = 81, kImmediate = 82, kActive = 83;
}  // namespace ReminderOffset

// Bits of `repeat`; none set means once, on the exact date.
namespace Repeat {
constexpr uint8_t Yearly = 1, Weekly = 2, Monthly = 4;
}  // namespace Repeat

struct ReminderRecord {
  int16_t day = 0;    // 1 to 31 when valid
  int16_t month = 0;  // 1 to 12 when valid
  int16_t year = 0;   // year minus 1900
  uint8_t repeat = 0;
  FixedText<25> toName;
  FixedText<25> subject;
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  FixedText<12> templateName;
  // Flags count as set when not 0; writers store 1.
  uint8_t fileRequest = 0, crash = 0, immediate = 0, active = 0;

  bool operator==(const ReminderRecord& o) const {
    return day == o.day && month == o.month && year == o.year && repeat == o.repeat &&
           toName.view() == o.toName.view() && subject.view() == o.subject.view() &&
           zone == o.zone && net == o.net && node == o.node && point == o.point &&
           templateName.view() == o.templateName.view() && fileRequest == o.fileRequest &&
           crash == o.crash && immediate == o.immediate && active == o.active;
  }
};

// Decodes the 84 bytes at `rec`. A length byte above its field's room reads as the
// room; the bytes after a text's characters are not looked at.
ReminderRecord decodeReminder(const uint8_t* rec);
// Encodes into 84 bytes at `rec`; the bytes after each text are zero.
void encodeReminder(const ReminderRecord& r, uint8_t* rec);

// The records a file of `fileSize` bytes counts: one per 84 bytes, and one more for a
// remainder of 42 bytes or more.
uint64_t reminderRecordCount(uint64_t fileSize);
// The records of a file, in file order, from `head`, its first bytes (at least
// kMaxReminders * 84 of them when the file is that long): reminderRecordCount of
// `fileSize`, at most kMaxReminders. A counted partial last record reads its missing
// bytes as 0, so it is never active.
std::vector<ReminderRecord> decodeReminders(std::string_view head, uint64_t fileSize);

// The file `existing` with `added` after its last record: a partial last record is
// first filled with zeros to a whole one, so that every added record starts on a
// record boundary and no byte of the file changes.
std::string appendReminders(std::string_view existing,
                            const std::vector<ReminderRecord>& added);
