// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg as a new sysop meets it, with the built programs: compile says where the
// record went and whether velmor finds it there, warns about places that do not
// exist here, and the init text with its essentials set runs velmor on the real
// FidoNet nodelist.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

const std::string kRealData = VELMOR_REALDATA_DIR;

// The init text with every line of `keyword` replaced by `keyword value`.
std::string setKeyword(const std::string& text, const std::string& keyword,
                       const std::string& value) {
  std::regex line("(^|\n)" + keyword + " [^\n]*");
  return std::regex_replace(text, line, "$1" + keyword + " " + value,
                            std::regex_constants::format_first_only);
}

std::string dirOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

TEST(VelmorcfgCompile, SaysWhereItWroteAndWhetherVelmorFindsIt) {
  TempDir d;
  writeBytes(d / "velmor.cfg", "SysopName Ann\n");
  // VELMOR names the directory: written there, and velmor reads it there.
  makeDirs(d / "sys");
  ProgramResult r = runProgram(VELMORCFG_EXE, {"compile", d / "velmor.cfg"}, d.path(),
                               {{"VELMOR", d / "sys"}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("velmorcfg: wrote " + d / "sys/VELMOR.SYS" +
                " (3636 bytes)\nvelmorcfg: velmor finds it there: the variable VELMOR "
                "names that directory\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(exists(d / "sys/VELMOR.SYS"));

  // No VELMOR, no velmor anywhere: the current directory, with a warning that says
  // what to do. (A build that names velmor's own directory names it here.)
  const std::string builtIn(builtInProgramDir());
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg"}, d.path(),
                 {{"PATH", "/nowhere"}});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("velmorcfg: wrote " + d / "VELMOR.SYS" + " (3636 bytes)\n", r.out);
  EXPECT_EQ(
      "velmorcfg: warning: velmor will not find it there: it reads VELMOR.SYS "
      "from its own directory" +
          (builtIn.empty()
               ? std::string(" (no velmor was found beside velmorcfg or on PATH)")
               : ", " + builtIn) +
          "; run velmor with VELMOR=" + d.path() +
          " or write the record to that directory\n",
      r.err);

  // velmor on PATH: its own directory is named.
  const std::string velmorDir = dirOf(VELMOR_EXE);
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg"}, d.path(),
                 {{"PATH", velmorDir}});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("from its own directory, " +
                                          (builtIn.empty() ? velmorDir : builtIn) + " (" +
                                          velmorDir + "/velmor)"))
      << r.err;
  // Compiled in velmor's own directory, it is found there.
  if (builtIn.empty()) {
    r = runProgram(VELMORCFG_EXE, {"compile", d / "velmor.cfg"}, velmorDir,
                   {{"PATH", velmorDir}});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("velmorcfg: velmor (" + velmorDir +
                         "/velmor) finds it there, in its own directory\n"))
        << r.out << r.err;
    std::filesystem::remove(velmorDir + "/VELMOR.SYS");
  }
  // An output file named by the sysop is the sysop's business: no note.
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "OTHER.SYS"}, d.path());
  EXPECT_EQ("velmorcfg: wrote OTHER.SYS (3636 bytes)\n", r.out);
  EXPECT_EQ("", r.err);
}

TEST(VelmorcfgCompile, WarnsAboutPlacesThatDoNotExistHere) {
  TempDir d;
  makeDirs(d / "nodelist");
  makeDirs(d / "bad");
  writeBytes(d / "nodelist/NODELIST.TXT", "not numbered\r\n");
  writeBytes(d / "nodelist/FSXNET.036", readBytes(kRealData + "/nodelist/FSXNET.036"));
  writeBytes(d / "velmor.cfg",
             "NetmailDir " + d / "netmail" + "\nNodelistDir " + d / "nodelist" +
                 "\nRecMailDir C:\\REC\nBadMailDir " + d / "bad" +
                 "\nNodelist NODELIST.???\nNodelist FSXNET.???\nNodelist TQWNET.233\n"
                 "Nodelist fsxnet.036\n");
  ProgramResult r =
      runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path());
  EXPECT_EQ(0, r.exitCode);  // the record may be meant for another machine
  EXPECT_TRUE(exists(d / "VELMOR.SYS"));
  EXPECT_EQ("velmorcfg: warning: NetmailDir " + d / "netmail" +
                ": no such directory here (host path " + d / "netmail" + ")\n" +
                "velmorcfg: warning: RecMailDir C:\\REC: no such directory here "
                "(VELMOR_DRIVE_C is not set)\n" +
                "velmorcfg: warning: Nodelist NODELIST.???: no numbered file of that "
                "name in " +
                d / "nodelist" + " (host path " + d / "nodelist" + ")\n" +
                "velmorcfg: warning: Nodelist TQWNET.233: no such file in " +
                d / "nodelist" + " (host path " + d / "nodelist" + ")\n",
            r.err);
  // The drive set: C:\REC is looked for where it points.
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path(),
                 {{"VELMOR_DRIVE_C", d / "c"}});
  EXPECT_NE(std::string::npos,
            r.err.find("RecMailDir C:\\REC: no such directory here (host path " +
                       d / "c/REC" + ")\n"))
      << r.err;
  makeDirs(d / "c/rec");  // found ignoring case
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path(),
                 {{"VELMOR_DRIVE_C", d / "c"}});
  EXPECT_EQ(std::string::npos, r.err.find("RecMailDir")) << r.err;
}

