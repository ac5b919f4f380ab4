// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437 to UTF-8 and back, for the upper half of the page.
#include "platform/cp437.h"

#include <cstdint>
#include <cstdio>

namespace {

// Code page 437, bytes 0x80 to 0xFF, as Unicode code points.
const char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB,
    0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4,
    0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5,
    0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592,
    0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Two or three bytes are enough, as no code point in the table lies above 0xFFFF: 0x2554 becomes
// E2 95 94.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes one character at `i` and steps past it; false on a malformed sequence.
bool nextChar(std::string_view s, size_t& i, char32_t* c) {
  const uint8_t b = uint8_t(s[i]);
  // The lead byte tells how many continuation bytes follow. A continuation byte in the lead
  // position matches no pattern and gives -1.
  const int more = b < 0x80             ? 0
                   : (b & 0xE0) == 0xC0 ? 1
                   : (b & 0xF0) == 0xE0 ? 2
                   : (b & 0xF8) == 0xF0 ? 3
                                        : -1;
  // The last byte of the sequence, at i + more, must lie inside the text, so a character cut off
  // at the end is refused before any read past it.
  if (more < 0 || i + size_t(more) >= s.size()) return false;
  char32_t v = more == 0   ? b
               : more == 1 ? (b & 0x1F)
               : more == 2 ? (b & 0x0F)
                           : (b & 0x07);
  for (int k = 1; k <= more; ++k) {
    const uint8_t t = uint8_t(s[i + size_t(k)]);
    if ((t & 0xC0) != 0x80) return false;
    v = (v << 6) | (t & 0x3F);
  }
  static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  // Refuses values written in more bytes than they need, the surrogate range and anything past the
  // last code point. C0 80, for instance, decodes to 0, below the two-byte minimum of 0x80.
  if (v < kMin[more] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  // The position and the result change only on success; after a failure `i` still points at the
  // lead byte.
  i += size_t(more) + 1;
  *c = v;
  return true;
}

}  // namespace

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const uint8_t b = uint8_t(ch);
    if (b < 0x80)
      out += ch;
    else
      appendUtf8(out, kHigh[b - 0x80]);
  }
  return out;
}

// Empty text counts as valid, since the loop finds nothing to refuse.
bool isUtf8(std::string_view text) {
  size_t i = 0;
  char32_t c;
  while (i < text.size())
    if (!nextChar(text, i, &c)) return false;
  return true;
}

// Stops at the first character it can't convert: `*bad` then describes it and `*cp437` keeps what
// was converted before it. On success `*bad` is left untouched. The input must not view `*cp437`,
// which is cleared first.
bool utf8ToCp437(std::string_view utf8, std::string* cp437, std::string* bad) {
  cp437->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    if (!nextChar(utf8, i, &c)) {
      *bad = "a malformed UTF-8 byte";
      return false;
    }
    if (c < 0x80) {
      *cp437 += char(c);
      continue;
    }
    int found = -1;
    // The position in the table gives the byte: 0x00C9 stands at index 16, so it becomes 0x90.
    for (int k = 0; k < 128 && found < 0; ++k)
      if (kHigh[k] == c) found = k;
    if (found < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
      *bad = name;
      return false;
    }
    *cp437 += char(0x80 + found);
  }
  return true;
}
