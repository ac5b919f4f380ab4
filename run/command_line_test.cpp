// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line switches and the help screen; the maintenance commands run end to end
// in tests/e2e.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "tests/testutil/run_fixture.h"

namespace {

struct Parsed {
  TestRun t;
  bool stopped = false;
  explicit Parsed(std::vector<std::string> args, uint8_t pointRemapping = 0) {
    t.run.config.pointRemapping = pointRemapping;
    t.run.config.languageMarker = 1;
    t.run.config.secondLanguageMarker = 1;
    t.run.config.netmailDir = "C:\\FD\\NETMAIL";
    t.run.config.nodelistDir = "C:\\FD\\NODELIST";
    t.os.args = std::move(args);
    try {
      ParseCommandLine(t.run);
    } catch (const RunStop& stop) {
      EXPECT_EQ(0, stop.exitCode);
      stopped = true;
    }
  }
};

TEST(ParseCommandLine, Switches) {
  struct Case {
    std::vector<std::string> args;
    bool verbose, debug, renum, remind;
    uint8_t remap;
  } cases[] = {
      {{}, true, false, false, false, 0},
      {{"RENUM", "-q"}, false, false, true, false, 0},
      {{"-Q", "renum"}, false, false, true, false, 0},
      {{"chkidx"}, false, false, false, false, 0},
      {{"debug", "Remind"}, true, true, false, true, 0},
      {{"-r"}, true, false, false, false, 1},
      {{"-r", "-R"}, true, false, false, false, 1},  // a switch counts once
      {{"-l", "COMPILE", "LOOKREQ", "LOOKHIS", "nonsense", "-x"},
       true,
       false,
       false,
       false,
       0},
      {{"-qq", "RENUMBER", "DEBUGGING"}, true, false, false, false, 0},  // whole words
                                                                         // only
  };
  for (const Case& c : cases) {
    Parsed p(c.args);
    std::string words;
    for (const auto& a : c.args) words += a + " ";
    EXPECT_FALSE(p.stopped) << words;
    EXPECT_EQ(c.verbose, p.t.run.state.Verbose) << words;
    EXPECT_EQ(c.debug, p.t.run.state.Debug) << words;
    EXPECT_EQ(c.renum, p.t.run.state.RenumRequested) << words;
    EXPECT_EQ(c.remind, p.t.run.state.RemindRequested) << words;
    EXPECT_EQ(c.remap, p.t.run.config.pointRemapping) << words;
    EXPECT_EQ("", p.t.out) << words;
  }
  Parsed on({"-R"}, 1);
  EXPECT_EQ(0, on.t.run.config.pointRemapping);
  Parsed odd({"-R"}, 7);  // any configured value other than 0 is on
  EXPECT_EQ(0, odd.t.run.config.pointRemapping);
}

TEST(ParseCommandLine, GermanSwitch) {
  Parsed p({"-g"});
  EXPECT_EQ(1, p.t.run.config.germanTexts);
  EXPECT_EQ(0, p.t.run.config.languageMarker);
  EXPECT_EQ(0, p.t.run.config.secondLanguageMarker);
  Parsed q({});
  EXPECT_EQ(0, q.t.run.config.germanTexts);
  EXPECT_EQ(1, q.t.run.config.languageMarker);
}

TEST(ParseCommandLine, DirectorySwitches) {
  struct Case {
    std::vector<std::string> args;
    const char* netmail;
    const char* nodelist;
  } cases[] = {
      {{"-mD:\\MAIL", "-ME:\\Net"},
       "E:\\Net",
       "C:\\FD\\NODELIST"},  // the last one counts
      {{"-n/srv/fido/Nodelist", "RENUM"}, "C:\\FD\\NETMAIL", "/srv/fido/Nodelist"},
      {{"-m"}, "", "C:\\FD\\NODELIST"},
      {{"-m/a/very/long/path/that/runs/past/forty/characters"},
       "/a/very/long/path/that/runs/past/forty/c",
       "C:\\FD\\NODELIST"},
      {{"x-m/elsewhere", "-"}, "C:\\FD\\NETMAIL", "C:\\FD\\NODELIST"},
  };
  for (const Case& c : cases) {
    Parsed p(c.args);
    EXPECT_EQ(c.netmail, p.t.run.config.netmailDir.str()) << c.args[0];
    EXPECT_EQ(c.nodelist, p.t.run.config.nodelistDir.str()) << c.args[0];
  }
}

TEST(ParseCommandLine, HelpOnlyAsFirstWord) {
  Parsed help({"?", "RENUM"});
  EXPECT_TRUE(help.stopped);
  EXPECT_FALSE(help.t.run.state.RenumRequested);
  const std::string expected =
      "\n\nHelp on commandline switches:\n\n"
      "-m<msgdir>           take another mail directory\n"
      "-n<msgdir>           take another nodelist directory\n"
      "-l                   work also on local message\n"
      "-r                   toggle pointremapping\n\n"
      "SET <#>              unprotect message\n"
      "UNSET <#>            protect message\n"
      "PROTECT              protect ALL message\n"
      "UNPROT               unprotect ALL message\n"
      "RENUM                renumber messages\n"
      "REMIND               invoke reminder\n\n"
      "COMPILE              force compilation of IDX-file\n"
      "CHKIDX               check IDX-file\n\n"
      "LOOKREQ              show contents of outstanding request\n"
      "LOOKHIS              show request history\n\n";
  EXPECT_EQ(expected, help.t.out);

  Parsed second({"RENUM", "?"});
  EXPECT_FALSE(second.stopped);
  EXPECT_TRUE(second.t.run.state.RenumRequested);
  EXPECT_EQ("", second.t.out);
}

TEST(ParseCommandLine, NumberSyntaxErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"SET"}, "\nSyntax error SET : # is not a numeric value\n"},
      {{"set", "twelve"}, "\nSyntax error SET : # is not a numeric value\n"},
      {{"UnSet"}, "\nSyntax error UNSET : # is not a numeric value\n"},
      {{"UNSET", "12a"}, "\nSyntax error UNSET : # is not a numeric value\n"},
  };
  for (const Case& c : cases) {
    Parsed p(c.args);
    EXPECT_TRUE(p.stopped) << c.args[0];
    EXPECT_EQ(c.text, p.t.out) << c.args[0];
    EXPECT_EQ(14, p.t.console.colour()) << c.args[0];  // left in yellow
  }
}

}  // namespace