// A BadMail switch without a BadMail directory: velmor would leave the message in the
// netmail area, so compile says so (and still writes the record).
TEST(VelmorcfgCompile, WarnsAboutBadMailSwitchesWithoutADirectory) {
  TempDir d;
  writeBytes(d / "velmor.cfg", "MoveBadDestination yes\nCopyBadMail yes\n");
  ProgramResult r =
      runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path());
  EXPECT_EQ(0, r.exitCode);
  EXPECT_TRUE(exists(d / "VELMOR.SYS"));
  const std::string tail =
      " is on but no BadMailDir is configured: the message stays in the netmail area\n";
  EXPECT_EQ("velmorcfg: warning: MoveBadDestination" + tail +
                "velmorcfg: warning: CopyBadMail" + tail,
            r.err);
  makeDirs(d / "bad");
  writeBytes(d / "velmor.cfg", "MoveBadOrigin yes\nBadMailDir " + d / "bad" + "\n");
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path());
  EXPECT_EQ("", r.err);
}

// Settings that work against the script or the tosser beside velmor: compile warns
// and still writes the record.
TEST(VelmorcfgCompile, WarnsAboutDeleteSentMailAndRobotCodesThatCollide) {
  const std::string w = "velmorcfg: warning: ";
  const std::string own = " one of velmor's own exit codes (9 and 12 to 20)";
  auto single = [&](const char* keyword, int code) {
    return w + keyword + " " + std::to_string(code) + " is" + own +
           ": the script can't tell the robot's mail from that error\n";
  };
  auto sum = [&](int a, int r, const std::string& total) {
    return w + "AreaFixExitCode " + std::to_string(a) + " and RaidExitCode " +
           std::to_string(r) + " add up to " + total +
           ", the exit code of a run that sees mail for both robots:" + own + "\n";
  };
  const struct {
    std::string text, warnings;
  } cases[] = {
      {"DeleteSentMail yes\n",
       w + "DeleteSentMail is on: velmor deletes every message with the Sent bit, and a "
           "tosser such as crashmail sets it on all the mail it tosses, transit mail "
           "included\n"},
      {"AreaFixExitCode 5\nRaidExitCode 6\n", ""},  // 11 for both
      {"AreaFixExitCode 8\nRaidExitCode 21\n", ""},
      {"AreaFixExitCode 9\n", single("AreaFixExitCode", 9)},
      {"RaidExitCode 12\n", single("RaidExitCode", 12)},
      {"AreaFixExitCode 20\nRaidExitCode 0\n", single("AreaFixExitCode", 20)},
      {"AreaFixExitCode 3\nRaidExitCode 6\n", sum(3, 6, "9")},
      {"AreaFixExitCode 5\nRaidExitCode 7\n", sum(5, 7, "12")},
      {"AreaFixExitCode 4\nRaidExitCode 16\n",
       single("RaidExitCode", 16) + sum(4, 16, "20")},
      {"AreaFixExitCode 5\nRaidExitCode 16\n", single("RaidExitCode", 16)},
      {"AreaFixExitCode 200\nRaidExitCode 65\n", sum(200, 65, "265, exit code 9")},
      {"AreaFixExitCode 128\nRaidExitCode 128\n",
       w + "AreaFixExitCode 128 and RaidExitCode 128 add up to 256, exit code 0: a run "
           "that sees mail for both robots ends with exit code 0, as if none had come\n"},
  };
  for (const auto& c : cases) {
    TempDir d;
    writeBytes(d / "velmor.cfg", c.text);
    ProgramResult r =
        runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path());
    EXPECT_EQ(0, r.exitCode) << c.text;
    EXPECT_TRUE(exists(d / "VELMOR.SYS")) << c.text;
    EXPECT_EQ(c.warnings, r.err) << c.text;
  }
}

