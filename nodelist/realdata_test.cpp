// SPDX-License-Identifier: GPL-2.0-or-later
// The compiler and the lookups on real nodelists as their networks published them:
// FidoNet's weekly list of day 122 of 2014, fsxNet and two weeks of tqwNet.
#include <gtest/gtest.h>

#include "nodelist/compiler.h"
#include "nodelist/index_file.h"
#include "nodelist/nodelist_index.h"
#include "nodelist/test_support.h"

namespace {

const std::string kRealData = VELMOR_REALDATA_DIR "/nodelist/";

// A nodelist directory holding copies of real files under the names given.
struct RealNodelists : NodelistFixture {
  explicit RealNodelists(
      std::initializer_list<std::pair<const char*, const char*>> files) {
    for (const auto& [source, name] : files)
      writeBytes(dir / name, readBytes(kRealData + source));
  }
  // Compiles as the start-up check does (there is no index yet) and loads the index.
  void compileAndLoad() {
    CheckIndex(services(), args);
    LoadIndex(console, config, verbose, loaded);
  }
};

struct RealCase {
  uint16_t zone, net, node;
  bool listed;
  const char* what;
};

TEST(RealNodelist, FidoNetDay122) {
  if (!fileExists(kRealData + "NODELIST.122")) FAIL() << "missing real nodelists here";
  RealNodelists n({{"NODELIST.122", "NODELIST.122"}});
  n.table({{"NODELIST.???", 0}});
  n.compileAndLoad();
  EXPECT_NE(std::string::npos, n.out.find("\nZones: 4 Nets: 244 Nodes: 2003\n"));
  EXPECT_NE(std::string::npos,
            n.out.find("\nNODELIST.122   Zone: 4      Network: 904\n"));
  EXPECT_EQ(5271u, n.loaded.bytes().size());
  EXPECT_EQ("Indexsize : 5271\n\n", n.out.substr(n.out.size() - 18));
  const RealCase cases[] = {
      {2, 2448, 400, true, "a plain node"},
      {2, 2448, 600, true, "a hub"},
      {2, 2448, 0, true, "a host"},
      {2, 20, 0, true, "a region"},
      {2, 2, 0, true, "the zone's own net"},
      {1, 103, 17, true, "zone 1, listed after the zone 2 block"},
      {2, 103, 17, false, "net 103 lies in zone 1"},
      {2, 248, 2004, false, "a Down node"},
      {2, 201, 148, false, "a Pvt node, not compiled"},
      {2, 203, 2, false, "a Hold node, not compiled"},
      {2, 2457, 0, false, "no such net"},
      {5, 2448, 400, false, "no such zone"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(c.listed, n.loaded.LookupZoneNetNode(n.lookups(), c.zone, c.net, c.node))
        << c.what;
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 103, 705));
  EXPECT_EQ(1, n.loaded.FoundZone());
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 2448, 1021));
  EXPECT_EQ(2, n.loaded.FoundZone());
}

TEST(RealNodelist, PrivateAndHeldNodesWhenSwitchedOn) {
  if (!fileExists(kRealData + "NODELIST.122")) FAIL() << "missing real nodelists here";
  RealNodelists n({{"NODELIST.122", "NODELIST.122"}});
  n.table({{"NODELIST.122", 0}});
  n.config.compilePrivateNodes = 1;
  n.config.compileHeldNodes = 1;
  n.compileAndLoad();
  EXPECT_NE(std::string::npos, n.out.find("\nZones: 4 Nets: 244 Nodes: 2333\n"));
  EXPECT_EQ(5931u, n.loaded.bytes().size());
  EXPECT_TRUE(n.loaded.LookupZoneNetNode(n.lookups(), 2, 201, 148));
  EXPECT_TRUE(n.loaded.LookupZoneNetNode(n.lookups(), 2, 203, 2));
  EXPECT_FALSE(
      n.loaded.LookupZoneNetNode(n.lookups(), 2, 248, 2004));  // Down is never compiled
}

