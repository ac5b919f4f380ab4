// SPDX-License-Identifier: GPL-2.0-or-later
// velmor's nodelist index as a sysop meets it: the first run compiles VELMOR.IDX from
// the newest numbered nodelist, later runs load it, COMPILE forces a compilation,
// CHKIDX answers typed addresses, a nodelist that can't be compiled leaves the old
// index in use, and a missing directory, nodelist or index ends the run with its
// error code and VELMOR.ERR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kRealNodelists = VELMOR_REALDATA_DIR "/nodelist/";

std::string zon(uint16_t z) { return std::string("Zon") + char(z & 0xFF) + char(z >> 8); }
std::string net(uint16_t n) { return std::string("Net") + char(n & 0xFF) + char(n >> 8); }
std::string nod(uint16_t n) { return std::string() + char(n & 0xFF) + char(n >> 8); }

// Zone `zone` (2 unless given) with node 1, region 24 with node 3, host 250 with hub 100
// and node 101, and host 300 with nodes 1 to 490, so that the index is big enough to
// count as valid; its first line carries its CRC.
std::string nodelist(int zone = 2) {
  std::string s =
      ";A Test nodelist for Friday, January 4, 1991 -- Day number 004 : \r\n"
      "Zone," +
      std::to_string(zone) +
      ",Europe,Brussels,Zone_Coordinator,32-3-4480880,9600\r\n"
      ",1,Node_One,Brussels,Sysop_One,32-3-1,9600,CM\r\n"
      "Region,24,Germany,Berlin,Region_Coordinator,49-30-1,9600,CM\r\n"
      ",3,Node_Three,Berlin,Sysop_Three,49-30-3,9600\r\n"
      "Down,4,Node_Four,Berlin,Sysop_Four,49-30-4,9600\r\n"
      "Host,250,Net_250,Hamburg,Net_Coordinator,49-40-1,9600,CM\r\n"
      "Hub,100,Hub_100,Hamburg,Hub_Sysop,49-40-100,9600\r\n"
      ",101,Node_101,Hamburg,Node_Sysop,49-40-101,9600\r\n"
      "Host,300,Net_300,Bremen,Net_Coordinator,49-421-1,9600,CM\r\n";
  for (int node = 1; node <= 490; ++node)
    s.append(",")
        .append(std::to_string(node))
        .append(",Node,Bremen,Sysop,-Unpublished-,300\r\n");
  return withNodelistCrc(s + "\x1A");
}

// The five digits of the CRC of a nodelist's text after its first line (ended by CR
// LF), up to a Ctrl-Z.
std::string textCrc(std::string_view list) {
  std::string rest(list.substr(list.find("\r\n") + 2));
  return withNodelistCrc(";A : \r\n" + rest).substr(5, 5);
}

// Its index with the pointnet 30000 of points 1 and 7 after the Zone line.
std::string expectedIndex() {
  std::string s = zon(2) + net(30000) + nod(1) + nod(7) + net(2) + nod(1) + net(24) +
                  nod(3) + net(250) + nod(100) + nod(101) + net(300);
  for (int node = 1; node <= 490; ++node) s += nod(uint16_t(node));
  return s + zon(0xFFFF);
}

struct NodelistSystem : SystemDir {
  std::string nl = dir / "nodelist";
  std::string inNodelistDir(std::string_view name) const {
    return nl + "/" + std::string(name);
  }
  NodelistSystem() : SystemDir("Sysop Name") {
    makeDirs(nl);
    writeBytes(dir / "netmail/VELMOR.TIM", "");
    sys.domain("fidonet").nodelistDir(nl);
    sys.mainPointNet(30000).pointCount(2);  // main pointnet, two points
    sys.point(0, {"Point One", 30000, 1}).point(1, {"Point Seven", 30000, 7});
    table({{"NODELIST.???", 0}});
  }
  void table(std::initializer_list<std::pair<const char*, uint16_t>> entries) {
    int i = 0;
    for (const auto& [name, zone] : entries) {
      sys.nodelist(i, {name, zone});
      ++i;
    }
    sys.nodelistCount(uint16_t(i));
  }
  ProgramResult run(const std::vector<std::string>& args = {},
                    std::string_view input = {},
                    std::map<std::string, std::string> env = {}) {
    return runIn(dir.path(), args, std::move(env), input);
  }
  // The log's lines after its header lines, times masked.
  std::string logEntries() const {
    std::string log = maskLogTimes(readBytes(dir / "VELMOR.LOG"));
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      if (!line.empty() && line.rfind("----------  ", 0) != 0) out += line + "\n";
      at = end + 2;
    }
    return out;
  }
  std::string err() const { return readBytes(dir / "VELMOR.ERR"); }
};

