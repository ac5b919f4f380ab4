// SPDX-License-Identifier: GPL-2.0-or-later
// The compiled nodelist index VELMOR.IDX, held whole in memory, and the address
// lookups on it: is a zone:net/node listed? The extra listed nodes of the
// configuration count as listed first. Lookups only read the bytes: no allocation, no
// disk.
//
// The file is a plain run of little-endian records: a zone marker "Zon" + zone, a net
// marker "Net" + net, or a bare 2-byte node entry belonging to the net marker before
// it. It ends with the zone marker for 65535.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "context/config.h"
#include "platform/console.h"

constexpr const char* kIndexFileName = "VELMOR.IDX";
// A smaller index file is taken as missing or broken.
constexpr size_t kMinIndexSize = 1000;
constexpr size_t kMarkerSize = 5;
constexpr uint16_t kEndMarkerZone = 0xFFFF;
// An offset into the index that stands for a failed search. The index is held whole
// at any size, so offsets are wider than the file's 16-bit tradition.
constexpr size_t kIndexNotFound = static_cast<size_t>(-1);

// What a lookup takes besides the index: the extra listed nodes, which count as listed
// before the index is searched, and the console that gets a trace line of every
// lookup (DEBUG); no trace when null.
struct LookupSettings {
  std::span<const ExtraNodeEntry> extraNodes;
  Console* trace = nullptr;
};

// The extra listed nodes of the configuration: the first extraNodeCount entries of
// its table.
inline std::span<const ExtraNodeEntry> extraListedNodes(const SystemConfig& config) {
  return {config.extraNodes,
          size_t(std::min<int>(config.extraNodeCount, kMaxExtraNodes))};
}

// The loaded index and the state its searches leave between calls: where the last
// zone and net found end, and the zone of the last successful net search.
class NodelistIndex {
 public:
  // VELMOR.IDX as read; its size is the used length.
  const std::vector<uint8_t>& bytes() const { return buffer_; }
  // Takes `bytes` as the index, its capacity as it is; the ranges of the searches
  // start afresh, FoundZone keeps its value.
  void load(std::vector<uint8_t> bytes) {
    buffer_ = std::move(bytes);
    zoneRangeEnd_ = netRangeEnd_ = 0;
  }
  // Gives the memory of the bytes back; a lookup then finds nothing.
  void release() {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

  // Offset just after the first zone marker for `zone`, or kIndexNotFound. On success
  // zoneRangeEnd is the offset of the next zone marker (the end of the index when a
  // damaged index has none).
  size_t FindZone(uint16_t zone);

  // Offset just after the first net marker for `net` at or after `start`, or
  // kIndexNotFound. netRangeEnd becomes 0, and on success the offset of the next net
  // marker, or the used length when none follows.
  size_t FindNet(uint16_t net, size_t start);

  // Listed when the address is an extra listed node, or the net lies in the first
  // block of the zone and holds the node (node 0: the net exists). The node scan moves
  // byte by byte, so two bytes straddling neighbouring entries match too. Sets
  // FoundZone to `zone` when the net was found.
  bool LookupZoneNetNode(const LookupSettings& with, uint16_t zone, uint16_t net,
                         uint16_t node);

  // As LookupZoneNetNode for the first net of that number in any zone; FoundZone is
  // the zone that net lies in (an extra listed node's own zone), and keeps its earlier
  // value when the net is absent.
  bool LookupNetNode(const LookupSettings& with, uint16_t net, uint16_t node);

  size_t zoneRangeEnd() const { return zoneRangeEnd_; }
  size_t netRangeEnd() const { return netRangeEnd_; }
  uint16_t FoundZone() const { return foundZone_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t zoneRangeEnd_ = 0;  // offset of the zone marker after the last zone found
  size_t netRangeEnd_ = 0;   // offset of the net marker after the last net found
  uint16_t foundZone_ = 0;   // zone of the last successful net search
};
