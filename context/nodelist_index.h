// SPDX-License-Identifier: GPL-2.0-or-later
// The compiled nodelist index VELMOR.IDX, held whole in memory for the address
// lookups, and the state the lookups leave behind between calls.
//
// The file is a plain run of little-endian records: a zone marker "Zon" + zone, a net
// marker "Net" + net, or a bare 2-byte node entry belonging to the net marker before
// it. It ends with the zone marker for 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* kIndexFileName = "VELMOR.IDX";
// A smaller index file is taken as missing or broken.
constexpr size_t kMinIndexSize = 1000;
constexpr size_t kMarkerSize = 5;
constexpr uint16_t kEndMarkerZone = 0xFFFF;
// An offset into the index that stands for a failed search. The index is held whole
// at any size, so offsets are wider than the file's 16-bit tradition.
constexpr size_t kIndexNotFound = static_cast<size_t>(-1);

struct NodelistIndex {
  std::vector<uint8_t> buffer;  // VELMOR.IDX as read; its size is the used length
  size_t zoneRangeEnd = 0;      // offset of the zone marker after the last zone found
  size_t netRangeEnd = 0;       // offset of the net marker after the last net found
  uint16_t FoundZone = 0;       // zone of the last successful net search
};