int64_t mtimeNs(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A newer nodelist that is empty or starts with a Ctrl-Z gives no zone: the good index
// stays, the run goes on with it and says why on the console, in the log and on
// standard error (the run once wrote a 5-byte index and every later run stopped).
TEST(NodelistE2E, AnEmptyNewerNodelistKeepsTheGoodIndex) {
  for (const std::string& empty : {std::string(), std::string("\x1A") + nodelist()}) {
    NodelistSystem s;
    writeBytes(s.inNodelistDir("NODELIST.004"), nodelist());
    ageFile(s.inNodelistDir("NODELIST.004"), 3600);
    ASSERT_EQ(0, s.run().exitCode);
    ageFile(s.inNodelistDir("VELMOR.IDX"), 1800);
    writeBytes(s.inNodelistDir("NODELIST.011"), empty);
    for (int run = 0; run < 2; ++run) {
      ProgramResult r = s.run();
      EXPECT_EQ(0, r.exitCode) << r.out << r.err;
      EXPECT_EQ(expectedIndex(), readBytes(s.inNodelistDir("VELMOR.IDX")));
      EXPECT_NE(
          std::string::npos,
          r.out.find("WARNING: no zone in the nodelists: VELMOR.IDX not replaced\n"))
          << r.out;
      EXPECT_EQ(
          "velmor: warning: the nodelists gave no zone (empty, or ended by Ctrl-Z): " +
              s.inNodelistDir("VELMOR.IDX") + " was kept\n",
          r.err);
      EXPECT_NE(std::string::npos,
                s.logEntries().find("warning: the nodelists gave no zone"));
    }
  }
}

TEST(NodelistE2E, FirstRunCompilesLaterRunsLoad) {
  NodelistSystem s;
  writeBytes(s.inNodelistDir("NODELIST.004"), nodelist());
  writeBytes(s.inNodelistDir("NODELIST.TXT"), "Zone,9,not,read\r\n");
  ageFile(s.inNodelistDir("NODELIST.004"), 3600);
  ProgramResult r = s.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(expectedIndex(), readBytes(s.inNodelistDir("VELMOR.IDX")));
  const std::string shown =
      "working as : 2:2448/400.0@fidonet - [.Net=30000]\n\n"
      "\n"
      "NODELIST.004   Zone: 2      Network: 300\n"
      "\n"
      "\nZones: 1 Nets: 3 Nodes: 494\n\n"
      "Indexsize : 1027\n\n";
  EXPECT_NE(std::string::npos, r.out.find(shown)) << r.out;
  EXPECT_EQ(
      "\x1E --:--:--  compiling NODELIST.004\n"
      "\x1E --:--:--  Zones: 1 Nets: 3 Nodes: 494\n",
      s.logEntries());
  EXPECT_FALSE(exists(s.dir / "VELMOR.ERR"));

  // Nothing newer: the index is loaded as it stands, nothing is logged.
  const std::string firstLog = s.logEntries();
  int64_t written = mtimeNs(s.inNodelistDir("VELMOR.IDX"));
  r = s.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("Zones:"));
  EXPECT_NE(std::string::npos, r.out.find("\nIndexsize : 1027\n\n"));
  EXPECT_EQ(written, mtimeNs(s.inNodelistDir("VELMOR.IDX")));
  EXPECT_EQ(firstLog, s.logEntries());

  // COMPILE compiles again although nothing changed.
  r = s.run({"compile"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nZones: 1 Nets: 3 Nodes: 494\n"));
  EXPECT_EQ(expectedIndex(), readBytes(s.inNodelistDir("VELMOR.IDX")));

  // A newer week with a greater number is taken.
  ageFile(s.inNodelistDir("VELMOR.IDX"), 60);
  writeBytes(s.inNodelistDir("NODELIST.011"), nodelist(3));
  r = s.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("\nNODELIST.011   Zone: 3      Network: 300\n"));
  EXPECT_EQ(zon(3) + net(3), readBytes(s.inNodelistDir("VELMOR.IDX")).substr(0, 10));
  std::string log = s.logEntries();
  const std::string tail =
      "\x1E --:--:--  compiling NODELIST.011\n"
      "\x1E --:--:--  Zones: 1 Nets: 3 Nodes: 494\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(tail, log.substr(log.size() - tail.size()));
}

TEST(NodelistE2E, ChkidxAnswersTypedAddresses) {
  NodelistSystem s;
  writeBytes(s.inNodelistDir("NODELIST.004"), nodelist());
  ProgramResult r =
      s.run({"CHKIDX"}, "2:250/101\n3:250/101\n250/100\n30000/7\n24/4\n0:\n");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  const std::string found = " found  \n\n",
                    missing = "   ** not found **               \n\n";
  const std::string dialogue =
      "Enter 0: to exit !\n"
      "Address : 2:250/101" +
      found + "Address : 3:250/101" + missing + "Address : 2:250/100" + found +
      "Address : 2:30000/7" + found + "Address : 2:24/4" + missing + "Address : ";
  EXPECT_EQ(dialogue, r.out.substr(r.out.size() - dialogue.size())) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Indexsize"));  // CHKIDX is quiet
  EXPECT_EQ(expectedIndex(), readBytes(s.inNodelistDir("VELMOR.IDX")));  // compiled first
  EXPECT_FALSE(exists(s.dir / "VELMOR.ERR"));
  // End of input ends the dialogue like "0:".
  r = s.run({"CHKIDX"}, "2:300/490\n");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos,
            r.out.find("Address : 2:300/490" + found + "Address : \n"));
}

