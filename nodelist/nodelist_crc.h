// SPDX-License-Identifier: GPL-2.0-or-later
// The CRC-16 that the first line of a distribution nodelist carries
// (";A FidoNet Nodelist for ... -- Day number 122 : 22374"): the CRC of the text after
// that line, so a list that is cut short or still being written is told from a whole
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC-16 with the polynomial 0x1021, no reflection, continued from `crc` (0 to
// start) over `size` bytes.
uint16_t updateCrc16(uint16_t crc, const char* data, size_t size);

// The CRC that a nodelist's first line (without its line end) states: a line that
// begins ";A" and ends in " : " and five digits, blanks after them allowed. False
// for any other line: such a list carries no CRC.
bool statedNodelistCrc(std::string_view firstLine, uint16_t* crc);

// Checks a nodelist text, fed in blocks as it is read, against the CRC its first line
// states. The text ends at its first Ctrl-Z. Every line end counts as CR LF, the form
// the list was published in: a list whose line ends were converted (LF or CR alone)
// carries the same lines, and those are what the compiler reads.
class NodelistCrcCheck {
 public:
  void feed(std::string_view block);
  // After the last block.
  void finish();

  // True when the first line states a CRC.
  bool stated() const { return stated_; }
  uint16_t expected() const { return expected_; }
  uint16_t actual() const { return crc_; }
  // True for a list without a CRC, or one whose text matches it.
  bool matches() const { return !stated() || expected_ == crc_; }

 private:
  // Reading the first line; past its CR, where an LF still belongs to it; reading the
  // text after it; nothing more to read (no CRC stated, or the Ctrl-Z seen).
  enum class Phase { FirstLine, FirstLineCr, Text, Done };
  // The first line's bytes from p on: where the text after its line end begins, or
  // null when the line or its CR LF goes on in the next block.
  const char* readFirstLine(const char* p, const char* end);
  void firstLineEnded();
  void text(const char* p, const char* end);

  Phase phase_ = Phase::FirstLine;
  std::string firstLine_;
  bool firstLineTooLong_ = false;
  bool stated_ = false;
  bool ended_ = false;      // the Ctrl-Z was seen
  bool pendingCr_ = false;  // the text fed so far ends in a CR whose LF may follow
  uint16_t expected_ = 0;
  uint16_t crc_ = 0;
};
