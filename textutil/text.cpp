// SPDX-License-Identifier: GPL-2.0-or-later
// Text helpers.
#include "textutil/text.h"

#include <cstring>

namespace {

// Upper case of 0x81 to 0xA7; 0 keeps the byte.
// clang-format off
const uint8_t kUpper[0xA8 - 0x81] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81-8D
    0,    0,    0,    0x92, 0,    0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0,    0,     // 8E-9A
    0,    0,    0,    0,    0,                                                     // 9B-9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0,    0x41, 0x4F,                                // A0-A7
};
// clang-format on

}  // namespace

// Only a longer text is resized, because resize(255) on a shorter one would lengthen it with NUL
// bytes.
std::string cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

std::string hexWord(uint16_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  // Fills from the right, one digit per four bits: 0x00AB puts "B" at index 3 and "A" at index 2,
  // and the zeros left over give "00AB".
  for (int i = 3; i >= 0; --i, value = uint16_t(value >> 4))
    out[size_t(i)] = kDigits[value & 15];
  return out;
}

std::string longToText(int32_t value) { return std::to_string(value); }

std::string padRightWith(std::string_view text, char fill, int length) {
  std::string out = cut255(std::string(text));
  if (length > 255) length = 255;
  // The size is compared as an int, so a negative length adds nothing. With the text and the
  // length both held to 255, the result can't pass 255 either.
  if (int(out.size()) < length) out.append(size_t(length) - out.size(), fill);
  return out;
}

std::string padRight(std::string_view text, int length) {
  return padRightWith(text, ' ', length);
}

uint8_t upcaseChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
  // A zero entry falls through to the unchanged byte: 0x84 reads entry 3 and gives 0x8E, while
  // 0x8E reads entry 13, which is 0, and stays.
  if (c >= 0x81 && c <= 0xA7 && kUpper[c - 0x81]) return kUpper[c - 0x81];
  return c;
}

uint8_t lowcaseChar(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 'a');
  // Undoes only the table entries whose capital is itself in the upper half. An accent that was
  // mapped to a plain letter comes back as the plain lower-case letter.
  switch (c) {
    case 0x80:
      return 0x87;
    case 0x8E:
      return 0x84;
    case 0x8F:
      return 0x86;
    case 0x90:
      return 0x82;
    case 0x92:
      return 0x91;
    case 0x99:
      return 0x94;
    case 0x9A:
      return 0x81;
    case 0xA5:
      return 0xA4;
    default:
      return c;
  }
}

std::string upcaseText(std::string_view text) {
  std::string out = cut255(std::string(text));
  for (char& c : out) c = char(upcaseChar(uint8_t(c)));
  return out;
}

std::string lowcaseText(std::string_view text) {
  std::string out = cut255(std::string(text));
  for (char& c : out) c = char(lowcaseChar(uint8_t(c)));
  return out;
}

uint16_t searchBytes(const uint8_t* buffer, uint16_t bufferLen, const uint8_t* pattern,
                     uint16_t patternLen) {
  if (patternLen == 0 || patternLen > bufferLen) return kNotFound;
  // The last offset where the whole pattern still fits. It is at most 65534, so a real match can't
  // be mistaken for kNotFound.
  size_t last = size_t(bufferLen) - patternLen;
  for (size_t i = 0; i <= last; ++i) {
    // Jumps to the next byte equal to the pattern's first one. Nothing past `last` is scanned,
    // which keeps the memcmp below inside the buffer.
    const void* hit = std::memchr(buffer + i, pattern[0], last - i + 1);
    if (!hit) break;
    i = size_t(static_cast<const uint8_t*>(hit) - buffer);
    if (std::memcmp(buffer + i + 1, pattern + 1, size_t(patternLen) - 1) == 0)
      return uint16_t(i);
  }
  return kNotFound;
}

bool readNumber(std::string_view text, uint16_t* value) {
  *value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign must touch what follows it, so "- 1" fails at the space.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Rejects a text with no digit at all, such as "", "-" or "$".
  if (i >= text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    n = n * base + d;
    // Checked after each digit, so the 64-bit `n` can't overflow however long the text is. The
    // limit applies to negative numbers as well.
    if (n > 0x7FFFFFFF) return false;
  }
  *value = uint16_t(negative ? -n : n);
  return true;
}

bool argPresent(const std::vector<std::string>& args, std::string_view word) {
  // Only the argument is upper-cased; `word` must be given in upper case or its letters can't
  // match.
  for (const std::string& a : args)
    if (upcaseText(a) == word) return true;
  return false;
}

void replaceFirst(std::string& text, std::string_view placeholder,
                  std::string_view value) {
  // find would report an empty placeholder at offset 0, and the value would be put in front of the
  // text.
  if (placeholder.empty()) return;
  size_t at = text.find(placeholder);
  if (at == std::string::npos) return;
  text = cut255(text.substr(0, at) + std::string(value) +
                text.substr(at + placeholder.size()));
}
