// The stored-message header: the 190-byte record at the start of every *.MSG file, its
// attribute bits, the processing marks (trackFlags) kept in the last two bytes of the
// subject field, and the filling of its text fields.
//
// Contract (stable; the setup tool and the maintenance commands rely on it):
// - decodeHeader/encodeHeader are exact inverses on any 190 bytes:
//   encodeHeader(decodeHeader(rec)) gives rec back byte for byte. Text fields are kept
//   as raw bytes, so the bytes after a NUL survive; words are little-endian.
// - The subject field is 72 bytes in the file: MsgHeader.subject holds its first 70,
//   MsgHeader.trackFlags its last two (header offsets 142-143). Clearing the marks of
//   a file is: decode, trackFlags = 0, encode, write the 190 bytes back at offset 0.
// - Nothing here touches a file or the run; message_file.h does that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Decodes the first 190 bytes at `rec`.
MsgHeader decodeHeader(const uint8_t* rec);
// Encodes into 190 bytes at `rec`.
void encodeHeader(const MsgHeader& header, uint8_t* rec);

// The characters before the first NUL of a fixed field; empty when the field holds no
// NUL at all.
std::string fieldText(const uint8_t* field, int size);

// Field filling: the text and a NUL from the start of the field, zeros after the NUL up
// to field offset 34 (names) or 61 (subject); the bytes after that (offset 35 of a
// name, offsets 62-71 of the subject with trackFlags) keep what they held. A name is
// cut to 35 characters, a subject to 69, so neither spills into the next field or
// into trackFlags.
void setToName(MsgHeader& header, std::string_view text);
void setFromName(MsgHeader& header, std::string_view text);
void setSubject(MsgHeader& header, std::string_view text);
// Copies the 20 bytes of the run's date text (19 characters and a NUL) into DateTime;
// a shorter text is followed by zeros.
void setDateField(MsgHeader& header, std::string_view ftsDateText);

// True when every bit of `mask` is set in Attribute (an empty mask is always true).
bool hasAttr(const MsgHeader& header, uint16_t mask);
// Clears the bit when set, sets it when clear.
void toggleAttr(MsgHeader& header, uint16_t bit);
// The processing marks share the subject field with the subject text. They count only
// when the text ends (a NUL) within the first 70 bytes; a subject that fills the field
// is text to its end, and the message then reads as unmarked.
bool trackFlagsReadable(const MsgHeader& header);
// trackFlags when readable, else 0.
uint16_t trackFlagsOf(const MsgHeader& header);
// True when every bit of `mask` is set in the readable marks (an empty mask is always
// true).
bool hasTrackFlag(const MsgHeader& header, uint16_t mask);
// Sets the bit in trackFlags; a bit already set stays set. A subject that fills its
// field is first ended at 69 characters, so the marks are stored without being read
// as text later.
void setTrackFlag(MsgHeader& header, uint16_t bit);
// Clears the marks; false, and nothing changed, when there are none to clear because
// the subject text fills the field.
bool clearTrackFlags(MsgHeader& header);
