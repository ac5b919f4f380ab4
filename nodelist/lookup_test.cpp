// SPDX-License-Identifier: GPL-2.0-or-later
// Address lookups on hand-made indexes: the example index, first-occurrence rules,
// chance matches of the byte-wise node scan, extra listed nodes, debug lines, and
// damaged indexes of any length and content.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "nodelist/index_file.h"
#include "nodelist/nodelist_index.h"
#include "nodelist/test_support.h"

namespace {

// Zone 2 with its own net (node 1), region 24 (node 3), host 250 (hub 100, node 101).
const std::string kExample = zon(2) + net(2) + nod(1) + net(24) + nod(3) + net(250) +
                             nod(100) + nod(101) + endMarker();

struct LookupCase {
  bool withZone;
  uint16_t zone, net, node;
  bool listed;
  uint16_t foundZone;  // FoundZone after the call (when listed)
};

TEST(Lookup, ExampleIndex) {
  const LookupCase cases[] = {
      {true, 2, 250, 101, true, 2},  {true, 2, 250, 102, false, 0},
      {true, 2, 250, 100, true, 2},  {true, 3, 250, 101, false, 0},
      {false, 0, 24, 3, true, 2},    {true, 2, 250, 0, true, 2},
      {true, 2, 2, 1, true, 2},      {true, 2, 24, 1, false, 0},
      {true, 2, 251, 0, false, 0},   {false, 0, 251, 0, false, 0},
      {false, 0, 250, 101, true, 2}, {false, 0, 2, 0, true, 2},
  };
  for (const LookupCase& c : cases) {
    NodelistFixture n;
    n.setIndex(kExample);
    bool listed = c.withZone
                      ? n.loaded.LookupZoneNetNode(n.lookups(), c.zone, c.net, c.node)
                      : n.loaded.LookupNetNode(n.lookups(), c.net, c.node);
    EXPECT_EQ(c.listed, listed) << c.zone << ":" << c.net << "/" << c.node;
    if (c.listed) {
      EXPECT_EQ(c.foundZone, n.loaded.FoundZone()) << c.net << "/" << c.node;
    }
  }
}

TEST(Lookup, FindZoneAndFindNetRanges) {
  NodelistFixture n;
  n.setIndex(kExample);
  NodelistIndex& idx = n.loaded;
  EXPECT_EQ(5u, idx.FindZone(2));
  EXPECT_EQ(28u, idx.zoneRangeEnd());  // the end marker
  EXPECT_EQ(kIndexNotFound, idx.FindZone(3));
  EXPECT_EQ(17u, idx.FindNet(24, 0));
  EXPECT_EQ(19u, idx.netRangeEnd());
  EXPECT_EQ(24u, idx.FindNet(250, 5));
  EXPECT_EQ(33u, idx.netRangeEnd());  // no net follows: the used length
  EXPECT_EQ(kIndexNotFound, idx.FindNet(24, 18));
  EXPECT_EQ(0u, idx.netRangeEnd());
}

TEST(Lookup, NetInTwoZonesAndZoneInTwoBlocks) {
  // Net 100 first in zone 1 (node 5), again in zone 2 (node 6); zone 2 appears twice,
  // and net 300 only in its second block.
  NodelistFixture n;
  n.setIndex(zon(1) + net(1) + net(100) + nod(5) + zon(2) + net(2) + net(100) + nod(6) +
             zon(3) + net(3) + zon(2) + net(2) + net(300) + nod(9) + endMarker());
  NodelistIndex& r = n.loaded;
  const LookupSettings with = n.lookups();
  EXPECT_TRUE(r.LookupNetNode(with, 100, 5));
  EXPECT_EQ(1, r.FoundZone());
  EXPECT_FALSE(r.LookupNetNode(with, 100, 6));  // judged by the zone 1 block
  EXPECT_TRUE(r.LookupZoneNetNode(with, 2, 100, 6));
  EXPECT_FALSE(r.LookupZoneNetNode(with, 2, 100, 5));
  EXPECT_FALSE(
      r.LookupZoneNetNode(with, 2, 300, 9));  // only the first zone 2 block counts
  EXPECT_FALSE(r.LookupZoneNetNode(with, 2, 300, 0));
  EXPECT_TRUE(r.LookupNetNode(with, 300, 9));
  EXPECT_EQ(2, r.FoundZone());  // the later zone 2 block
  EXPECT_TRUE(r.LookupNetNode(with, 3, 0));
  EXPECT_EQ(3, r.FoundZone());
}

TEST(Lookup, ByteWiseNodeScanMatchesAcrossEntries) {
  NodelistFixture n;
  // Entries 0x0201 and 0x0403: the bytes 02 03 straddle them, so node 0x0302 (770)
  // counts as listed; so do the marker bytes after the last entry ("Zo" = 0x6F5A).
  n.setIndex(zon(1) + net(1) + net(7) + nod(0x0201) + nod(0x0403) + endMarker());
  EXPECT_TRUE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 7, 0x0302));
  EXPECT_TRUE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 7, 0x6F5A));
  EXPECT_FALSE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 7, 0x0102));
  // The scan stops before the next net marker.
  n.setIndex(zon(1) + net(1) + net(7) + nod(0x0201) + net(0x0403) + endMarker());
  EXPECT_FALSE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 7, 0x0302));
}