TEST(RealNodelist, ThreeNetworksWithPointnets) {
  if (!fileExists(kRealData + "NODELIST.122")) FAIL() << "missing real nodelists here";
  RealNodelists n({{"NODELIST.122", "NODELIST.122"},
                   {"FSXNET.036", "FSXNET.036"},
                   {"tqwnet.226", "TQWNET.226"},
                   {"tqwnet.233", "TQWNET.233"}});
  n.table({{"NODELIST.???", 0}, {"FSXNET.036", 21}, {"TQWNET.???", 1337}});
  SystemConfig& c = n.config;
  c.mainPointNet = 24480;
  c.pointCount = 2;
  c.points[0].pointNet = 24480, c.points[0].pointNumber = 1;
  c.points[1].pointNet = 21999, c.points[1].pointNumber = 3;
  c.akaCount = 1;
  c.akas[0].zone = 21, c.akas[0].pointNet = 21999;
  n.openTestLog();
  n.compileAndLoad();
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "\x1E --:--:--  compiling NODELIST.122\r\n"
      "\x1E --:--:--  compiling FSXNET.036\r\n"
      "\x1E --:--:--  compiling TQWNET.233\r\n"
      "\x1E --:--:--  Zones: 6 Nets: 254 Nodes: 2404\r\n",
      n.log());
  const RealCase cases[] = {
      {1337, 3, 236, true, "only in week 233"},
      {1337, 1337, 0, true, "region with the zone's number"},
      {21, 4, 111, false, "fsxNet's Down node"},
      {21, 1, 1, false, "fsxNet's Pvt node 1, not compiled"},
      {21, 21, 0, true, "fsxNet's own net and region 21"},
      {2, 24480, 1, true, "own point in the main pointnet"},
      {2, 24480, 3, false, "not an own point"},
      {21, 21999, 3, true, "a point of the AKA's pointnet"},
      {2, 21999, 3, false, "that pointnet is not in zone 2"},
  };
  for (const RealCase& rc : cases)
    EXPECT_EQ(rc.listed,
              n.loaded.LookupZoneNetNode(n.lookups(), rc.zone, rc.net, rc.node))
        << rc.what;
  // Net 21 is first Norway's region in zone 2; net 3 first zone 3's own net.
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 21, 0));
  EXPECT_EQ(2, n.loaded.FoundZone());
  EXPECT_FALSE(n.loaded.LookupNetNode(n.lookups(), 3, 236));
  EXPECT_EQ(3, n.loaded.FoundZone());
}

// A list of the 1990s' size: more than 30,000 nodes give an index far above 56001
// bytes, held whole; its last net is found like any other.
// A list whose line ends were converted (LF alone, as an unpacker's text mode writes
// them, or CR alone) carries the same lines: it still matches the CRC of its first line
// and compiles to the same index.
TEST(RealNodelist, ConvertedLineEndsStillMatchTheCrc) {
  for (const char* name : {"NODELIST.122", "FSXNET.036", "tqwnet.233"}) {
    std::string first;
    for (const char* end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::string(name) + (end[1]           ? " CR LF"
                                        : end[0] == '\n' ? " LF"
                                                         : " CR"));
      std::string text;
      for (char c : readBytes(kRealData + name)) {
        if (c == '\r') continue;  // the real lists end every line with CR LF
        text += c == '\n' ? std::string(end) : std::string(1, c);
      }
      RealNodelists n({});
      writeBytes(n.dir / "LIST.001", text);
      n.table({{"LIST.001", 0}});
      EXPECT_EQ("", CompileNodelists(n.services(), n.dir.path()));
      if (first.empty()) {
        first = n.index();
        ASSERT_LT(100u, first.size());
      } else {
        EXPECT_EQ(first, n.index());
      }
    }
  }
}

TEST(LargeNodelist, HeldWholeAndSearchedToItsEnd) {
  NodelistFixture n;
  std::string list = "Zone,1,z,x\r\n";
  for (int host = 100; host < 400; ++host) {
    list.append("Host,").append(std::to_string(host)).append(",h,x\r\n");
    for (int node = 1; node <= 120; ++node)
      list.append(",").append(std::to_string(node)).append(",n,x\r\n");
  }
  writeBytes(n.dir / "NODELIST.BIG", list);
  n.table({{"NODELIST.BIG", 0}});
  n.args = {"COMPILE"};
  CheckIndex(n.services(), n.args);
  LoadIndex(n.console, n.config, n.verbose, n.loaded);
  EXPECT_EQ(5u + 5 + 300 * (5 + 240) + 5, n.loaded.bytes().size());
  EXPECT_NE(std::string::npos, n.out.find("\nZones: 1 Nets: 300 Nodes: 36000\n"));
  EXPECT_TRUE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 399, 120));
  EXPECT_FALSE(n.loaded.LookupZoneNetNode(n.lookups(), 1, 399, 121));
  EXPECT_TRUE(n.loaded.LookupNetNode(n.lookups(), 250, 7));
  EXPECT_EQ(1, n.loaded.FoundZone());
  EXPECT_FALSE(n.loaded.LookupNetNode(n.lookups(), 400, 0));
}

}  // namespace
