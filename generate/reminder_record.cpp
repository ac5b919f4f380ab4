// SPDX-License-Identifier: GPL-2.0-or-later
// The 84-byte reminder record, its file counting and appending.
#include "generate/reminder_record.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace O = ReminderOffset;

// Moves a record between its packed bytes and a ReminderRecord field by field, because 16-bit
// values sit at odd offsets such as 59 and the struct can't be copied over the bytes. No date or
// flag is checked here. encodeReminder mirrors this list, so a new field belongs in both and in
// operator==.
ReminderRecord decodeReminder(const uint8_t* rec) {
  ReminderRecord r;
  r.day = getS16(rec, O::kDay);
  r.month = getS16(rec, O::kMonth);
  r.year = getS16(rec, O::kYear);
  r.repeat = getU8(rec, O::kRepeat);
  r.toName = getText<25>(rec, O::kToName);
  r.subject = getText<25>(rec, O::kSubject);
  r.zone = getU16(rec, O::kZone);
  r.net = getU16(rec, O::kNet);
  r.node = getU16(rec, O::kNode);
  r.point = getU16(rec, O::kPoint);
  r.templateName = getText<12>(rec, O::kTemplateName);
  r.fileRequest = getU8(rec, O::kFileRequest);
  r.crash = getU8(rec, O::kCrash);
  r.immediate = getU8(rec, O::kImmediate);
  r.active = getU8(rec, O::kActive);
  return r;
}

void encodeReminder(const ReminderRecord& r, uint8_t* rec) {
  putS16(rec, O::kDay, r.day);
  putS16(rec, O::kMonth, r.month);
  putS16(rec, O::kYear, r.year);
  putU8(rec, O::kRepeat, r.repeat);
  putText(rec, O::kToName, r.toName);
  putText(rec, O::kSubject, r.subject);
  putU16(rec, O::kZone, r.zone);
  putU16(rec, O::kNet, r.net);
  putU16(rec, O::kNode, r.node);
  putU16(rec, O::kPoint, r.point);
  putText(rec, O::kTemplateName, r.templateName);
  putU8(rec, O::kFileRequest, r.fileRequest);
  putU8(rec, O::kCrash, r.crash);
  putU8(rec, O::kImmediate, r.immediate);
  putU8(rec, O::kActive, r.active);
}

// Dividing before rounding keeps sizes near the 64-bit limit from overflowing, as adding 42 first
// could. 293 bytes leave 41 over and count 3; 294 leave 42 and count 4.
uint64_t reminderRecordCount(uint64_t fileSize) {
  return fileSize / kReminderSize +
         (fileSize % kReminderSize >= kReminderSize / 2 ? 1 : 0);
}

std::vector<ReminderRecord> decodeReminders(std::string_view head, uint64_t fileSize) {
  uint64_t count = std::min<uint64_t>(reminderRecordCount(fileSize), kMaxReminders);
  std::vector<ReminderRecord> out;
  out.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) {
    // Zeroed anew for each record, so bytes that `head` lacks read as 0 and not as the record
    // before.
    uint8_t rec[kReminderSize] = {};
    size_t at = size_t(i) * kReminderSize;
    // Without this test, `head.size() - at` would wrap once `at` passes the end. With 294 bytes,
    // record 3 starts at 252 and copies 42.
    if (at < head.size())
      std::memcpy(rec, head.data() + at,
                  std::min<size_t>(kReminderSize, head.size() - at));
    out.push_back(decodeReminder(rec));
  }
  return out;
}

std::string appendReminders(std::string_view existing,
                            const std::vector<ReminderRecord>& added) {
  std::string out(existing);
  // 91 bytes leave 7, so 77 zeros follow; a whole or empty file gets none.
  size_t partial = out.size() % kReminderSize;
  if (partial != 0) out.append(kReminderSize - partial, '\0');
  for (const ReminderRecord& r : added) {
    uint8_t rec[kReminderSize] = {};
    encodeReminder(r, rec);
    out.append(reinterpret_cast<const char*>(rec), kReminderSize);
  }
  return out;
}