TEST(NodelistE2E, RealFidoNetListThroughADrive) {
  if (!exists(kRealNodelists + "NODELIST.122")) FAIL() << "missing real nodelists here";
  NodelistSystem s;
  makeDirs(s.dir / "drive_f/FIDO/NODELIST");
  writeBytes(s.dir / "drive_f/FIDO/NODELIST/NODELIST.122",
             readBytes(kRealNodelists + "NODELIST.122"));
  s.sys.nodelistDir("F:\\FIDO\\NODELIST").mainPointNet(0).pointCount(0);
  ProgramResult r = s.run({"CHKIDX"}, "2:2448/400\n2:248/2004\n103/705\n2448/9999\n0:\n",
                          {{"VELMOR_DRIVE_F", s.dir / "drive_f"}});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nZones: 4 Nets: 244 Nodes: 2003\n"));
  EXPECT_NE(std::string::npos,
            r.out.find("Address : 2:2448/400 found  \n\n"
                       "Address : 2:248/2004   ** not found **               \n\n"
                       "Address : 1:103/705 found  \n\n"
                       "Address : 2:2448/9999   ** not found **               \n\n"))
      << r.out;
  EXPECT_EQ(5271u, readBytes(s.dir / "drive_f/FIDO/NODELIST/VELMOR.IDX").size());
}

// The nodelist directory is worked on by its path, never entered, so a relative system
// directory names one place for the whole run, below the start directory: VELMOR.LNG
// is read there as the log is written there (it was once looked for below the
// nodelist directory, the current one while the index was checked).
TEST(NodelistE2E, ARelativeSystemDirectoryLiesBelowTheStartDirectory) {
  NodelistSystem s;
  writeBytes(s.inNodelistDir("NODELIST.004"), nodelist());
  s.sys.systemDir("sys");
  makeDirs(s.dir / "sys");
  makeDirs(s.nl + "/sys");
  writeBytes(s.dir / "sys/VELMOR.LNG", "Absender:\r\nAn:\r\nBetreff:\r\n+\r\n-\r\n");
  writeBytes(s.nl + "/sys/VELMOR.LNG", "Wrong:\r\nWrong:\r\nWrong:\r\n+\r\n-\r\n");
  writeBytes(s.dir / "netmail/1.msg", MsgFileBuilder()
                                          .from("Hans")
                                          .to("Sysop Name")
                                          .subject("Hello")
                                          .route(250, 101, 2448, 400)
                                          .file("Hi\r"));
  ProgramResult r = s.run({"DEBUG"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nAbsender: Hans")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Wrong:")) << r.out;
  EXPECT_NE(std::string::npos, readBytes(s.dir / "sys/VELMOR.LOG").find("compiling"));
  EXPECT_FALSE(exists(s.nl + "/sys/VELMOR.LOG"));
}

struct StopCase {
  const char* what;
  const char* file;  // nodelist file written, if any
  bool removeDir;
  int exitCode;
  const char* reason;
  const char* console;
};