TEST(Lookup, ExtraListedNodesComeFirst) {
  NodelistFixture n;
  n.setIndex(kExample);
  SystemConfig& c = n.config;
  c.extraNodeCount = 2;
  c.extraNodes[0] = {5, 250, 7};
  c.extraNodes[1] = {7, 250, 7};
  EXPECT_TRUE(
      n.loaded.LookupZoneNetNode(n.lookups(), 7, 250, 7));  // zone 7 is not in the index
  EXPECT_EQ(7, n.loaded.FoundZone());
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 250, 7));
  EXPECT_EQ(5, n.loaded.FoundZone());  // the first entry's zone
  EXPECT_FALSE(n.loaded.LookupZoneNetNode(n.lookups(), 6, 250, 7));
  c.extraNodeCount = 0;
  EXPECT_FALSE(n.loaded.LookupNetNode(n.lookups(), 250, 7));
}

TEST(Lookup, DebugLines) {
  NodelistFixture n;
  n.setIndex(kExample);
  n.debug = true;
  n.loaded.LookupNetNode(n.lookups(), 250, 102);
  n.loaded.LookupNetNode(n.lookups(), 999,
                         1);  // absent: the zone of the last successful search
  n.loaded.LookupZoneNetNode(n.lookups(), 2, 250, 101);
  n.loaded.LookupZoneNetNode(n.lookups(), 3, 250, 101);
  EXPECT_EQ(
      "searching for: 250/102 found = FALSE findzone: 2\n"
      "searching for: 999/1 found = FALSE findzone: 2\n"
      "searching for 2:250/101 found = TRUE\n"
      "searching for 3:250/101 found = FALSE\n",
      n.out);
  n.out.clear();
  n.debug = false;
  n.loaded.LookupNetNode(n.lookups(), 250, 101);
  EXPECT_EQ("", n.out);
}

TEST(Lookup, NodesBeforeAnyMarkerAndIndexesTooShort) {
  NodelistFixture n;
  // Node entries at the very start, before any zone marker: the zone of a net is then
  // read from offsets 3 and 4 as if a zone marker stood there.
  n.setIndex(nod(1) + std::string("\x07\x09\x00", 3) + net(40) + nod(8) + endMarker());
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 40, 8));
  EXPECT_EQ(9, n.loaded.FoundZone());
  for (const std::string& s :
       {std::string(), std::string("Net"), std::string("Net\x05", 4)}) {
    n.setIndex(s);
    EXPECT_FALSE(n.loaded.LookupNetNode(n.lookups(), 5, 0));
    EXPECT_FALSE(n.loaded.LookupZoneNetNode(n.lookups(), 2, 5, 0));
  }
  n.setIndex(net(5));  // a bare net marker: found, host listed, nothing else
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 5, 0));
  EXPECT_FALSE(n.loaded.LookupNetNode(n.lookups(), 5, 1));
}

