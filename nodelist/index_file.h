// SPDX-License-Identifier: GPL-2.0-or-later
// VELMOR.IDX as bytes: writing its records, searching it, and loading it into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_index.h"
#include "platform/console.h"

struct SystemConfig;

// Appends a zone marker, a net marker, a node entry or the end marker. Inline: the
// compiler writes one for nearly every line of a nodelist.
inline void putNodeEntry(std::vector<uint8_t>& index, uint16_t node) {
  index.push_back(uint8_t(node & 0xFF));
  index.push_back(uint8_t(node >> 8));
}
inline void putIndexMarker(std::vector<uint8_t>& index, const char (&tag)[4],
                           uint16_t number) {
  const uint8_t bytes[kMarkerSize] = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]),
                                      uint8_t(number & 0xFF), uint8_t(number >> 8)};
  index.insert(index.end(), bytes, bytes + kMarkerSize);
}
inline void putZoneMarker(std::vector<uint8_t>& index, uint16_t zone) {
  putIndexMarker(index, "Zon", zone);
}
inline void putNetMarker(std::vector<uint8_t>& index, uint16_t net) {
  putIndexMarker(index, "Net", net);
}
inline void putEndMarker(std::vector<uint8_t>& index) {
  putZoneMarker(index, kEndMarkerZone);
}

// The five bytes of a zone or net marker for `number`.
struct MarkerPattern {
  uint8_t bytes[kMarkerSize];
};
MarkerPattern zonePattern(uint16_t zone);
MarkerPattern netPattern(uint16_t net);

// Offset of the first occurrence of `pattern` lying wholly inside
// buffer[from, to), or kIndexNotFound. A range reaching past `size` is cut to it.
size_t searchIndex(const uint8_t* buffer, size_t size, size_t from, size_t to,
                   const uint8_t* pattern, size_t patternLen);

// The index file's text path: the configured nodelist directory joined with
// VELMOR.IDX.
std::string indexPathText(const SystemConfig& config);

// Reads VELMOR.IDX whole into `index`. When `verbose`, shows "Indexsize : " and the
// size; then an empty line. Throws IoFault when the file can't be read; `index` then
// keeps what it held.
void LoadIndex(Console& con, const SystemConfig& config, bool verbose,
               NodelistIndex& index);