TEST(NodelistE2E, StopsWithErrorFile) {
  const StopCase cases[] = {
      {"no nodelist directory", nullptr, true, 19, "", "! Run RURUDEZ !\n"},
      {"no numbered nodelist", "NODELIST.TXT", false, 18,
       "Can't find any valid Nodelist !", "External Error see file VELMOR.ERR\n"},
      {"index below 1000 bytes", "NODELIST.001", false, 19, "No or corruptet Velmor.IDX",
       "\nZones: 1 Nets: 2 Nodes: 4\n"},
  };
  for (const StopCase& c : cases) {
    NodelistSystem s;
    if (c.removeDir) rmdir(s.nl.c_str());
    if (c.file)
      writeBytes(s.inNodelistDir(c.file),
                 "Zone,2,z,x\r\n,1,x\r\nRegion,24,r,x\r\n,3,x\r\nHost,250,h,x\r\n"
                 "Hub,100,x\r\n,101,x\r\n");
    ProgramResult r = s.run();
    EXPECT_EQ(c.exitCode, r.exitCode) << c.what;
    EXPECT_EQ(std::string("Abnormal ending of Velmor\r\n-------------------------\r\n") +
                  "Error : " + std::to_string(c.exitCode) + " Reason: " + c.reason +
                  "\r\n\r\n",
              s.err())
        << c.what;
    EXPECT_NE(std::string::npos, r.out.find(c.console)) << c.what << r.out;
  }
}

