// SPDX-License-Identifier: GPL-2.0-or-later
// The stored-message header record: the 190 bytes at the start of every *.MSG file,
// its offsets, attribute bits and processing marks. A plain record, shared by the run
// context; msgstore/header.h reads, writes and fills it.
#pragma once

#include <cstdint>

constexpr int kHeaderSize = 190;
constexpr int kNameSize = 36;         // fromUserName, toUserName
constexpr int kSubjectTextSize = 70;  // subject bytes before trackFlags
constexpr int kDateTimeSize = 20;
constexpr int kFillSize = 8;

// Offsets in the header record.
constexpr int kOffFromUserName = 0, kOffToUserName = 36, kOffSubject = 72,
              kOffTrackFlags = 142, kOffDateTime = 144, kOffTimesRead = 164,
              kOffDestNode = 166, kOffOrigNode = 168, kOffCost = 170, kOffOrigNet = 172,
              kOffDestNet = 174, kOffFill = 176, kOffReplyTo = 184, kOffAttribute = 186,
              kOffNextReply = 188;

// Attribute bits.
namespace Attr {
constexpr uint16_t Private = 0x0001, Crash = 0x0002, Recd = 0x0004, Sent = 0x0008,
                   FileAttached = 0x0010, InTransit = 0x0020, Orphan = 0x0040,
                   KillSent = 0x0080, Local = 0x0100, HoldForPickup = 0x0200,
                   FileRequest = 0x0800, ReturnReceiptRequest = 0x1000,
                   IsReturnReceipt = 0x2000, AuditRequest = 0x4000,
                   FileUpdateReq = 0x8000;
}  // namespace Attr

// Processing marks in trackFlags: what has already been done to a message.
namespace Track {
constexpr uint16_t Handled = 0x0001, FromPointDone = 0x0002, ToPointDone = 0x0004,
                   BadDestDone = 0x0008, BadOrigDone = 0x0020;
}  // namespace Track

struct MsgHeader {
  uint8_t fromUserName[kNameSize] = {};
  uint8_t toUserName[kNameSize] = {};
  uint8_t subject[kSubjectTextSize] = {};  // first 70 bytes of the subject field
  uint16_t trackFlags = 0;                 // its last two bytes, offsets 142-143
  uint8_t DateTime[kDateTimeSize] = {};    // "dd Mmm yy  hh:mm:ss" and a NUL
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint8_t fill[kFillSize] = {};
  uint16_t replyTo = 0;
  uint16_t Attribute = 0;
  uint16_t nextReply = 0;

  bool operator==(const MsgHeader&) const = default;
};