// What the record shows by itself to be a mistake: a point that no point net holds
// (its mail comes back as unlisted), an alias that catches more than the name meant
// (inside SysopName, a common word, one or two letters) are warned about and the record
// written; a domain in an address and an output directory that is not there are
// refused, naming what to do and the directory.
TEST(VelmorcfgCompile, WarnsAndRefusesWhatTheRecordShowsToBeAMistake) {
  struct Case {
    const char* text;
    const char* pointnet;  // POINTNET in the environment; null: unset
    const char* output;    // the record's name in the test's directory
    int exitCode;
    std::string err;
  };
  const std::string w = "velmorcfg: warning: ";
  const std::string unlisted =
      "): the index does not list the point, so velmor returns mail to ";
  const std::string inSysop =
      ": it occurs in the SysopName \"Test Sysop\": velmor readdresses every message to "
      "the sysop to the sysop once more, each "
      "with a \"rename to sysop\" log line\n";
  const std::string common =
      ": a common word or a short one, which occurs inside many names: velmor "
      "readdresses to the sysop every message whose to-name holds it anywhere\n";
  const Case cases[] = {
      // Points: the main point net, an Aka's, POINTNET for a PointNet of 0.
      {"PointNet 32448\nAka 2:2448/401 31000\nPoint Bob 32448 1\nPoint Dan 31000 3\n",
       nullptr, "VELMOR.SYS", 0, ""},
      {"PointNet 32448\nPoint \"Bob Point\" 32449 1 no yes\n", nullptr, "VELMOR.SYS", 0,
       w +
           "Point \"Bob Point\" 32449 1: net 32449 is not a point net of this system "
           "(PointNet 32448; no Aka has a point net" +
           unlisted + "32449/1 as unlisted\n"},
      {"Aka 2:2448/401 31000\nPoint Bob 32448 1\n", nullptr, "VELMOR.SYS", 0,
       w +
           "Point \"Bob\" 32448 1: net 32448 is not a point net of this system "
           "(PointNet 0, POINTNET not set; Aka point nets 31000" +
           unlisted + "32448/1 as unlisted\n"},
      {"Point Bob 32448 1\n", "32448", "VELMOR.SYS", 0, ""},
      {"Point Bob 0 1\n", nullptr, "VELMOR.SYS", 0,
       w +
           "Point \"Bob\" 0 1: net 0 is not a point net of this system (PointNet 0, "
           "POINTNET not set; no Aka has a point net" +
           unlisted + "0/1 as unlisted\n"},
      // Aliases: compared as velmor compares, ignoring case; one that is off is not.
      {"SysopName \"Test Sysop\"\nAlias Sysop\nAlias \"Test Sysop, 2:2448/400\"\n",
       nullptr, "VELMOR.SYS", 0, w + "Alias \"Sysop\"" + inSysop},
      {"SysopName \"Test Sysop\"\nAlias TEST\nAlias Sysop no no\n", nullptr, "VELMOR.SYS",
       0, w + "Alias \"TEST\"" + inSysop},
      {"SysopName \"Ann Example\"\nAlias \"Ann E.\"\nAlias all\nAlias Ed\n", nullptr,
       "VELMOR.SYS", 0, w + "Alias \"all\"" + common + w + "Alias \"Ed\"" + common},
      // Refused: nothing written.
      {"Address 2:2448/400@fidonet\n", nullptr, "VELMOR.SYS", 1,
       "velmor.cfg:1: Address: \"2:2448/400@fidonet\": the domain is not part of the "
       "address; write it on a line of its own: Domain fidonet\n"
       "velmorcfg: 1 error; VELMOR.SYS not written\n"},
      {"ListedNode 2:2448/999@fidonet\n", nullptr, "VELMOR.SYS", 1,
       "velmor.cfg:1: ListedNode: \"2:2448/999@fidonet\": a listed node has no domain\n"
       "velmorcfg: 1 error; VELMOR.SYS not written\n"},
      {"SysopName Ann\n", nullptr, "nodir/VELMOR.SYS", 1,
       "velmorcfg: cannot write nodir/VELMOR.SYS: the directory nodir does not "
       "exist\n"},
      {"SysopName Ann\n", nullptr, "file/VELMOR.SYS", 1,
       "velmorcfg: cannot write file/VELMOR.SYS: file is not a directory\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeBytes(d / "velmor.cfg", c.text);
    writeBytes(d / "file", "");
    std::map<std::string, std::string> env;
    if (c.pointnet) env["POINTNET"] = c.pointnet;
    ProgramResult r =
        runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", c.output}, d.path(), env);
    EXPECT_EQ(c.exitCode, r.exitCode) << c.text;
    EXPECT_EQ(c.err, r.err) << c.text;
    EXPECT_EQ(c.exitCode == 0, exists(d / c.output)) << c.text;
    // Nothing of a failed write is left behind, under its own name or another.
    if (c.exitCode != 0) {
      for (const auto& e : std::filesystem::directory_iterator(d.path()))
        EXPECT_TRUE(e.path().filename() == "velmor.cfg" || e.path().filename() == "file")
            << e.path();
    }
  }
}

// The first hour: init, the essentials set, compile, and velmor runs on the real
// FidoNet nodelist and ends with 0.
TEST(VelmorcfgInit, TheEssentialsSetGiveASystemThatRuns) {
  TempDir d;
  for (const char* sub : {"netmail", "nodelist", "sys", "rec", "bad"}) makeDirs(d / sub);
  writeBytes(d / "nodelist/NODELIST.122",
             readBytes(kRealData + "/nodelist/NODELIST.122"));
  // Mail for the sysop, and mail to "Sysop", which init's example alias would
  // readdress were it on.
  writeBytes(d / "netmail/2.MSG", readBytes(kRealData + "/msg/crashmail/11.MSG"));
  writeBytes(d / "netmail/3.MSG", readBytes(kRealData + "/msg/crashmail/22.MSG"));
  ProgramResult r = runProgram(VELMORCFG_EXE, {"init"}, d.path());
  ASSERT_EQ(0, r.exitCode);
  std::string text = r.out;
  text = setKeyword(text, "SysopName", "\"Test Sysop\"");
  text = setKeyword(text, "Address", "2:2448/400.0");
  text = setKeyword(text, "NetmailDir", d / "netmail");
  text = setKeyword(text, "NodelistDir", d / "nodelist");
  text = setKeyword(text, "SystemDir", d / "sys");
  text = setKeyword(text, "RecMailDir", d / "rec");
  text = setKeyword(text, "BadMailDir", d / "bad");
  writeBytes(d / "velmor.cfg", text);
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg"}, d.path(),
                 {{"VELMOR", d.path()}});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);  // every place exists

  r = runProgram(VELMOR_EXE, {"-Q"}, d.path(), {{"VELMOR", d.path()}});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_FALSE(exists(d / "VELMOR.ERR"));
  EXPECT_TRUE(exists(d / "nodelist/VELMOR.IDX"));
  EXPECT_TRUE(exists(d / "sys/VELMOR.LOG"));  // the default log of the system directory
  // Both are tracked; neither is readdressed.
  const std::string log = readBytes(d / "sys/VELMOR.LOG");
  EXPECT_NE(std::string::npos, log.find("Hans Muster (2:246/1020.0) to Test Sysop"))
      << log;
  EXPECT_EQ(std::string::npos, log.find("\n? ")) << log;
  EXPECT_NE(std::string::npos, readBytes(d / "netmail/3.MSG").find("\x01Via"));
}

