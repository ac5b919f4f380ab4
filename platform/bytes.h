// SPDX-License-Identifier: GPL-2.0-or-later
// Little-endian accessors for the binary records (configuration, message header,
// index, reminder file, user base). Records are read at named offsets, never cast.
#pragma once

#include <cstdint>

inline uint8_t getU8(const uint8_t* p, int off) { return p[off]; }
inline uint16_t getU16(const uint8_t* p, int off) {
  return uint16_t(p[off] | (p[off + 1] << 8));
}
inline int16_t getS16(const uint8_t* p, int off) { return int16_t(getU16(p, off)); }
inline uint32_t getU32(const uint8_t* p, int off) {
  return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 |
         uint32_t(p[off + 3]) << 24;
}
inline int32_t getS32(const uint8_t* p, int off) { return int32_t(getU32(p, off)); }

inline void putU8(uint8_t* p, int off, uint8_t v) { p[off] = v; }
inline void putU16(uint8_t* p, int off, uint16_t v) {
  p[off] = uint8_t(v);
  p[off + 1] = uint8_t(v >> 8);
}
inline void putS16(uint8_t* p, int off, int16_t v) { putU16(p, off, uint16_t(v)); }
inline void putU32(uint8_t* p, int off, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = uint8_t(v >> (8 * i));
}
inline void putS32(uint8_t* p, int off, int32_t v) { putU32(p, off, uint32_t(v)); }
