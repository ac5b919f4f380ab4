// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist compiler: record layout from nodelist texts, file selection, the
// compile decision at start-up, failures, console and log.
#include "nodelist/compiler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "nodelist/index_file.h"
#include "nodelist/test_support.h"
#include "platform/io_fault.h"
#include "textutil/text.h"

namespace {

const std::string kExampleList = crlf({
    ";A Example nodelist",
    "Zone,2,Europe,Brussels,Zone_Coordinator,32-3-4480880,9600,CM,XA",
    ",1,Node_One,Brussels,Sysop_One,32-3-1,9600,CM",
    "Region,24,Germany,Berlin,Region_Coordinator,49-30-1,9600,CM",
    ",3,Node_Three,Berlin,Sysop_Three,49-30-3,9600",
    "Host,250,Net_250,Hamburg,Net_Coordinator,49-40-1,9600,CM",
    "Hub,100,Hub_100,Hamburg,Hub_Sysop,49-40-100,9600",
    ",101,Node_101,Hamburg,Node_Sysop,49-40-101,9600",
});
const std::string kExampleIndex = zon(2) + net(2) + nod(1) + net(24) + nod(3) + net(250) +
                                  nod(100) + nod(101) + endMarker();

// Compiles in the nodelist directory, as the start-up check does.
void compileIn(NodelistFixture& n) { CompileNodelists(n.services(), n.dir.path()); }

// The index of one nodelist text compiled on its own.
std::string indexOf(NodelistFixture& n, std::string_view text) {
  writeBytes(n.dir / "NODELIST.TST", text);
  n.table({{"NODELIST.TST", 0}});
  compileIn(n);
  return n.index();
}

TEST(Compiler, ExampleNodelistGivesTheExampleIndex) {
  NodelistFixture n;
  n.openTestLog();
  writeBytes(n.dir / "NODELIST.EX", kExampleList);
  n.table({{"NODELIST.EX", 0}});
  compileIn(n);
  EXPECT_EQ(33u, n.index().size());
  EXPECT_EQ(kExampleIndex, n.index());
  EXPECT_EQ(
      "\nNODELIST.EX    Zone: 2      Network: 250\n\n"
      "\nZones: 1 Nets: 2 Nodes: 4\n\n",
      n.out);
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "\x1E --:--:--  compiling NODELIST.EX\r\n"
      "\x1E --:--:--  Zones: 1 Nets: 2 Nodes: 4\r\n",
      n.log());
  // Below 1000 bytes the start-up check refuses it.
  n.out.clear();
  EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
  EXPECT_EQ(19, n.error.code);
  EXPECT_EQ("No or corruptet Velmor.IDX", n.error.reason.view());
  EXPECT_EQ(kExampleIndex, n.index());  // newer than the nodelist: not compiled again
}

struct SelectCase {
  std::vector<const char*> files;  // created in this order
  const char* pattern;
  const char* expect;  // nullptr: error 18
};

TEST(Compiler, FindNodelistFileTakesTheGreatestNumber) {
  const SelectCase cases[] = {
      {{"NODELIST.280", "NODELIST.287", "NODELIST.TXT"}, "NODELIST.???", "NODELIST.287"},
      {{"NODELIST.TXT", "NODELIST.287", "NODELIST.280"}, "NODELIST.???", "NODELIST.287"},
      {{"nodelist.287", "NODELIST.280"},
       "NODELIST.???",
       "nodelist.287"},  // case as on disk
      {{"NODELIST.TXT"}, "NODELIST.???", nullptr},
      {{}, "NODELIST.???", nullptr},
      {{"NODELIST.Z87", "NODELIST.005"}, "NODELIST.???", "NODELIST.005"},
      {{"NODELIST.005", "NODELIST.5"}, "NODELIST.???", "NODELIST.005"},
      {{"FSXNET.036"}, "NODELIST.TXT", "NODELIST.TXT"},  // no pattern: as named
  };
  for (const SelectCase& c : cases) {
    NodelistFixture n;
    for (const char* f : c.files) writeBytes(n.dir / f, "");
    makeDirs(n.dir / "NODELIST.999");  // a directory is never a nodelist
    if (c.expect) {
      EXPECT_EQ(c.expect, FindNodelistFile(n.services(), n.dir.path(), c.pattern))
          << c.files.size();
    } else {
      EXPECT_THROW(FindNodelistFile(n.services(), n.dir.path(), c.pattern), RunStop);
      EXPECT_EQ(18, n.error.code);
      EXPECT_EQ("Can't find any valid Nodelist !", n.error.reason.view());
    }
  }
}

