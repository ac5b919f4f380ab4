// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "context/msg_header.h"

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

// True when `name`, upper-cased, occurs in the upper-cased bytes of a fixed field (the
// bytes after its NUL included); an empty name never occurs.
bool nameOccursIn(std::string_view name, const uint8_t* field, int size);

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
