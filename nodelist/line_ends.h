// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the line ends of a nodelist text, a run of bytes at a time: one pass marks
// them in a bit map, so that a line of 60 to 80 bytes costs one look at a word rather
// than a search of its own for each kind of line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMOR_LINE_ENDS_X86 1
#endif

namespace line_ends {

// The bytes one call marks at most: 64 words of bits.
constexpr size_t kSpan = 4096;
constexpr size_t kWords = kSpan / 64;

// Bit i % 64 of bits[i / 64] is set when p[i] is an LF, or a CR that the next byte in
// the same 64 (i / 64 alike) does not follow with an LF; for i below `size` (at most
// kSpan). So a CR LF is one mark, on its LF, except where a word's edge splits it. The
// bits of the last word beyond `size` are clear. Each variant gives the same bits.
using Marker = void (*)(const char* p, size_t size, uint64_t* bits);

// The marks of one word from its CR and LF bits.
inline uint64_t endsOf(uint64_t cr, uint64_t lf) { return lf | (cr & ~(lf >> 1)); }

inline void markPlain(const char* p, size_t size, uint64_t* bits) {
  for (size_t w = 0; w * 64 < size; ++w) {
    uint64_t cr = 0, lf = 0;
    for (size_t i = 0; i < 64 && w * 64 + i < size; ++i) {
      cr |= uint64_t(p[w * 64 + i] == '\r') << i;
      lf |= uint64_t(p[w * 64 + i] == '\n') << i;
    }
    bits[w] = endsOf(cr, lf);
  }
}

#if defined(VELMOR_LINE_ENDS_X86)

inline uint64_t sixtyFourSse2(const char* p) {
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  uint64_t cr = 0, lf = 0;
  for (size_t i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs))) & 0xFFFF)
          << (16 * i);
    lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs))) & 0xFFFF)
          << (16 * i);
  }
  return endsOf(cr, lf);
}

// The last, short piece is read from a zeroed copy, so that no byte beyond `size` is
// touched (a NUL is no line end).
inline void markSse2(const char* p, size_t size, uint64_t* bits) {
  size_t full = size / 64;
  for (size_t w = 0; w < full; ++w) bits[w] = sixtyFourSse2(p + 64 * w);
  if (size_t rest = size % 64) {
    char last[64] = {};
    std::memcpy(last, p + 64 * full, rest);
    bits[full] = sixtyFourSse2(last);
  }
}

__attribute__((target("avx2"))) inline uint64_t sixtyFourAvx2(const char* p) {
  const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto bitsOf = [](__m256i v, __m256i c) __attribute__((target("avx2"))) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c))));
  };
  return endsOf(bitsOf(a, crs) | bitsOf(b, crs) << 32, bitsOf(a, lfs) | bitsOf(b, lfs)
                                                                            << 32);
}

__attribute__((target("avx2"))) inline void markAvx2(const char* p, size_t size,
                                                     uint64_t* bits) {
  size_t full = size / 64;
  for (size_t w = 0; w < full; ++w) bits[w] = sixtyFourAvx2(p + 64 * w);
  if (size_t rest = size % 64) {
    char last[64] = {};
    std::memcpy(last, p + 64 * full, rest);
    bits[full] = sixtyFourAvx2(last);
  }
}

inline bool haveAvx2() { return __builtin_cpu_supports("avx2"); }

#endif

// The fastest variant this processor runs.
inline Marker bestMarker() {
#if defined(VELMOR_LINE_ENDS_X86)
  return haveAvx2() ? markAvx2 : markSse2;
#else
  return markPlain;
#endif
}

}  // namespace line_ends