TEST(Compiler, PointnetsAndAkasFollowTheirZoneLine) {
  NodelistFixture n;
  SystemConfig& c = n.config;
  c.mainPointNet = 30000;
  c.pointCount = 4;
  c.points[0].pointNet = 30000, c.points[0].pointNumber = 1;
  c.points[1].pointNet = 31000, c.points[1].pointNumber = 4;
  c.points[2].pointNet = 30000, c.points[2].pointNumber = 7;
  c.points[3].pointNet = 0, c.points[3].pointNumber = 9;
  c.akaCount = 3;
  c.akas[0].zone = 2, c.akas[0].pointNet = 31000;
  c.akas[1].zone = 3, c.akas[1].pointNet = 0;  // written even with no pointnet
  c.akas[2].zone = 5, c.akas[2].pointNet = 32000;
  std::string idx = indexOf(
      n, crlf({"Zone,2,Z2,x", ",1,a,x", "Zone,3,Z3,x", "Host,300,h,x", ",5,b,x"}));
  EXPECT_EQ(zon(2) + net(30000) + nod(1) + nod(7) + net(31000) + nod(4) + net(2) +
                nod(1) + zon(3) + net(0) + nod(9) + net(3) + net(300) + nod(5) +
                endMarker(),
            idx);
  EXPECT_NE(std::string::npos, n.out.find("\nZones: 2 Nets: 1 Nodes: 2\n"));
}

TEST(Compiler, PrivateHeldDownAndOddKeywords) {
  const std::string list = crlf({"Zone,2,z,x", "Pvt,5,p,x", "Hold,6,h,x", "Down,7,d,x",
                                 "zone,3,lower,x", "Hub,8,u,x", "Holdout,9,x",
                                 "PvtX,10,x", "Boss,2:2/3", "", " ,11,x", "Pvt,12,x"});
  struct {
    bool pvt, hold;
    std::string nodes;
  } cases[] = {
      {false, false, nod(8)},
      {true, false, nod(5) + nod(8) + nod(12)},
      {false, true, nod(6) + nod(8)},
      {true, true, nod(5) + nod(6) + nod(8) + nod(12)},
  };
  for (const auto& c : cases) {
    NodelistFixture n;
    n.config.compilePrivateNodes = c.pvt;
    n.config.compileHeldNodes = c.hold;
    EXPECT_EQ(zon(2) + net(2) + c.nodes + endMarker(), indexOf(n, list))
        << c.pvt << c.hold;
  }
}

TEST(Compiler, FilesWithoutZoneLineAndNodesBeforeAnyNet) {
  NodelistFixture n;
  writeBytes(n.dir / "A.NL", crlf({",4,before,x", "Zone,1,z,x", "Host,10,h,x", ",1,x"}));
  writeBytes(n.dir / "B.NL", crlf({",9,x", "Region,20,r,x", ",2,x", "Host,21,h,x"}));
  writeBytes(n.dir / "C.NL", crlf({"Host,30,h,x", ",3,x"}));
  n.table({{"A.NL", 0}, {"B.NL", 2}, {"C.NL", 0}});
  compileIn(n);
  EXPECT_EQ(nod(4) + zon(1) + net(1) + net(10) + nod(1) +                // A
                nod(9) + zon(2) + net(2) + net(20) + nod(2) + net(21) +  // B, default 2
                zon(2) + net(2) + net(30) + nod(3) +                     // C, own zone
                endMarker(),
            n.index());
  // Implicit zones are not counted; the counters run over all files.
  EXPECT_NE(std::string::npos, n.out.find("\nZones: 1 Nets: 4 Nodes: 5\n"));
  EXPECT_NE(std::string::npos, n.out.find("\nB.NL" + std::string(11, ' ') + "Zone:" +
                                          std::string(8, ' ') + "Network: 21\n"));
}

