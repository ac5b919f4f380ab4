// SPDX-License-Identifier: GPL-2.0-or-later
// The CRC-16 of a distribution nodelist.
#include "nodelist/nodelist_crc.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kMaxFirstLine = 255;
constexpr size_t kCrcDigits = 5;

// kTables[k][x]: the CRC of the byte x followed by k zero bytes. Eight bytes are then
// taken at a time, each through its own table, so the steps do not wait on each other.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    uint16_t crc = uint16_t(x << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    t[0][x] = crc;
  }
  for (int k = 1; k < 8; ++k)
    for (int x = 0; x < 256; ++x) {
      uint16_t prev = t[k - 1][x];
      t[k][x] = uint16_t((prev << 8) ^ t[0][prev >> 8]);
    }
  return t;
}

constexpr Tables kTables = makeTables();

uint16_t crcByTables(uint16_t crc, const uint8_t* p, size_t size) {
  const auto& t = kTables;
  for (; size >= 8; size -= 8, p += 8)
    crc = uint16_t(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                   t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  for (; size > 0; --size, ++p) crc = uint16_t((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
  return crc;
}

// True when the text is CR LF lines already: every LF follows a CR, and every CR but
// one as the last byte is followed by an LF.
bool crLfLinesOnly(const char* p, size_t size) {
  uint64_t carry = 0;  // the byte before was a CR
  size_t i = 0;
#if defined(__x86_64__)
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  for (; i + 64 <= size; i += 64) {
    uint64_t cr = 0, lf = 0;
    for (size_t k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))) << (16 * k);
      lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))) << (16 * k);
    }
    if (lf != ((cr << 1) | carry)) return false;
    carry = cr >> 63;
  }
#endif
  for (; i < size; ++i) {
    if (uint64_t(p[i] == '\n') != carry) return false;
    carry = p[i] == '\r';
  }
  return true;
}

#if defined(__x86_64__)

// x^n modulo the polynomial x^16 + x^12 + x^5 + 1.
constexpr int64_t xPower(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  return int64_t(r);
}

// The text is one polynomial, the first byte's high bit its highest power. It is folded
// 16 bytes at a time by carry-less multiplication: a part A followed by 128 bits more
// stands for A * x^128, and each 64-bit half of A is multiplied by its power of x
// modulo the polynomial instead, which leaves the CRC as it was. Four parts 64 bytes
// apart are folded side by side, so that no multiplication waits for the one before.
// The 16 bytes left over, congruent to all that came before them, go through the
// tables with the last few bytes.
__attribute__((target("pclmul,ssse3"))) uint16_t crcByFolding(uint16_t crc,
                                                              const uint8_t* p,
                                                              size_t size) {
  const __m128i reverse =
      _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // The high half times x^(n + 64), the low half times x^n.
  const __m128i by512 = _mm_set_epi64x(xPower(512 + 64), xPower(512));
  const __m128i by128 = _mm_set_epi64x(xPower(128 + 64), xPower(128));
  // A CRC to go on from counts as its two bytes added to the first two of the text.
  uint8_t first[16];
  std::memcpy(first, p, 16);
  first[0] ^= uint8_t(crc >> 8);
  first[1] ^= uint8_t(crc & 0xFF);
  auto load = [&](const uint8_t* at) __attribute__((target("pclmul,ssse3"))) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                            reverse);
  };
  auto fold =
      [](__m128i a, __m128i by, __m128i next) __attribute__((target("pclmul,ssse3"))) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, by, 0x11),
                                       _mm_clmulepi64_si128(a, by, 0x00)),
                         next);
  };
  __m128i a0 = load(first), a1 = load(p + 16), a2 = load(p + 32), a3 = load(p + 48);
  for (p += 64, size -= 64; size >= 64; size -= 64, p += 64) {
    a0 = fold(a0, by512, load(p));
    a1 = fold(a1, by512, load(p + 16));
    a2 = fold(a2, by512, load(p + 32));
    a3 = fold(a3, by512, load(p + 48));
  }
  __m128i a = fold(fold(fold(a0, by128, a1), by128, a2), by128, a3);
  for (; size >= 16; size -= 16, p += 16) a = fold(a, by128, load(p));
  uint8_t left[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(left), _mm_shuffle_epi8(a, reverse));
  return crcByTables(crcByTables(0, left, 16), p, size);
}

