// SPDX-License-Identifier: GPL-2.0-or-later
// Address lookups in the nodelist index.
#include "nodelist/lookup.h"

#include <string>

#include "context/run.h"
#include "nodelist/index_file.h"

namespace {

// Tags without a number, for finding where the next marker of a kind starts, whichever zone or net
// it names.
const uint8_t kZoneTag[] = {'Z', 'o', 'n'};
const uint8_t kNetTag[] = {'N', 'e', 't'};

// Low byte first, as the index stores its numbers: the bytes 02 01 give 0x0102. The caller must
// make sure that `off + 1` lies inside the index.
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
  // The first number is read without looking at its tag, so the index must begin with a zone
  // marker. The caller has already found a net marker, so these bytes exist.
  size_t numberOff = 3;
  uint16_t zone = numberAt(b, numberOff);
  for (;;) {
    size_t m = searchIndex(b.data(), b.size(), numberOff + 4, b.size(), kZoneTag, 3);
    // A zone tag too close to the end to hold its number is ignored, and the zone read before it
    // stands.
    if (m == kIndexNotFound || m >= netMarker || m + 5 > b.size()) return zone;
    numberOff = m + 3;
    zone = numberAt(b, numberOff);
  }
}

}  // namespace

// Returns the offset just past the zone's marker and leaves the end of its range in
// `zoneRangeEnd`. With Zon 2 at 0, Net 5 at 5, one node at 10, Zon 3 at 12 and Net 7 at 17, zone 2
// gives 5 and a range end of 12. When the zone is missing, `zoneRangeEnd` keeps its old value, so
// check the result before using it.
size_t FindZone(NodelistIndex& index, uint16_t zone) {
  const std::vector<uint8_t>& b = index.buffer;
  MarkerPattern pat = zonePattern(zone);
  size_t m = searchIndex(b.data(), b.size(), 0, b.size(), pat.bytes, kMarkerSize);
  if (m == kIndexNotFound) return kIndexNotFound;
  size_t p = m + kMarkerSize;
  size_t next = searchIndex(b.data(), b.size(), p, b.size(), kZoneTag, 3);
  index.zoneRangeEnd = next == kIndexNotFound ? b.size() : next;
  return p;
}

size_t FindNet(NodelistIndex& index, uint16_t net, size_t start) {
  const std::vector<uint8_t>& b = index.buffer;
  // Cleared first, so that a failed search doesn't leave the range of an earlier net behind.
  index.netRangeEnd = 0;
  MarkerPattern pat = netPattern(net);
  size_t m = searchIndex(b.data(), b.size(), start, b.size(), pat.bytes, kMarkerSize);
  if (m == kIndexNotFound) return kIndexNotFound;
  size_t p = m + kMarkerSize;
  size_t next = searchIndex(b.data(), b.size(), p, b.size(), kNetTag, 3);
  index.netRangeEnd = next == kIndexNotFound ? b.size() : next;
  return p;
}

namespace {

// The first configured extra listed node with this net and node (and zone, when one
// is given); null when none.
const ExtraNodeEntry* findExtraNode(const SystemConfig& c, const uint16_t* zone,
                                    uint16_t net, uint16_t node) {
  for (int i = 0; i < c.extraNodeCount; ++i) {
    const ExtraNodeEntry& e = c.extraNodes[i];
    // A null `zone` lets an entry of any zone match, so the order of the entries decides which
    // zone LookupNetNode reports.
    if ((!zone || e.zone == *zone) && e.net == net && e.node == node) return &e;
  }
  return nullptr;
}

}  // namespace

bool LookupZoneNetNode(Run& run, uint16_t zone, uint16_t net, uint16_t node) {
  NodelistIndex& index = run.index;
  bool found = false;
  if (findExtraNode(run.config, &zone, net, node)) {
    found = true;
    index.FoundZone = zone;
  } else {
    size_t zp = FindZone(index, zone);
    size_t np = zp == kIndexNotFound ? kIndexNotFound : FindNet(index, net, zp);
    // FindNet searches on to the end of the index, so the net it finds may belong to a later zone.
    // In the layout given at FindZone, zone 2 with net 7 yields 22, beyond the range end of 12,
    // and is refused. Equality is allowed because a net without entries at the end of its zone has
    // its marker end exactly there.
    if (np != kIndexNotFound && np <= index.zoneRangeEnd) {
      index.FoundZone = zone;
      // Node 0 needs no entry of its own: it counts as found once its net is. For other nodes
      // `FoundZone` is set even if the scan then fails.
      found = node == 0 || scanNodes(index.buffer, np, index.netRangeEnd, node);
    }
  }
  if (run.state.Debug)
    run.os.console.writeLine("searching for " + std::to_string(zone) + ":" +
                             std::to_string(net) + "/" + std::to_string(node) +
                             " found = " + (found ? "TRUE" : "FALSE"));
  return found;
}

bool LookupNetNode(Run& run, uint16_t net, uint16_t node) {
  NodelistIndex& index = run.index;
  bool found = false;
  if (const ExtraNodeEntry* e = findExtraNode(run.config, nullptr, net, node)) {
    found = true;
    index.FoundZone = e->zone;
  } else {
    // Starting at 0 takes the first marker with this net number, so a net listed under two zones
    // is looked up in the first one only.
    size_t np = FindNet(index, net, 0);
    if (np != kIndexNotFound) {
      // Stepping back over the marker gives its start, which zoneBefore needs as its limit. If the
      // net isn't found, `FoundZone` keeps the value it had before the call, and the debug line
      // shows that.
      index.FoundZone = zoneBefore(index.buffer, np - kMarkerSize);
      found = node == 0 || scanNodes(index.buffer, np, index.netRangeEnd, node);
    }
  }
  if (run.state.Debug)
    run.os.console.writeLine("searching for: " + std::to_string(net) + "/" +
                             std::to_string(node) +
                             " found = " + (found ? "TRUE" : "FALSE") +
                             " findzone: " + std::to_string(index.FoundZone));
  return found;
}