TEST(Compiler, BadInputIsReadByTheLineRules) {
  const struct {
    const char* what;
    std::string text;
    std::string records;  // between the zone 1 block and the end marker
  } cases[] = {
      {"a number beyond 255 characters is cut off",
       "Zone,1,z,x\r\n," + std::string(260, ' ') + "9,x\r\n," + std::string(10, ' ') +
           "9,x",
       nod(0) + nod(9)},
      {"no further comma gives 0", "Zone,1,z,x\n,12\nHost\nHost,13\n,14,",
       nod(0) + net(0) + nod(14)},
      {"numbers beyond 16 bits", "Zone,1,z,x\n,70000,x\n,-1,x\n,abc,x\n,$1F,x\n, 8,x",
       nod(4464) + nod(65535) + nod(0) + nod(31) + nod(8)},
      {"a ^Z ends the text", "Zone,1,z,x\r\n,5,x\r\n\x1A,6,x\r\n", nod(5)},
      {"LF and CR line ends", "Zone,1,z,x\n,5,x\r,6,x\n\n,7,x", nod(5) + nod(6) + nod(7)},
      {"a last line without line end", "Zone,1,z,x\r\n,5,x", nod(5)},
      {"numbers of every length, and what ends them",
       "Zone,1,z,x\n,1234567,x\n,12345678,x\n,999999999,x\n,2147483647,x\n"
       ",2147483648,x\n,0000012,x\n,1:,xxxxxx\n,1/,xxxxxx\n,5\xFF,xxxxxx\n,65535,\n,7,\n"
       ",0,xxxxxx",
       nod(54919) + nod(24910) + nod(51711) + nod(65535) + nod(0) + nod(12) + nod(0) +
           nod(0) + nod(0) + nod(65535) + nod(7) + nod(0)},
  };
  for (const auto& c : cases) {
    NodelistFixture n;
    EXPECT_EQ(zon(1) + net(1) + c.records + endMarker(), indexOf(n, c.text)) << c.what;
  }
  // Texts that end at awkward places; those without a zone write no index at all.
  const struct {
    std::string text, index;
  } ends[] = {
      {"", ""},
      {"\x1A,5,x\r\n", ""},
      {"\r", ""},
      {"Zone,", zon(0) + net(0) + endMarker()},
      {"Zone,4,", zon(4) + net(4) + endMarker()},
      {",7,\x1A", ""},
      {"Hub,", ""},  // a node line without its number
  };
  for (const auto& e : ends) {
    NodelistFixture n;
    EXPECT_EQ(e.index, indexOf(n, e.text)) << e.text;
  }
}

// A file is read in blocks of 64 KB: a line end, a ^Z, a number or a line cut at 255
// bytes falling on a block's edge gives the same index as the text read whole.
TEST(Compiler, BlockEdgesDoNotChangeTheIndex) {
  const std::string tail =
      ",12345,x\r\n," + std::string(300, ' ') + "9,x\r\n,77,x\r,78\n\x1A,79\r\n";
  for (size_t pad = 65536 - tail.size() - 4; pad <= 65536 + 1; ++pad) {
    std::string text = "Zone,1,z,x\r\n;" + std::string(pad - 13, 'x') + "\r\n" + tail;
    NodelistFixture whole;
    NodelistCompilation comp;
    CompileNodelistFile(whole.config, whole.console, comp, text, 1, "NODELIST.TST");
    putEndMarker(comp.index);
    NodelistFixture n;
    ASSERT_EQ(std::string(comp.index.begin(), comp.index.end()), indexOf(n, text)) << pad;
  }
}

TEST(Compiler, BinaryGarbageEndsWithTheEndMarker) {
  std::mt19937 rng(1991);
  for (int round = 0; round < 20; ++round) {
    std::string junk;
    for (int i = 0; i < 4000; ++i) {
      int r = int(rng() % 20);
      junk += r == 0   ? "Zone,"
              : r == 1 ? "Host,"
              : r == 2 ? "\r\n,"
                       : std::string(1, char(rng()));
    }
    NodelistFixture n;
    std::string idx = indexOf(n, junk);
    if (idx.empty()) continue;  // no zone line came out of it: nothing written
    ASSERT_GE(idx.size(), 5u);
    EXPECT_EQ(endMarker(), idx.substr(idx.size() - 5));
  }
}