// Where a search answer may point: "not found", or just after a whole marker of the
// pattern lying inside the index at or after `from`.
void expectMarkerAnswer(const std::vector<uint8_t>& b, size_t answer, size_t from,
                        const MarkerPattern& pattern, const std::string& what) {
  if (answer == kIndexNotFound) return;
  ASSERT_GE(answer, from + kMarkerSize) << what;
  ASSERT_LE(answer, b.size()) << what;
  EXPECT_TRUE(std::equal(pattern.bytes, pattern.bytes + kMarkerSize,
                         b.begin() + long(answer - kMarkerSize)))
      << what;
}

// The node's two bytes at an offset of [from, to) whose pair lies inside the index.
bool nodeBytesInside(const std::vector<uint8_t>& b, size_t from, size_t to,
                     uint16_t node) {
  for (size_t q = from; q < to && q + 2 <= b.size(); ++q)
    if (b[q] == uint8_t(node & 0xFF) && b[q + 1] == uint8_t(node >> 8)) return true;
  return false;
}

// Damaged indexes: any bytes, any length. Every search answers "not found" or an
// offset inside the index, every range ends inside it, and the lookups answer what
// those offsets say, so a read past the buffer shows in every build (and the
// sanitizer build watches each byte read as well).
TEST(Lookup, RandomIndexesNeverReadOutside) {
  std::mt19937 rng(4711);
  NodelistFixture n;
  const std::string pieces[] = {zon(1), zon(2), net(1), net(2), net(3), nod(1), nod(2),
                                "Zo",   "Ne",   "N",    "Z",    "\x01", "\xFF"};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    int len = int(rng() % 24);
    for (int i = 0; i < len; ++i) s += pieces[rng() % std::size(pieces)];
    // Keep the bytes in an exactly sized heap block so a read past it is caught.
    std::vector<uint8_t> exact(s.begin(), s.end());
    exact.shrink_to_fit();
    NodelistIndex& index = n.loaded;
    index.load(std::move(exact));
    const std::vector<uint8_t>& b = index.bytes();
    ASSERT_EQ(b.size(), b.capacity());
    uint16_t z = uint16_t(rng() % 4), nt = uint16_t(rng() % 4), nd = uint16_t(rng() % 3);
    const std::string what = "round " + std::to_string(round);

    size_t zp = index.FindZone(z);
    expectMarkerAnswer(b, zp, 0, zonePattern(z), what + " zone");
    if (zp != kIndexNotFound) {
      EXPECT_GE(index.zoneRangeEnd(), zp) << what;
      EXPECT_LE(index.zoneRangeEnd(), b.size()) << what;
    }
    size_t np = zp == kIndexNotFound ? kIndexNotFound : index.FindNet(nt, zp);
    expectMarkerAnswer(b, np, zp, netPattern(nt), what + " net in zone");
    bool inZone = np != kIndexNotFound && np <= index.zoneRangeEnd() &&
                  (nd == 0 || nodeBytesInside(b, np, index.netRangeEnd(), nd));
    if (np != kIndexNotFound) {
      EXPECT_LE(index.netRangeEnd(), b.size()) << what;
    }
    EXPECT_EQ(inZone, n.loaded.LookupZoneNetNode(n.lookups(), z, nt, nd)) << what;

    size_t anyNet = index.FindNet(nt, 0);
    expectMarkerAnswer(b, anyNet, 0, netPattern(nt), what + " net");
    if (anyNet != kIndexNotFound) {
      EXPECT_GE(index.netRangeEnd(), anyNet) << what;
      EXPECT_LE(index.netRangeEnd(), b.size()) << what;
    }
    bool listed = anyNet != kIndexNotFound &&
                  (nd == 0 || nodeBytesInside(b, anyNet, index.netRangeEnd(), nd));
    EXPECT_EQ(listed, n.loaded.LookupNetNode(n.lookups(), nt, nd)) << what;
  }
}

}  // namespace