// Every file of a directory tree with its bytes and time, to show that nothing
// changed.
std::map<std::string, std::pair<std::string, FileTime>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<std::string, FileTime>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[e.path().string()] = {readBytes(e.path().string()),
                                getFileTime(e.path().string())};
  return out;
}

// velmorcfg try on the demo system: the area, RecMail, BadMail, the nodelist
// directory and the system directory stay byte for byte as they were, and each
// message's outcome is named.
TEST(VelmorcfgTry, OnTheDemoAreaLeavesItAndNamesEachOutcome) {
  TempDir d;
  const std::string demo = VELMOR_SOURCE_DIR "/demo";
  for (const char* sub : {"netmail", "nodelist", "recmail", "badmail"}) makeDirs(d / sub);
  writeBytes(d / "velmor.cfg", readBytes(demo + "/velmor.cfg"));
  writeBytes(d / "nodelist/DEMONET.355", readBytes(demo + "/nodelist/DEMONET.355"));
  ProgramResult r = runProgram(
      "/bin/sh",
      {"-c", "\"$0\" \"$1\" netmail", demo + "/make-netmail.sh", demo + "/netmail.txt"},
      d.path());
  ASSERT_EQ(0, r.exitCode) << r.err;
  const std::map<std::string, std::string> env = {
      {"VELMOR", d.path()},
      {"VELMOR_DRIVE_D", d.path()},
      {"PATH", dirOf(VELMOR_EXE) + ":/usr/bin:/bin"}};
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.err;
  const auto before = snapshot(d.path());

  r = runProgram(VELMORCFG_EXE, {"try"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(before, snapshot(d.path()));  // no VELMOR.TIM, no log, no index written
  EXPECT_FALSE(exists(d / "netmail/VELMOR.TIM"));
  EXPECT_FALSE(exists(d / "VELMOR.LOG"));

  const char* outcomes[] = {
      "1.MSG  Tom Traveller -> Tina Target  \"Transit mail: cleaned and tracked\"\n"
      "  transit mail cleaned; tracked\n",
      "2.MSG  Uma Sender -> Nobody Home  \"To a node that does not exist\"\n"
      "  returned to its sender: unknown destination; copied to BadMail as 1.msg\n",
      "3.MSG  Otto Unknown -> Dora Demo  \"From a node that does not exist\"\n"
      "  warned: unknown origin; copied to BadMail as 2.msg\n",
      "\n  echomail returned to its sender; tracked\n",
      "5.MSG  Alan Linkup -> AreaFix  \"secret\"\n"
      "  AreaFix mail: the run ends with exit code 5\n",
      "6.MSG  Ralf Reader -> Dora Demo  \"Already read\"\n"
      "  moved to RecMail as 1.msg\n"
      "    log: ~ rec message moved to D:\\RECMAIL\\1.msg\n",
      "8.MSG  Tina Target -> Dora D.  \"To Dora under another name\"\n"
      "  readdressed to the sysop; tracked\n",
      "\nvelmor would end with exit code 5: AreaFix mail\n",
  };
  size_t at = 0;
  for (const char* o : outcomes) {
    size_t found = r.out.find(o, at);
    EXPECT_NE(std::string::npos, found) << o << "\n---\n" << r.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(std::string::npos, r.out.find("velmor-try")) << r.out;  // real names only

  // The same again on the area named on the command line, after a real run: nothing
  // is new, and the trial says so.
  r = runProgram(VELMOR_EXE, {"-Q"}, d.path(), env);
  ASSERT_EQ(5, r.exitCode) << r.out << r.err;
  const auto afterRun = snapshot(d.path());
  r = runProgram(VELMORCFG_EXE, {"try", d / "netmail"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(afterRun, snapshot(d.path()));
  EXPECT_NE(std::string::npos, r.out.find("Not worked on (")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("velmor would end with exit code 0: a normal end"))
      << r.out;

  // Without the stamp every message is taken again, and the index is not compiled:
  // the run's log header then comes with a later message's first line, and is still
  // not read as that message's action.
  std::filesystem::remove(d / "netmail/VELMOR.TIM");
  r = runProgram(VELMORCFG_EXE, {"try", d / "netmail"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("remapped")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("\"Netmail bounced\"\n  tracked\n    log: + Velmor 4.24 "))
      << r.out;
}

// A directory typed on the command line as a bare relative name is a host path: its
// messages and its stamp are found, and named with "/".
TEST(VelmorcfgMsgs, ARelativeDirectoryIsFoundWithItsStamp) {
  TempDir d;
  makeDirs(d / "netmail");
  const std::string old =
      MsgFileBuilder().from("Ann").to("Bob").subject("Old").file("a\r");
  writeBytes(d / "netmail/1.MSG", old);
  writeBytes(d / "netmail/2.msg", MsgFileBuilder().subject("New").file("b\r"));
  writeBytes(d / "netmail/VELMOR.TIM", "");
  ageFile(d / "netmail/1.MSG", 600);
  ageFile(d / "netmail/VELMOR.TIM", 300);
  for (const std::string dir : {"netmail", "netmail/", "./netmail"}) {
    ProgramResult r = runProgram(VELMORCFG_EXE, {"msgs", dir}, d.path());
    EXPECT_EQ(0, r.exitCode) << dir;
    EXPECT_EQ("", r.err) << dir;
    EXPECT_TRUE(r.out.starts_with(dir + ": 2 messages, VELMOR.TIM ")) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("\n1.MSG  " + std::to_string(old.size()) + " bytes  "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  Subject: Old\n")) << r.out;
    // Only the message after the stamp is new.
    auto head = [&](const std::string& name) {
      const size_t at = r.out.find("\n" + name + "  ");
      return at == std::string::npos ? ""
                                     : r.out.substr(at, r.out.find('\n', at + 1) - at);
    };
    EXPECT_FALSE(head("1.MSG").ends_with("  new")) << r.out;
    EXPECT_TRUE(head("2.msg").ends_with("  new")) << r.out;
  }
}

// The outcomes that try once left empty or refused: a file attach that the run marks
// without a log line, a subject of 71 characters (shown whole, as msgs shows it), and
// a file in the area beyond the bound of a whole read, which velmor leaves alone.
TEST(VelmorcfgTry, NamesSilentChangesLongSubjectsAndLeavesHugeFilesAlone) {
  TempDir d;
  const std::string demo = VELMOR_SOURCE_DIR "/demo";
  for (const char* sub : {"netmail", "nodelist", "recmail", "badmail"}) makeDirs(d / sub);
  writeBytes(d / "velmor.cfg", readBytes(demo + "/velmor.cfg"));
  writeBytes(d / "nodelist/DEMONET.355", readBytes(demo + "/nodelist/DEMONET.355"));
  const std::string subject71 =
      "A subject of seventy-one characters, which runs on into the marks word.";
  ASSERT_EQ(71u, subject71.size());
  MsgFileBuilder()
      .from("Gus Weber")
      .to("Dora Demo")
      .subject("C:\\FILES\\NODEDIFF.A12")
      .route(100, 2, 100, 1)
      .attribute(0x0010)  // FileAttached
      .writeTo(d / "netmail", 1, "The diff.\r");
  MsgFileBuilder()
      .from("Gus Weber")
      .to("Rosa Ortner")
      .subject(subject71)
      .route(100, 2, 100, 3)
      .writeTo(d / "netmail", 2, "Hello Rosa.\r");
  MsgFileBuilder().writeTo(d / "netmail", 3, "huge");
  std::filesystem::resize_file(d / "netmail/3.MSG", (uint64_t(64) << 20) + 1);
  const std::map<std::string, std::string> env = {
      {"VELMOR", d.path()},
      {"VELMOR_DRIVE_D", d.path()},
      {"PATH", dirOf(VELMOR_EXE) + ":/usr/bin:/bin"}};
  ProgramResult r =
      runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.err;

  r = runProgram(VELMORCFG_EXE, {"try"}, d.path(), env);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  const std::string outcomes[] = {
      "\n1.MSG  Gus Weber -> Dora Demo  \"C:\\FILES\\NODEDIFF.A12\"\n"
      "  changed without a log line: marks Handled set\n\n",
      "\n2.MSG  Gus Weber -> Rosa Ortner  \"" + subject71 + "\"\n  tracked\n",
      "\nNot worked on (not new, too large, or a tosser's highwater mark): 3.MSG\n",
      "\nvelmor would end with exit code 0: a normal end\n",
  };
  size_t at = 0;
  for (const std::string& o : outcomes) {
    size_t found = r.out.find(o, at);
    EXPECT_NE(std::string::npos, found) << o << "\n---\n" << r.out;
    if (found != std::string::npos) at = found;
  }
  // msgs shows the subject the same way.
  r = runProgram(VELMORCFG_EXE, {"msgs", "netmail"}, d.path(), env);
  EXPECT_NE(std::string::npos, r.out.find("  Subject: " + subject71 + "\n")) << r.out;
}

// Without a velmor to run, try says so and fails.
TEST(VelmorcfgTry, WithoutVelmorItSaysSo) {
  TempDir d;
  ProgramResult r = runProgram(VELMORCFG_EXE, {"try"}, d.path(), {{"PATH", "/nowhere"}});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("velmorcfg: try: no velmor beside velmorcfg or on PATH\n", r.err);
}

}  // namespace
