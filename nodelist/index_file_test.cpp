// SPDX-License-Identifier: GPL-2.0-or-later
// VELMOR.IDX records, the byte search over the index and loading the index.
#include "nodelist/index_file.h"

#include <gtest/gtest.h>

#include "nodelist/test_support.h"
#include "platform/io_fault.h"

namespace {

// The iterator pair keeps NUL bytes, so an index can be compared with a string literal in one
// check.
std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(IndexRecords, LittleEndianMarkersAndEntries) {
  std::vector<uint8_t> idx;
  putZoneMarker(idx, 2);
  putNetMarker(idx, 0x0102);
  putNodeEntry(idx, 0xFA);
  putNodeEntry(idx, 65535);
  putEndMarker(idx);
  // The length is given because the literal holds NULs and would otherwise stop at the first one:
  // three markers of 5 bytes and two node entries of 2 make 19.
  EXPECT_EQ(std::string("Zon\x02\x00"
                        "Net\x02\x01"
                        "\xFA\x00"
                        "\xFF\xFF"
                        "Zon\xFF\xFF",
                        19),
            str(idx));
}

struct SearchCase {
  const char* what;
  size_t from, to;
  std::string pattern;
  size_t expect;
};

TEST(IndexSearch, FirstMatchWhollyInsideTheRange) {
  // The tags start at 0 (Zon), 4 (Net), 7 (Zon) and 12 (Net), with a lone "Ne" at 10. A range
  // ending at 9 holds only two bytes of the second Zon; one ending at 10 holds all three.
  const std::string buf = "ZonXNetZonNeNet";  // 15 bytes
  const SearchCase cases[] = {
      {"first of two", 0, 15, "Zon", 0},
      {"from inside the first", 1, 15, "Zon", 7},
      {"a match cut by the range end", 1, 9, "Zon", kIndexNotFound},
      {"a match ending at the range end", 1, 10, "Zon", 7},
      {"a partial tag is no match", 10, 15, "Net", 12},
      {"range past the buffer is cut", 13, 1000, "Net", kIndexNotFound},
      {"start past the end", 40, 50, "N", kIndexNotFound},
      {"empty pattern", 0, 15, "", kIndexNotFound},
      {"pattern longer than the range", 0, 2, "Zon", kIndexNotFound},
  };
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buf.data());
  for (const SearchCase& c : cases)
    EXPECT_EQ(c.expect, searchIndex(b, buf.size(), c.from, c.to,
                                    reinterpret_cast<const uint8_t*>(c.pattern.data()),
                                    c.pattern.size()))
        << c.what;
}

TEST(LoadIndex, ReadsTheWholeFileAndShowsItsSize) {
  NodelistFixture n;
  // The three markers add 15 bytes to the filler, which gives the 70015 shown below.
  std::string bytes = zon(2) + net(2) + std::string(70000, '\x01') + endMarker();
  writeBytes(n.dir / "velmor.idx", bytes);  // found ignoring case
  LoadIndex(n.console, n.config, n.verbose, n.loaded);
  EXPECT_EQ(bytes, str(n.loaded.bytes()));  // held whole, above 56001 bytes too
  EXPECT_EQ("Indexsize : 70015\n\n", n.out);
}

TEST(LoadIndex, QuietRunShowsOnlyTheEmptyLine) {
  NodelistFixture n;
  n.verbose = false;
  writeBytes(n.dir / "VELMOR.IDX", endMarker());
  LoadIndex(n.console, n.config, n.verbose, n.loaded);
  // The closing empty line does not depend on `verbose`; only the size line does.
  EXPECT_EQ("\n", n.out);
  EXPECT_EQ(5u, n.loaded.bytes().size());
}

TEST(LoadIndex, MissingFileIsAnIoFault) {
  NodelistFixture n;
  EXPECT_THROW(LoadIndex(n.console, n.config, n.verbose, n.loaded), IoFault);
  // A directory in its place is no index either; what was loaded stays.
  n.setIndex(endMarker());
  // The read fails before the index is handed any new bytes, so the end marker set above must
  // still be there.
  makeDirs(n.dir / "VELMOR.IDX");
  EXPECT_THROW(LoadIndex(n.console, n.config, n.verbose, n.loaded), IoFault);
  EXPECT_EQ(endMarker(), str(n.loaded.bytes()));
}

}  // namespace
