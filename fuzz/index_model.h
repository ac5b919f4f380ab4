// SPDX-License-Identifier: GPL-2.0-or-later
// A plain second reading of VELMOR.IDX for the lookup targets: the lookups as their
// contract states them, written with byte-by-byte loops and bounds checks of their
// own, to compare with what nodelist/lookup answers on the same bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class NodelistIndex;

namespace fuzz {

struct ModelAnswer {
  bool found = false;
  bool zoneSet = false;  // the lookup sets FoundZone
  uint16_t zone = 0;     // its value then
};

// Listed in the first block of `zone` (no extra listed nodes configured).
ModelAnswer modelZoneNetNode(std::string_view idx, uint16_t zone, uint16_t net,
                             uint16_t node);
// Listed in the first net of that number in any zone.
ModelAnswer modelNetNode(std::string_view idx, uint16_t net, uint16_t node);

// Zone, net and node numbers worth looking up in `idx`: those of its first markers
// and entries, and a few fixed ones.
struct Probe {
  uint16_t zone, net, node;
};
std::vector<Probe> probesFor(std::string_view idx, size_t max);

// Loads `idx` into `index` as LoadIndex leaves it, looks every probe up with both
// lookups (no extra listed nodes), and fails on any answer, or zone found, that
// differs from the model; a lookup that sets no zone keeps the one before.
void compareLookups(NodelistIndex& index, std::string_view idx,
                    const std::vector<Probe>& probes);

}  // namespace fuzz