// The line rules put as plainly as they can be, to hold the compiler to: the text up
// to the first ^Z; every CR and every LF ends a line; a line counts with its first 255
// bytes; the keyword picks the record; a number runs from the keyword's comma to the
// next comma. No pointnet or AKA is configured. Empty when no zone came out of it.
std::string plainIndex(std::string_view text, bool pvt, bool hold, uint16_t zoneDefault) {
  text = text.substr(0, text.find('\x1A'));
  std::string idx;
  bool zoneSeen = false;
  auto number = [](std::string_view s) {
    uint16_t value = 0;
    size_t comma = s.find(',');
    if (comma != std::string_view::npos) readNumber(s.substr(0, comma), &value);
    return value;
  };
  auto nodeLine = [&](std::string_view s) {
    if (!s.empty() && s[0] == ',') idx += nod(number(s.substr(1)));
  };
  auto netLine = [&](std::string_view s) {
    if (!zoneSeen) idx += zon(zoneDefault) + net(zoneDefault);
    zoneSeen = true;
    idx += net(number(s));
  };
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::string_view l = text.substr(start, std::min<size_t>(end - start, 255));
    start = end + 1;
    if (l.empty() || l[0] == ';') continue;
    if ((pvt && l.starts_with("Pvt")) || l.starts_with("Hub,")) {  // both 3 letters
      nodeLine(l.substr(3));
    } else if (hold && l.starts_with("Hold")) {
      nodeLine(l.substr(4));
    } else if (l.starts_with("Zone,")) {
      uint16_t zone = number(l.substr(5));
      idx += zon(zone) + net(zone);
      zoneSeen = true;
    } else if (l.starts_with("Region,")) {
      netLine(l.substr(7));
    } else if (l.starts_with("Host,")) {
      netLine(l.substr(5));
    } else {
      nodeLine(l);
    }
  }
  return zoneSeen ? idx + endMarker() : std::string();
}

// A random list of some 140 kB: well formed lines of every keyword with numbers of
// every length, and odd pieces between them.
std::string randomList(std::mt19937& rng) {
  const char* const keywords[] = {"",     "",     "",       "",     "Hub", "Pvt", "Hold",
                                  "Down", "Host", "Region", "Zone", ";S",  "Pvt", "Hold"};
  const char* const pieces[] = {"Zone,", "Region,", "Host,", "Hub,", "Pvt,", "Hold,",
                                "Pvt",   ",",       ",",     ";",    " ",    "-",
                                "+",     "$",       "$1F",   "\r\n", "\r",   "\n",
                                "\n\r",  "12",      "65536", "x",    ":",    "/"};
  auto digits = [&] {
    std::string d(1 + rng() % 10, '0');
    for (char& ch : d) ch = char('0' + rng() % 10);
    return d;
  };
  const char* const ends[] = {"\r\n", "\r\n", "\n", "\r"};
  std::string text;
  while (text.size() < 140000) {
    if (rng() % 2) {
      text += keywords[rng() % std::size(keywords)];
      text += ',' + digits() + (rng() % 4 ? "," : "") +
              std::string(rng() % 4 ? rng() % 70 : rng() % 400, 'x') +
              ends[rng() % std::size(ends)];
    } else if (rng() % 8 == 0) {
      text += rng() % 2 ? digits() : std::string(1, char(rng()));
    } else {
      text += pieces[rng() % std::size(pieces)];
    }
  }
  return text;
}

// Random lists of some 140 kB (two block edges), half of them well formed lines of
// every keyword with numbers of every length, half odd pieces: blanks, signs, "$hex",
// lone CR and LF, long lines, any byte. Read in blocks and read whole, with and without
// private and held nodes, they give the index of the plain rules.
TEST(Compiler, RandomListsFollowThePlainLineRules) {
  std::mt19937 rng(2448);
  for (int round = 0; round < 12; ++round) {
    std::string text = randomList(rng);
    std::replace(text.begin(), text.end(), '\x1A', 'y');
    if (round % 3 == 2) text[rng() % text.size()] = '\x1A';
    const bool pvt = round % 2, hold = round % 4 < 2;
    const std::string want = plainIndex(text, pvt, hold, 2);
    NodelistFixture n;
    n.config.compilePrivateNodes = pvt;
    n.config.compileHeldNodes = hold;
    ASSERT_EQ(want, indexOf(n, text)) << "round " << round;
    NodelistCompilation comp;
    CompileNodelistFile(n.config, n.console, comp, text, 2, "NODELIST.TST");
    ASSERT_EQ(!want.empty(), comp.zoneFound) << round;
    putEndMarker(comp.index);
    if (comp.zoneFound) {
      ASSERT_EQ(want, std::string(comp.index.begin(), comp.index.end())) << round;
    }
  }
}

