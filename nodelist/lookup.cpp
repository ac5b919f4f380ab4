// SPDX-License-Identifier: GPL-2.0-or-later
// Address lookups in the nodelist index: the searches and lookups of NodelistIndex.
#include <string>

#include "nodelist/index_file.h"
#include "nodelist/nodelist_index.h"
#include "platform/console.h"

namespace {

const uint8_t kZoneTag[] = {'Z', 'o', 'n'};
const uint8_t kNetTag[] = {'N', 'e', 't'};

uint16_t numberAt(const std::vector<uint8_t>& b, size_t off) {
  return uint16_t(b[off] | (b[off + 1] << 8));
}

// Whether the two bytes of `node` stand at any byte offset of [from, to) whose pair
// lies wholly inside the index.
bool scanNodes(const std::vector<uint8_t>& b, size_t from, size_t to, uint16_t node) {
  if (to > b.size()) to = b.size();
  const uint8_t lo = uint8_t(node & 0xFF), hi = uint8_t(node >> 8);
  for (size_t q = from; q < to && q + 1 < b.size(); ++q)
    if (b[q] == lo && b[q + 1] == hi) return true;
  return false;
}

// The zone of the last zone marker starting before the net marker at `netMarker`,
// walking the markers from the start of the index.
uint16_t zoneBefore(const std::vector<uint8_t>& b, size_t netMarker) {
  size_t numberOff = 3;
  uint16_t zone = numberAt(b, numberOff);
  for (;;) {
    size_t m = searchIndex(b.data(), b.size(), numberOff + 4, b.size(), kZoneTag, 3);
    if (m == kIndexNotFound || m >= netMarker || m + 5 > b.size()) return zone;
    numberOff = m + 3;
    zone = numberAt(b, numberOff);
  }
}

}  // namespace

size_t NodelistIndex::FindZone(uint16_t zone) {
  const std::vector<uint8_t>& b = buffer_;
  MarkerPattern pat = zonePattern(zone);
  size_t m = searchIndex(b.data(), b.size(), 0, b.size(), pat.bytes, kMarkerSize);
  if (m == kIndexNotFound) return kIndexNotFound;
  size_t p = m + kMarkerSize;
  size_t next = searchIndex(b.data(), b.size(), p, b.size(), kZoneTag, 3);
  zoneRangeEnd_ = next == kIndexNotFound ? b.size() : next;
  return p;
}

size_t NodelistIndex::FindNet(uint16_t net, size_t start) {
  const std::vector<uint8_t>& b = buffer_;
  netRangeEnd_ = 0;
  MarkerPattern pat = netPattern(net);
  size_t m = searchIndex(b.data(), b.size(), start, b.size(), pat.bytes, kMarkerSize);
  if (m == kIndexNotFound) return kIndexNotFound;
  size_t p = m + kMarkerSize;
  size_t next = searchIndex(b.data(), b.size(), p, b.size(), kNetTag, 3);
  netRangeEnd_ = next == kIndexNotFound ? b.size() : next;
  return p;
}

namespace {

// The first extra listed node with this net and node (and zone, when one is given);
// null when none.
const ExtraNodeEntry* findExtraNode(std::span<const ExtraNodeEntry> extra,
                                    const uint16_t* zone, uint16_t net, uint16_t node) {
  for (const ExtraNodeEntry& e : extra)
    if ((!zone || e.zone == *zone) && e.net == net && e.node == node) return &e;
  return nullptr;
}

}  // namespace

bool NodelistIndex::LookupZoneNetNode(const LookupSettings& with, uint16_t zone,
                                      uint16_t net, uint16_t node) {
  bool found = false;
  if (findExtraNode(with.extraNodes, &zone, net, node)) {
    found = true;
    foundZone_ = zone;
  } else {
    size_t zp = FindZone(zone);
    size_t np = zp == kIndexNotFound ? kIndexNotFound : FindNet(net, zp);
    if (np != kIndexNotFound && np <= zoneRangeEnd_) {
      foundZone_ = zone;
      found = node == 0 || scanNodes(buffer_, np, netRangeEnd_, node);
    }
  }
  if (with.trace)
    with.trace->writeLine("searching for " + std::to_string(zone) + ":" +
                          std::to_string(net) + "/" + std::to_string(node) +
                          " found = " + (found ? "TRUE" : "FALSE"));
  return found;
}

bool NodelistIndex::LookupNetNode(const LookupSettings& with, uint16_t net,
                                  uint16_t node) {
  bool found = false;
  if (const ExtraNodeEntry* e = findExtraNode(with.extraNodes, nullptr, net, node)) {
    found = true;
    foundZone_ = e->zone;
  } else {
    size_t np = FindNet(net, 0);
    if (np != kIndexNotFound) {
      foundZone_ = zoneBefore(buffer_, np - kMarkerSize);
      found = node == 0 || scanNodes(buffer_, np, netRangeEnd_, node);
    }
  }
  if (with.trace)
    with.trace->writeLine("searching for: " + std::to_string(net) + "/" +
                          std::to_string(node) +
                          " found = " + (found ? "TRUE" : "FALSE") +
                          " findzone: " + std::to_string(foundZone_));
  return found;
}
