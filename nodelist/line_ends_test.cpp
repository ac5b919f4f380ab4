// SPDX-License-Identifier: GPL-2.0-or-later
// The line end markers: every variant marks exactly the line ends (a CR LF once), at
// every length and start, and reads nothing beyond the bytes it is given.
#include "nodelist/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Variant {
  const char* name;
  line_ends::Marker mark;
};

std::vector<Variant> variants() {
  std::vector<Variant> v = {{"plain", line_ends::markPlain}};
#if defined(VELMOR_LINE_ENDS_X86)
  v.push_back({"sse2", line_ends::markSse2});
  if (line_ends::haveAvx2()) v.push_back({"avx2", line_ends::markAvx2});
#endif
  return v;
}

// The bits by the definition, one byte at a time: every LF, and every CR not
// followed by an LF within its 64 bytes.
std::vector<uint64_t> expected(const char* p, size_t size) {
  std::vector<uint64_t> bits((size + 63) / 64, 0);
  for (size_t i = 0; i < size; ++i) {
    bool lfNext = i + 1 < size && (i + 1) % 64 != 0 && p[i + 1] == '\n';
    if (p[i] == '\n' || (p[i] == '\r' && !lfNext))
      bits[i / 64] |= uint64_t(1) << (i % 64);
  }
  return bits;
}

TEST(LineEnds, EveryVariantMarksExactlyTheLineEnds) {
  std::mt19937 rng(1991);
  // Mostly line ends and their neighbours in value, so every lane sees both answers.
  const char alphabet[] = {'\r', '\n', '\x0B', '\x0C', '\x0E', '\0',
                           ',',  'x',  '\x8D', '\x8A', '\xFF', '\x1A'};
  std::string text(line_ends::kSpan + 64, '\0');
  for (char& ch : text) ch = alphabet[rng() % sizeof alphabet];
  const std::vector<Variant> all = variants();
  for (size_t start : {size_t(0), size_t(1), size_t(31), size_t(63)}) {
    for (size_t size = 0; size <= line_ends::kSpan; size += size < 200 ? 1 : 61) {
      const char* p = text.data() + start;
      std::vector<uint64_t> want = expected(p, size);
      for (const Variant& v : all) {
        uint64_t bits[line_ends::kWords + 1];
        std::fill(std::begin(bits), std::end(bits), ~uint64_t(0));
        v.mark(p, size, bits);
        for (size_t w = 0; w < want.size(); ++w)
          ASSERT_EQ(want[w], bits[w])
              << v.name << " start " << start << " size " << size << " word " << w;
        // Nothing written beyond the words the bytes need.
        ASSERT_EQ(~uint64_t(0), bits[want.size()]) << v.name << " size " << size;
      }
    }
  }
}

// Bytes held in a buffer of their exact size: the last short piece is read from a
// copy, never past the end (under AddressSanitizer a read beyond stops the test).
TEST(LineEnds, TheLastShortPieceIsReadFromItsOwnBytes) {
  for (size_t size : {1u, 5u, 63u, 65u, 127u}) {
    std::vector<char> exact(size, '\n');
    exact[0] = 'x';
    for (const Variant& v : variants()) {
      uint64_t bits[line_ends::kWords];
      v.mark(exact.data(), size, bits);
      EXPECT_EQ(expected(exact.data(), size)[size / 64], bits[size / 64]) << v.name;
    }
  }
}

}  // namespace