// A nodelist of `nodes` plain node lines under one Zone line: 5 + 5 + 2 * nodes + 5
// bytes of index.
std::string bigList(int nodes) {
  std::string s = "Zone,1,z,x\r\n";
  for (int i = 1; i <= nodes; ++i) {
    s += ',';
    s += std::to_string(i);
    s += ",x\r\n";
  }
  return s;
}

struct DecisionCase {
  const char* what;
  bool oldIndex;          // an old 1200-byte index is there
  int listAge, indexAge;  // seconds before now
  std::vector<std::string> args;
  int compilations;  // "compiling" lines in the log
};

TEST(Compiler, CheckIndexCompilesWhenNeededOrAsked) {
  const DecisionCase cases[] = {
      {"index missing", false, 100, 0, {}, 1},
      {"nodelist newer", true, 100, 200, {}, 1},
      {"index newer", true, 200, 100, {}, 0},
      {"index newer, COMPILE", true, 200, 100, {"compile"}, 1},
      {"each COMPILE word", true, 200, 100, {"COMPILE", "-Q", "Compile"}, 2},
      {"nodelist newer and COMPILE", true, 100, 200, {"COMPILE"}, 2},
  };
  for (const DecisionCase& c : cases) {
    NodelistFixture n;
    n.openTestLog();
    n.args = c.args;
    writeBytes(n.dir / "NODELIST.123", bigList(600));
    ageFile(n.dir / "NODELIST.123", c.listAge);
    const std::string old = zon(7) + std::string(1190, '\x07') + endMarker();
    if (c.oldIndex) {
      writeBytes(n.dir / "VELMOR.IDX", old);
      ageFile(n.dir / "VELMOR.IDX", c.indexAge);
    }
    n.table({{"NODELIST.???", 0}});
    CheckIndex(n.services(), n.args);
    EXPECT_EQ(n.startDir, currentDir()) << c.what;  // worked on by its path
    std::string log = n.log();
    int lines = 0;
    for (size_t at = 0;
         (at = log.find("compiling NODELIST.123\r\n", at)) != std::string::npos; ++at)
      ++lines;
    EXPECT_EQ(c.compilations, lines) << c.what;
    EXPECT_EQ(c.compilations ? 1215u : old.size(), n.index().size()) << c.what;
  }
}

TEST(Compiler, ValidityNeedsAThousandBytes) {
  for (size_t size : {999u, 1000u}) {
    NodelistFixture n;
    writeBytes(n.dir / "VELMOR.IDX", std::string(size - 5, '\0') + endMarker());
    if (size < 1000) {
      EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
      EXPECT_EQ(19, n.error.code);
    } else {
      CheckIndex(n.services(), n.args);
      EXPECT_EQ(0, n.error.code);
    }
  }
  // An empty table gives no zone: no index is written, and there is none to use.
  NodelistFixture n;
  n.args = {"COMPILE"};
  EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
  EXPECT_FALSE(exists(n.dir / "VELMOR.IDX"));
  EXPECT_EQ("No or corruptet Velmor.IDX", n.error.reason.view());
}

TEST(Compiler, NodelistDirectoryThatCannotBeEntered) {
  NodelistFixture n;
  n.config.nodelistDir = n.dir / "missing";
  EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
  EXPECT_EQ(19, n.error.code);
  EXPECT_EQ("", n.error.reason.view());
  EXPECT_EQ("Can't change to " + n.dir / "missing" + "! Run RURUDEZ !\n", n.out);
  EXPECT_EQ(7, n.console.colour());  // back to the normal colour
}

