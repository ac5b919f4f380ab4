// SPDX-License-Identifier: GPL-2.0-or-later
// The stored-message header record and its fields.
#include "msgstore/header.h"

#include <cstring>

#include "platform/bytes.h"
#include "textutil/text.h"

namespace {

// Each maximum leaves room for the NUL that fillField puts behind the text.
constexpr int kMaxNameLength = 35, kMaxSubjectLength = 69;
constexpr int kNameZeroEnd = 34, kSubjectZeroEnd = 61;  // last field offset zeroed

// Cuts the text, ends it with a NUL and zeroes on up to zeroEnd; bytes beyond that keep their old
// content. A subject of 10 characters gets its NUL at offset 10 and zeros from 11 to 61, while one
// of 65 gets only the NUL at 65.
void fillField(uint8_t* field, std::string_view text, size_t maxLength, int zeroEnd) {
  if (text.size() > maxLength) text = text.substr(0, maxLength);
  int len = int(text.size());
  std::memcpy(field, text.data(), text.size());
  field[len] = 0;
  for (int i = len + 1; i <= zeroEnd; ++i) field[i] = 0;
}

}  // namespace

// Text fields are copied whole, including what follows their NUL, so that encodeHeader can put
// back the same bytes. rec must hold a complete header.
MsgHeader decodeHeader(const uint8_t* rec) {
  MsgHeader h;
  std::memcpy(h.fromUserName, rec + kOffFromUserName, kNameSize);
  std::memcpy(h.toUserName, rec + kOffToUserName, kNameSize);
  std::memcpy(h.subject, rec + kOffSubject, kSubjectTextSize);
  h.trackFlags = getU16(rec, kOffTrackFlags);
  std::memcpy(h.DateTime, rec + kOffDateTime, kDateTimeSize);
  h.timesRead = getU16(rec, kOffTimesRead);
  h.destNode = getU16(rec, kOffDestNode);
  h.origNode = getU16(rec, kOffOrigNode);
  h.cost = getU16(rec, kOffCost);
  h.origNet = getU16(rec, kOffOrigNet);
  h.destNet = getU16(rec, kOffDestNet);
  std::memcpy(h.fill, rec + kOffFill, kFillSize);
  h.replyTo = getU16(rec, kOffReplyTo);
  h.Attribute = getU16(rec, kOffAttribute);
  h.nextReply = getU16(rec, kOffNextReply);
  return h;
}

// Uses the same offsets as decodeHeader; a field added to one must be added to the other or it is
// lost on rewriting.
void encodeHeader(const MsgHeader& h, uint8_t* rec) {
  std::memcpy(rec + kOffFromUserName, h.fromUserName, kNameSize);
  std::memcpy(rec + kOffToUserName, h.toUserName, kNameSize);
  std::memcpy(rec + kOffSubject, h.subject, kSubjectTextSize);
  putU16(rec, kOffTrackFlags, h.trackFlags);
  std::memcpy(rec + kOffDateTime, h.DateTime, kDateTimeSize);
  putU16(rec, kOffTimesRead, h.timesRead);
  putU16(rec, kOffDestNode, h.destNode);
  putU16(rec, kOffOrigNode, h.origNode);
  putU16(rec, kOffCost, h.cost);
  putU16(rec, kOffOrigNet, h.origNet);
  putU16(rec, kOffDestNet, h.destNet);
  std::memcpy(rec + kOffFill, h.fill, kFillSize);
  putU16(rec, kOffReplyTo, h.replyTo);
  putU16(rec, kOffAttribute, h.Attribute);
  putU16(rec, kOffNextReply, h.nextReply);
}

// A field without a NUL counts as unreadable and gives an empty text, not the full field.
std::string fieldText(const uint8_t* field, int size) {
  const void* nul = std::memchr(field, 0, size_t(size));
  if (!nul) return {};
  return std::string(reinterpret_cast<const char*>(field),
                     size_t(static_cast<const uint8_t*>(nul) - field));
}

void setToName(MsgHeader& h, std::string_view text) {
  fillField(h.toUserName, text, kMaxNameLength, kNameZeroEnd);
}

void setFromName(MsgHeader& h, std::string_view text) {
  fillField(h.fromUserName, text, kMaxNameLength, kNameZeroEnd);
}

void setSubject(MsgHeader& h, std::string_view text) {
  fillField(h.subject, text, kMaxSubjectLength, kSubjectZeroEnd);
}

// A text as long as the field fills it without a closing NUL; a shorter one is padded with zeros.
void setDateField(MsgHeader& h, std::string_view ftsDateText) {
  size_t n = ftsDateText.size() < size_t(kDateTimeSize) ? ftsDateText.size()
                                                        : size_t(kDateTimeSize);
  std::memset(h.DateTime, 0, kDateTimeSize);
  std::memcpy(h.DateTime, ftsDateText.data(), n);
}

// An empty name is refused first because find would report it at position 0 of any field. The
// search covers all size bytes and doesn't stop at a NUL.
bool nameOccursIn(std::string_view name, const uint8_t* field, int size) {
  if (name.empty()) return false;
  std::string_view bytes(reinterpret_cast<const char*>(field), size_t(size));
  return upcaseText(bytes).find(upcaseText(name)) != std::string::npos;
}

// Every bit of the mask must be set: 0x0101 fails on a header with 0x0100 alone.
bool hasAttr(const MsgHeader& h, uint16_t mask) { return (h.Attribute & mask) == mask; }

void toggleAttr(MsgHeader& h, uint16_t bit) { h.Attribute = uint16_t(h.Attribute ^ bit); }

// The flags count only when the subject ends within its text part; otherwise trackFlagsOf reports
// 0.
bool trackFlagsReadable(const MsgHeader& h) {
  return std::memchr(h.subject, 0, kSubjectTextSize) != nullptr;
}

uint16_t trackFlagsOf(const MsgHeader& h) {
  return trackFlagsReadable(h) ? h.trackFlags : 0;
}

bool hasTrackFlag(const MsgHeader& h, uint16_t mask) {
  return (trackFlagsOf(h) & mask) == mask;
}

// Without a NUL in the subject the flag would not be readable afterwards, so the last text byte is
// given up for one and the old flag value is dropped before the bit is set.
void setTrackFlag(MsgHeader& h, uint16_t bit) {
  if (!trackFlagsReadable(h)) {
    h.subject[kSubjectTextSize - 1] = 0;
    h.trackFlags = 0;
  }
  h.trackFlags = uint16_t(h.trackFlags | bit);
}

// On false the header is unchanged.
bool clearTrackFlags(MsgHeader& h) {
  if (!trackFlagsReadable(h)) return false;
  h.trackFlags = 0;
  return true;
}
