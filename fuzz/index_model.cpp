// SPDX-License-Identifier: GPL-2.0-or-later
// The second reading of VELMOR.IDX.
#include "fuzz/index_model.h"

#include <set>
#include <string>
#include <utility>

#include "fuzz/harness.h"
#include "nodelist/nodelist_index.h"

namespace fuzz {

namespace {

// Answers node lookups straight from the raw index bytes by searching for tags, and holds
// LookupZoneNetNode and LookupNetNode to those answers. The bytes are read as five-byte markers, a
// three-letter tag and a number with its low byte first, with two-byte node numbers between them.
// probesFor picks numbers to ask for, and compareLookups loads the same bytes into run.index and
// fails at the first difference in the result or in FoundZone.
constexpr size_t kNone = size_t(-1);

uint8_t at(std::string_view b, size_t i) {
  FUZZ_CHECK(i < b.size(), "the model read past the index");
  return uint8_t(b[i]);
}

// Low byte first: the bytes 0x90 0x09 give 2448. Both bytes go through at(), so half a number at
// the end is a failure.
uint16_t word(std::string_view b, size_t i) {
  return uint16_t(at(b, i) | at(b, i + 1) << 8);
}

// The first offset in [from, to) where `pat` lies wholly inside [from, to) and the
// index.
size_t find(std::string_view b, size_t from, size_t to, std::string_view pat) {
  // Clamped first, so that an empty or overrun range returns kNone before substr could throw for a
  // start past the end.
  if (to > b.size()) to = b.size();
  if (from >= to) return kNone;
  size_t hit = b.substr(from, to - from).find(pat);
  return hit == std::string_view::npos ? kNone : from + hit;
}

std::string markerBytes(const char* tag, uint16_t n) {
  std::string m(tag, 3);
  m += char(n & 0xFF);
  m += char(n >> 8);
  return m;
}

// Offset after the marker, and the offset of the next marker with the same tag (the
// end when none follows).
struct Range {
  size_t start = kNone, end = 0;
};

Range markerRange(std::string_view b, const char* tag, uint16_t n, size_t from) {
  Range r;
  size_t m = find(b, from, b.size(), markerBytes(tag, n));
  if (m == kNone) return r;
  r.start = m + 5;
  size_t next = find(b, r.start, b.size(), std::string_view(tag, 3));
  r.end = next == kNone ? b.size() : next;
  return r;
}

bool nodeIn(std::string_view b, size_t from, size_t to, uint16_t node) {
  // Moves by one byte, not by one pair, so 01 02 03 matches both 513 and 770. A pair may begin on
  // the last byte before `to` and take its second byte from beyond it, as long as the index has
  // one.
  for (size_t q = from; q < to && q + 1 < b.size(); ++q)
    if (word(b, q) == node) return true;
  return false;
}

// The zone of the last zone marker before offset `netMarker`; the word at offset 3
// when there is none (the index starts with its first zone marker).
uint16_t zoneBefore(std::string_view b, size_t netMarker) {
  size_t numberOff = 3;
  uint16_t zone = word(b, numberOff);
  for (;;) {
    // The search resumes two bytes after the last marker's end: for a marker at 20 the number is
    // at 23 and the search starts at 27.
    size_t m = find(b, numberOff + 4, b.size(), "Zon");
    if (m == kNone || m >= netMarker || m + 5 > b.size()) return zone;
    numberOff = m + 3;
    zone = word(b, numberOff);
  }
}

}  // namespace

ModelAnswer modelZoneNetNode(std::string_view idx, uint16_t zone, uint16_t net,
                             uint16_t node) {
  ModelAnswer a;
  Range z = markerRange(idx, "Zon", zone, 0);
  if (z.start == kNone) return a;
  Range n = markerRange(idx, "Net", net, z.start);
  // Only the first such net after the zone counts. When it belongs to a later zone the answer
  // stays empty, with zoneSet false, so FoundZone must be left alone.
  if (n.start == kNone || n.start > z.end) return a;
  a.zoneSet = true;
  a.zone = zone;
  // Node 0 asks for the net itself, for which its marker is enough.
  a.found = node == 0 || nodeIn(idx, n.start, n.end, node);
  return a;
}

ModelAnswer modelNetNode(std::string_view idx, uint16_t net, uint16_t node) {
  ModelAnswer a;
  Range n = markerRange(idx, "Net", net, 0);
  if (n.start == kNone) return a;
  a.zoneSet = true;
  a.zone = zoneBefore(idx, n.start - 5);
  a.found = node == 0 || nodeIn(idx, n.start, n.end, node);
  return a;
}

namespace {

// The zones, nets and nodes worth a probe: some of every kind there is anyway (this
// system's, 0, the largest), and the first few that `idx` names.
struct ProbeNumbers {
  std::set<uint16_t> zones{2, 0, 65535}, nets{2448, 0}, nodes{0, 400, 1};
};

ProbeNumbers probeNumbersIn(std::string_view idx) {
  ProbeNumbers p;
  for (size_t i = 0; i + 5 <= idx.size() && (p.zones.size() < 6 || p.nets.size() < 6);
       ++i) {
    std::string_view tag = idx.substr(i, 3);
    if (tag == "Zon" && p.zones.size() < 6) p.zones.insert(word(idx, i + 3));
    if (tag == "Net" && p.nets.size() < 6) {
      p.nets.insert(word(idx, i + 3));
      if (i + 7 <= idx.size() && p.nodes.size() < 5) p.nodes.insert(word(idx, i + 5));
    }
  }
  if (idx.size() >= 2)
    p.nodes.insert(word(idx, idx.size() - 2));  // the index's last pair
  return p;
}

}  // namespace

std::vector<Probe> probesFor(std::string_view idx, size_t max) {
  const ProbeNumbers p = probeNumbersIn(idx);
  std::vector<Probe> out;
  std::vector<uint16_t> nodeList(p.nodes.begin(), p.nodes.end());
  size_t k = 0;
  for (uint16_t z : p.zones)
    for (uint16_t n : p.nets)
      if (out.size() < max) out.push_back({z, n, nodeList[k++ % nodeList.size()]});
  for (uint16_t n : p.nets)
    for (uint16_t node : nodeList)
      if (out.size() < max) out.push_back({2, n, node});
  return out;
}

void compareLookups(NodelistIndex& index, std::string_view idx,
                    const std::vector<Probe>& probes) {
  std::vector<uint8_t> bytes(idx.begin(), idx.end());
  bytes.shrink_to_fit();
  index.load(std::move(bytes));
  const LookupSettings with;
  // A lookup of an extra listed node of a zone no probe names sets FoundZone to it
  // before each lookup, so that one that leaves FoundZone alone shows.
  const ExtraNodeEntry mark{12345, 1, 1};
  const LookupSettings marking{{&mark, 1}};
  for (const Probe& p : probes) {
    std::string where = std::to_string(p.zone) + ":" + std::to_string(p.net) + "/" +
                        std::to_string(p.node) + " in an index of " +
                        std::to_string(idx.size()) + " bytes";
    index.LookupNetNode(marking, mark.net, mark.node);
    bool got = index.LookupZoneNetNode(with, p.zone, p.net, p.node);
    ModelAnswer want = modelZoneNetNode(idx, p.zone, p.net, p.node);
    FUZZ_CHECK(got == want.found, "LookupZoneNetNode " + where);
    FUZZ_CHECK(index.FoundZone() == (want.zoneSet ? want.zone : mark.zone),
               "LookupZoneNetNode's FoundZone for " + where);
    index.LookupNetNode(marking, mark.net, mark.node);
    got = index.LookupNetNode(with, p.net, p.node);
    want = modelNetNode(idx, p.net, p.node);
    FUZZ_CHECK(got == want.found, "LookupNetNode " + where);
    FUZZ_CHECK(index.FoundZone() == (want.zoneSet ? want.zone : mark.zone),
               "LookupNetNode's FoundZone " + std::to_string(index.FoundZone()) +
                   " for " + where);
  }
}

}  // namespace fuzz