// The reason of the stop is the one entering the directory gives.
TEST(Compiler, WhyTheNodelistDirectoryCannotBeEntered) {
  const struct {
    const char* what;
    const char* dir;  // in the temporary directory
    const char* reason;
    bool asRoot;  // root enters it all the same
  } cases[] = {
      {"a file", "VELMOR.IDX", "Not a directory", true},
      {"below a file", "VELMOR.IDX/nl", "Not a directory", true},
      {"a symlink that names nothing", "dangling", "No such file or directory", true},
      {"no search permission", "closed", "Permission denied", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.asRoot && geteuid() == 0) continue;
    NodelistFixture n;
    n.openTestLog();
    writeBytes(n.dir / "VELMOR.IDX", std::string(1000, 'x'));
    ASSERT_EQ(0, symlink("nowhere", (n.dir / "dangling").c_str()));
    makeDirs(n.dir / "closed");
    ASSERT_EQ(0, chmod((n.dir / "closed").c_str(), 0600));
    n.config.nodelistDir = n.dir / c.dir;
    EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
    EXPECT_EQ(19, n.error.code);
    EXPECT_EQ("Can't change to " + n.dir / c.dir + "! Run RURUDEZ !\n", n.out);
    EXPECT_EQ(
        "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
        "! --:--:--  error 19: can't enter the nodelist directory " +
            n.dir / c.dir + ": " + c.reason + "\r\n",
        n.log());
    chmod((n.dir / "closed").c_str(), 0700);
  }
}

// A drive's directory, here reached through a symlink, is worked on by its path: the
// current directory stays, and the texts name the directory as the system does once
// it is entered.
TEST(Compiler, ADriveDirectoryIsWorkedOnByItsPath) {
  NodelistFixture n;
  n.openTestLog();
  makeDirs(n.dir / "real");
  ASSERT_EQ(0, symlink("real", (n.dir / "link").c_str()));
  writeBytes(n.dir / "real/NODELIST.123", bigList(600));
  EnvGuard env;
  env.set("VELMOR_DRIVE_N", (n.dir / "link").c_str());
  n.config.nodelistDir = "N:\\";
  n.table({{"NODELIST.???", 0}});
  CheckIndex(n.services(), n.args);
  EXPECT_EQ(n.startDir, currentDir());
  EXPECT_EQ(1215u, readBytes(n.dir / "real/VELMOR.IDX").size());
  n.table({{"NODELIST.???", 0}, {"FSXNET.???", 0}});
  EXPECT_THROW(CheckIndex(n.services(), n.args), RunStop);
  EXPECT_EQ(18, n.error.code);
  EXPECT_EQ(n.startDir, currentDir());
  EXPECT_NE(std::string::npos,
            n.log().find("! --:--:--  error 18: no file in the nodelist directory " +
                         n.dir / "real" +
                         " matches FSXNET.??? with a number for its extension\r\n"))
      << n.log();
}

TEST(Compiler, UnreadableFirstFileKeepsTheOldIndex) {
  NodelistFixture n;
  n.openTestLog();
  writeBytes(n.dir / "VELMOR.IDX", "old");
  n.table({{"NODELIST.MIS", 0}});
  EXPECT_EQ("the nodelist file was not found: looked for " + n.dir / "NODELIST.MIS",
            CompileNodelists(n.services(), n.dir.path()));
  EXPECT_EQ("old", n.index());
  EXPECT_EQ(
      "\nCan't access NODELIST.MIS! Maybe in use by another program\n\n"
      "\nZones: 0 Nets: 0 Nodes: 0\n\n",
      n.out);
  EXPECT_EQ(7, n.console.colour());
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "\x1E --:--:--  Zones: 0 Nets: 0 Nodes: 0\r\n",
      n.log());
}