// A nodelist that can't be compiled (a named file missing, the newest match not
// readable, one above 64 MB, one cut short), first in the table or after a good list,
// stops the whole compilation. With a valid old index the run goes on with it and
// works the mail, saying why on standard error and in the log, run after run (COMPILE
// too, which says it once); without one it stops with error 19 and leaves the mail
// alone.
TEST(NodelistE2E, ANodelistThatCannotBeCompiledLeavesTheOldIndexInUse) {
  struct Case {
    const char* what;
    std::function<void(NodelistSystem&)> setUp;
    std::string cause;  // @ stands for the nodelist directory
    std::string console;
  };
  auto fifo = [](const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); };
  const std::string access = "! Maybe in use by another program\n";
  // A list cut short, as one still being written is: its text no longer gives the CRC
  // of its first line.
  const std::string whole = nodelist();
  const std::string cut = whole.substr(0, whole.size() / 2);
  const std::string crcError = " is incomplete, still being written or damaged (CRC " +
                               whole.substr(whole.find("\r\n") - 5, 5) +
                               " on its first line, " + textCrc(cut) + " in its text)";
  const std::string crcConsole =
      "! CRC error: incomplete, still being written or damaged\n";
  const Case cases[] = {
      {"a named file missing after a good list",
       [](NodelistSystem& s) {
         s.table({{"NODELIST.???", 0}, {"REGION24.TXT", 0}});
       },
       "the nodelist file was not found: looked for @/REGION24.TXT",
       "Can't access REGION24.TXT" + access},
      {"a named file missing first in the table",
       [](NodelistSystem& s) {
         s.table({{"REGION24.TXT", 0}, {"NODELIST.???", 0}});
       },
       "the nodelist file was not found: looked for @/REGION24.TXT",
       "Can't access REGION24.TXT" + access},
      {"the newest match not a regular file",
       [&](NodelistSystem& s) { fifo(s.inNodelistDir("NODELIST.011")); },
       "can't read the nodelist file @/NODELIST.011: not a regular file",
       "Can't access NODELIST.011" + access},
      {"the newest match of a later list not a regular file",
       [&](NodelistSystem& s) {
         s.table({{"NODELIST.???", 0}, {"POINTS.???", 0}});
         writeBytes(s.inNodelistDir("POINTS.004"), "Host,30000,p\r\n,1,x\r\n");
         fifo(s.inNodelistDir("POINTS.011"));
       },
       "can't read the nodelist file @/POINTS.011: not a regular file",
       "Can't access POINTS.011" + access},
      {"the newest match above 64 MB",
       [](NodelistSystem& s) {
         std::string big = s.inNodelistDir("NODELIST.011");
         int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_GE(fd, 0);
         // Sparse: no disk taken.
         ASSERT_EQ(0, ftruncate(fd, off_t(64) * 1024 * 1024 + 1));
         close(fd);
       },
       "the nodelist file @/NODELIST.011 holds more than 67108864 bytes (64 MB), the "
       "most a nodelist may hold",
       "Can't compile NODELIST.011! Larger than 64 MB, the most a nodelist may hold\n"},
      {"the newest match cut short",
       [&](NodelistSystem& s) { writeBytes(s.inNodelistDir("NODELIST.011"), cut); },
       "the nodelist file @/NODELIST.011" + crcError,
       "Can't compile NODELIST.011" + crcConsole},
      {"a later list cut short after a good one",
       [&](NodelistSystem& s) {
         s.table({{"NODELIST.???", 0}, {"POINTS.???", 0}});
         writeBytes(s.inNodelistDir("POINTS.011"), cut);
       },
       "the nodelist file @/POINTS.011" + crcError,
       "Can't compile POINTS.011" + crcConsole},
  };
  // Transit mail between two listed nodes: tracked when the run gets to it.
  const std::string message = MsgFileBuilder()
                                  .from("Hans")
                                  .to("Kim")
                                  .subject("Hi")
                                  .route(300, 5, 300, 7)
                                  .file("Hi\r\n");
  const std::string tracked = "+ --:--:--  Hans (2:300/5.0) to Kim (2:300/7.0)\n";
  for (bool oldIndex : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (oldIndex ? ", an old index" : ", no index"));
      NodelistSystem s;
      auto at = [&](std::string text) {
        for (size_t p; (p = text.find('@')) != std::string::npos;)
          text.replace(p, 1, s.nl);
        return text;
      };
      const std::string index = s.inNodelistDir("VELMOR.IDX");
      writeBytes(s.inNodelistDir("NODELIST.004"), nodelist());
      ageFile(s.inNodelistDir("NODELIST.004"), 3600);
      if (oldIndex) {
        writeBytes(index, expectedIndex());
        ageFile(index, 7200);
      }
      ageFile(s.dir / "netmail/VELMOR.TIM", 600);
      writeBytes(s.dir / "netmail/1.MSG", message);
      c.setUp(s);
      ProgramResult r = s.run();
      EXPECT_TRUE(r.out.find(c.console) != std::string::npos) << r.out;
      if (!oldIndex) {
        EXPECT_EQ(19, r.exitCode) << r.out << r.err;
        EXPECT_EQ("velmor: error 19: " + at(c.cause) + ", so there is no index to use\n",
                  r.err);
        EXPECT_EQ(
            "Abnormal ending of Velmor\r\n-------------------------\r\n"
            "Error : 19 Reason: No or corruptet Velmor.IDX\r\n\r\n",
            s.err());
        EXPECT_FALSE(exists(index));
        EXPECT_EQ(message, readBytes(s.dir / "netmail/1.MSG"));
        continue;
      }
      const std::string said = "compilation stopped: " + at(c.cause) +
                               "; the run goes on with the old index " + index;
      EXPECT_EQ(0, r.exitCode) << r.out << r.err;
      EXPECT_EQ("velmor: " + said + "\n", r.err);
      EXPECT_NE(std::string::npos, s.logEntries().find("! --:--:--  " + said + "\n"))
          << s.logEntries();
      EXPECT_NE(std::string::npos, s.logEntries().find(tracked)) << s.logEntries();
      EXPECT_EQ(expectedIndex(), readBytes(index));
      EXPECT_FALSE(exists(s.dir / "VELMOR.ERR"));
      // The next run, asked to compile as well, meets the same list and says it once.
      r = s.run({"COMPILE"});
      EXPECT_EQ(0, r.exitCode) << r.out << r.err;
      EXPECT_EQ("velmor: " + said + "\n", r.err);
      EXPECT_EQ(expectedIndex(), readBytes(index));
    }
  }
}