bool haveFolding() {
  static const bool have =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return have;
}

#endif

}  // namespace

uint16_t updateCrc16(uint16_t crc, const char* data, size_t size) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (size >= 64 && haveFolding()) return crcByFolding(crc, p, size);
#endif
  return crcByTables(crc, p, size);
}

bool statedNodelistCrc(std::string_view line, uint16_t* crc) {
  if (!line.starts_with(";A")) return false;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  if (line.size() < 2 + 3 + kCrcDigits) return false;
  std::string_view digits = line.substr(line.size() - kCrcDigits);
  if (line.substr(line.size() - kCrcDigits - 3, 3) != " : ") return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  if (value > 0xFFFF) return false;
  *crc = uint16_t(value);
  return true;
}

void NodelistCrcCheck::feed(std::string_view block) {
  if (ended_ || phase_ == Phase::Done) return;
  const char* p = block.data();
  const char* end = p + block.size();
  if (const void* eof = std::memchr(p, '\x1A', block.size())) {
    end = static_cast<const char*>(eof);
    ended_ = true;
  }
  if (phase_ == Phase::FirstLineCr && p < end) {
    if (*p == '\n') ++p;
    firstLineEnded();
  }
  if (phase_ == Phase::FirstLine) {
    p = readFirstLine(p, end);
    if (p == nullptr) return;
  }
  if (phase_ == Phase::Text) text(p, end);
}

const char* NodelistCrcCheck::readFirstLine(const char* p, const char* end) {
  const char* e = p;
  while (e < end && *e != '\r' && *e != '\n') ++e;
  size_t room = kMaxFirstLine - firstLine_.size();
  if (size_t(e - p) > room) firstLineTooLong_ = true;
  firstLine_.append(p, std::min(size_t(e - p), room));
  if (e == end) return nullptr;
  p = e + 1;
  if (*e == '\r') {
    if (p == end && !ended_) {
      phase_ = Phase::FirstLineCr;  // its LF may begin the next block
      return nullptr;
    }
    if (p < end && *p == '\n') ++p;
  }
  firstLineEnded();
  return p;
}

void NodelistCrcCheck::finish() {
  if (phase_ == Phase::FirstLine || phase_ == Phase::FirstLineCr) firstLineEnded();
  if (phase_ == Phase::Text && pendingCr_) crc_ = updateCrc16(crc_, "\n", 1);
  pendingCr_ = false;
  phase_ = Phase::Done;
}

void NodelistCrcCheck::firstLineEnded() {
  stated_ = !firstLineTooLong_ && statedNodelistCrc(firstLine_, &expected_);
  phase_ = stated_ ? Phase::Text : Phase::Done;
}

// The text as CR LF lines: a CR LF goes in as it stands, an LF or a CR alone as CR LF.
void NodelistCrcCheck::text(const char* p, const char* end) {
  if (pendingCr_ && p < end) {
    crc_ = updateCrc16(crc_, "\n", 1);
    pendingCr_ = false;
    if (*p == '\n') ++p;
  }
  if (p == end) return;
  // Nearly every list is CR LF lines already: its bytes go in as one run.
  if (crLfLinesOnly(p, size_t(end - p))) {
    crc_ = updateCrc16(crc_, p, size_t(end - p));
    pendingCr_ = end[-1] == '\r';
    return;
  }
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = lf ? lf : end;
    // A CR before the line's end stands alone, unless it is the CR of a CR LF.
    for (const char* cr; (cr = static_cast<const char*>(
                              std::memchr(p, '\r', size_t(stop - p)))) != nullptr;) {
      if (lf && cr + 1 == lf) break;
      crc_ = updateCrc16(crc_, p, size_t(cr + 1 - p));
      p = cr + 1;
      if (p == end) {
        pendingCr_ = true;  // its LF may begin the next block
        return;
      }
      crc_ = updateCrc16(crc_, "\n", 1);
    }
    if (!lf) {
      crc_ = updateCrc16(crc_, p, size_t(end - p));
      return;
    }
    if (lf > p && lf[-1] == '\r') {
      crc_ = updateCrc16(crc_, p, size_t(lf + 1 - p));
    } else {
      crc_ = updateCrc16(crc_, p, size_t(lf - p));
      crc_ = updateCrc16(crc_, "\r\n", 2);
    }
    p = lf + 1;
  }
}