// A later file that can't be opened stops the whole compilation as the first would:
// an index without that list would bounce the mail to its nodes. Nothing of the files
// read before it counts.
TEST(Compiler, UnreadableLaterFileKeepsTheOldIndex) {
  NodelistFixture n;
  n.openTestLog();
  writeBytes(n.dir / "VELMOR.IDX", "old");
  writeBytes(n.dir / "NODELIST.EX", kExampleList);
  makeDirs(n.dir / "NODELIST.DIR");
  for (const char* second : {"GONE.NL", "NODELIST.DIR"}) {
    SCOPED_TRACE(second);
    n.out.clear();
    n.table({{"NODELIST.EX", 0}, {second, 0}});
    std::string cause = CompileNodelists(n.services(), n.dir.path());
    EXPECT_EQ(std::string(second) == "GONE.NL"
                  ? "the nodelist file was not found: looked for " + n.dir / "GONE.NL"
                  : "can't read the nodelist file " + n.dir / "NODELIST.DIR" +
                        ": Is a directory",
              cause);
    EXPECT_EQ(0, n.error.code);
    EXPECT_EQ("old", n.index());
    EXPECT_NE(std::string::npos, n.out.find(std::string("\nCan't access ") + second +
                                            "! Maybe in use by another program\n"
                                            "\nZones: 0 Nets: 0 Nodes: 0\n\n"))
        << n.out;
  }
  EXPECT_EQ(
      "\r\n----------  Sat 05 Jan 91 [4.24 ]\r\n"
      "\x1E --:--:--  compiling NODELIST.EX\r\n"
      "\x1E --:--:--  Zones: 0 Nets: 0 Nodes: 0\r\n"
      "\x1E --:--:--  compiling NODELIST.EX\r\n"
      "\x1E --:--:--  Zones: 0 Nets: 0 Nodes: 0\r\n",
      n.log());
}

// A failure at any file operation of a compilation leaves the old index or the whole
// new one: a nodelist that fails to open or to read stops it with its cause, a failing
// write of the index is an I/O fault.
TEST(Compiler, AFailureAtAnyOperationLeavesTheOldOrTheWholeNewIndex) {
  NodelistFixture n;
  writeBytes(n.dir / "NODELIST.EX", kExampleList);
  writeBytes(n.dir / "REGION.NL", "Host,300,h,x\r\n,7,x\r\n");
  n.table({{"NODELIST.EX", 0}, {"REGION.NL", 0}});
  failFileOperation(0);
  ASSERT_EQ("", CompileNodelists(n.services(), n.dir.path()));
  const uint64_t count = fileOperationCount();
  const std::string whole = n.index();
  int stops = 0, faults = 0;
  for (uint64_t at = 1; at <= count; ++at) {
    SCOPED_TRACE(at);
    writeBytes(n.dir / "VELMOR.IDX", "old");
    std::string cause;
    failFileOperation(at);
    try {
      cause = CompileNodelists(n.services(), n.dir.path());
    } catch (const IoFault&) {
      ++faults;
    }
    failFileOperation(0);
    if (!cause.empty()) {
      ++stops;
      EXPECT_NE(std::string::npos, cause.find(": Input/output error")) << cause;
      EXPECT_EQ("old", n.index());
    } else {
      EXPECT_TRUE(n.index() == "old" || n.index() == whole);
    }
  }
  EXPECT_LE(5, stops);  // opened three times, read twice
  EXPECT_LT(0, faults);
  EXPECT_EQ(3u, findFiles(n.dir.path(), "*").size());  // the lists and the index alone
}

// A list that gives no zone at all (empty, comments only, or a Ctrl-Z first) leaves
// the good index in place and says so; nodes alone, without a net, give no zone either.
TEST(Compiler, AListWithoutAZoneKeepsTheOldIndex) {
  for (const std::string& list :
       {std::string(), std::string("\x1A"), std::string("\x1AZone,1,z,x\r\n,1,x\r\n"),
        std::string(";A comments only\r\n"), std::string(",1,x\r\n")}) {
    SCOPED_TRACE(testing::PrintToString(list));
    NodelistFixture n;
    n.openTestLog();
    writeBytes(n.dir / "VELMOR.IDX", "the good old index");
    writeBytes(n.dir / "NODELIST.NEW", list);
    n.table({{"NODELIST.NEW", 0}});
    compileIn(n);
    EXPECT_EQ("the good old index", n.index());
    EXPECT_NE(
        std::string::npos,
        n.out.find("\nWARNING: no zone in the nodelists: VELMOR.IDX not replaced\n"))
        << n.out;
    EXPECT_NE(std::string::npos,
              n.log().find("  warning: the nodelists gave no zone (empty, or ended by "
                           "Ctrl-Z): " +
                           n.dir / "VELMOR.IDX" + " was kept\r\n"))
        << n.log();
  }
}

}  // namespace