// The real FidoNet list of day 122 carries its CRC; cut in half, as a copy that is
// still being written is, it no longer matches and is not compiled. Mail between
// 2:246/1020 of its first half and 2:562/140 of its second half shows it: without an
// index the run stops with 19 and leaves the mail alone; the whole list, there by
// the next run, is compiled and the mail tracked; a newer week cut short leaves that
// index in use, saying why on the console, on standard error and in the log, and
// mail to 2:562/140 is tracked, not returned as unknown, until the week is whole.
// A list whose first line states no CRC is compiled as it stands, cut or not.
TEST(NodelistE2E, ARealListCutShortIsNotCompiledUntilItIsWhole) {
  NodelistSystem s;
  s.sys.mainPointNet(0).pointCount(0);
  const std::string whole = readBytes(kRealNodelists + "NODELIST.122");
  const std::string cut = whole.substr(0, whole.size() / 2);
  ASSERT_EQ(std::string::npos, cut.find("\r\nHost,562,"));  // net 562 is cut off
  const std::string index = s.inNodelistDir("VELMOR.IDX");
  const std::string netmail = s.dir / "netmail";
  auto mail = [&](int n) {
    writeBytes(netmail + "/" + std::to_string(n) + ".MSG",
               MsgFileBuilder()
                   .from("Hans")
                   .to("Kim")
                   .subject("part " + std::to_string(n))
                   .route(246, 1020, 562, 140)
                   .file("Hi\r\n"));
    ageFile(netmail + "/VELMOR.TIM", 600);
  };
  const std::string tracked = "+ --:--:--  Hans (2:246/1020.0) to Kim (2:562/140.0)\n";
  auto cause = [&](const char* name) {
    return "the nodelist file " + s.inNodelistDir(name) +
           " is incomplete, still being written or damaged (CRC 22374 on its first "
           "line, " +
           textCrc(cut) + " in its text)";
  };
  auto cantCompile = [](const char* name) {
    return std::string("Can't compile ") + name +
           "! CRC error: incomplete, still being written or damaged\n";
  };

  // Cut, and no index yet.
  writeBytes(s.inNodelistDir("NODELIST.122"), cut);
  mail(1);
  const std::string first = readBytes(netmail + "/1.MSG");
  ProgramResult r = s.run();
  EXPECT_EQ(19, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find(cantCompile("NODELIST.122"))) << r.out;
  EXPECT_EQ(
      "velmor: error 19: " + cause("NODELIST.122") + ", so there is no index to use\n",
      r.err);
  EXPECT_EQ(
      "Abnormal ending of Velmor\r\n-------------------------\r\n"
      "Error : 19 Reason: No or corruptet Velmor.IDX\r\n\r\n",
      s.err());
  EXPECT_FALSE(exists(index));
  EXPECT_EQ(first, readBytes(netmail + "/1.MSG"));

  // Whole by the next run: compiled, and the mail tracked.
  writeBytes(s.inNodelistDir("NODELIST.122"), whole);
  std::remove((s.dir / "VELMOR.ERR").c_str());
  r = s.run();
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos, r.out.find("\nZones: 4 Nets: 244 Nodes: 2003\n")) << r.out;
  EXPECT_NE(std::string::npos, s.logEntries().find(tracked)) << s.logEntries();
  const std::string good = readBytes(index);

  // A newer week cut short: the old index stays in use, run after run.
  ageFile(index, 7200);
  writeBytes(s.inNodelistDir("NODELIST.129"), cut);
  const std::string said = "compilation stopped: " + cause("NODELIST.129") +
                           "; the run goes on with the old index " + index;
  for (int n = 2; n <= 3; ++n) {
    SCOPED_TRACE("run " + std::to_string(n));
    mail(n);
    const std::string before = s.logEntries();
    r = s.run();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(cantCompile("NODELIST.129"))) << r.out;
    EXPECT_EQ("velmor: " + said + "\n", r.err);
    EXPECT_EQ(good, readBytes(index));
    const std::string added = s.logEntries().substr(before.size());
    EXPECT_NE(std::string::npos, added.find("! --:--:--  " + said + "\n")) << added;
    EXPECT_NE(std::string::npos, added.find(tracked)) << added;
    EXPECT_EQ(std::string::npos, added.find("unknown")) << added;
  }

  // Whole at last: the next run compiles it. (The list a minute old, still newer than
  // the index: within one tick of the file clock the new index could bear its time.)
  writeBytes(s.inNodelistDir("NODELIST.129"), whole);
  ageFile(s.inNodelistDir("NODELIST.129"), 60);
  r = s.run();
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos, s.logEntries().find("compiling NODELIST.129\n"));
  EXPECT_EQ(good, readBytes(index));
  EXPECT_GT(mtimeNs(index), mtimeNs(s.inNodelistDir("NODELIST.129")));

  // Without its CRC the cut list is compiled as it is, and the mail to the node it
  // lost is returned.
  std::string unchecked = cut;
  unchecked.replace(0, unchecked.find("\r\n"), ";A FidoNet Nodelist for Friday");
  writeBytes(s.inNodelistDir("NODELIST.136"), unchecked);
  mail(4);
  r = s.run();
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_NE(std::string::npos, s.logEntries().find("compiling NODELIST.136\n"));
  EXPECT_NE(good, readBytes(index));
  EXPECT_NE(std::string::npos, s.logEntries().find("unknown")) << s.logEntries();
}

}  // namespace
