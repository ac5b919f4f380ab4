// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg's command words: which command each word runs, how many words may follow
// it, and what the sysop is told when the count is wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/testutil/testutil.h"
#include "tools/commands.h"

namespace {

// Calls RunVelmorcfg inside the test process and checks its exit code and the two texts it fills.
// One test goes through a table of command words and word counts, comparing only how the texts
// begin; the other lets commands fail on missing files, so that the message shows which path
// reached them. That second test changes VELMOR for the whole process and puts it back at its end.
struct Result {
  int code = 0;
  std::string out, err;
};

Result velmorcfg(const std::vector<std::string>& args) {
  Result r;
  r.code = RunVelmorcfg(args, &r.out, &r.err);
  return r;
}

// Only the start of the usage text, so its later lines can change without touching the table.
const char kUsageStart[] = "Usage: velmorcfg init";

// A wrong count is turned away before the command runs, so words such as "a" need not name real
// files.
TEST(VelmorcfgWords, EachCommandAndItsCountOfWords) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* errStart;  // null: nothing on standard error
    // An empty text here fits any output.
    const char* outStart;
  } cases[] = {
      {{}, 2, "velmorcfg: no command given\nUsage: velmorcfg init", ""},
      {{"-h"}, 0, nullptr, kUsageStart},
      {{"--help", "x", "y"}, 0, nullptr, kUsageStart},  // help ignores what follows
      {{"help"}, 0, nullptr, kUsageStart},
      {{"HELP"}, 2, "velmorcfg: unknown command \"HELP\"\nUsage: velmorcfg init", ""},
      {{"--version"}, 0, nullptr, "velmorcfg (Velmor) "},
      {{"-V", "x"}, 0, nullptr, "velmorcfg (Velmor) "},
      {{"init"}, 0, nullptr, "#"},
      {{"init", "x"},
       2,
       "velmorcfg: init takes no file name; it writes to standard output\n"
       "Usage: velmorcfg init",
       ""},
      {{"compile"}, 2, "velmorcfg: compile needs a configuration text\nUsage: ", ""},
      {{"compile", "a", "b", "c"},
       2,
       "velmorcfg: compile needs a configuration text\nUsage: ",
       ""},
      {{"dump", "a", "b"}, 2, "velmorcfg: dump takes one file name\nUsage: ", ""},
      {{"msgs"}, 2, "velmorcfg: msgs needs the directory of a message area\nUsage: ", ""},
      {{"msgs", "a", "b"},
       2,
       "velmorcfg: msgs needs the directory of a message area\nUsage: ",
       ""},
      {{"try", "a", "b"}, 2, "velmorcfg: try takes at most one directory\nUsage: ", ""},
      {{"frobnicate", "x"},
       2,
       "velmorcfg: unknown command \"frobnicate\"\nUsage: velmorcfg init",
       ""},
  };
  for (const Case& c : cases) {
    // The first case has no words at all, so args[0] would not exist.
    const std::string line = c.args.empty() ? "(none)" : c.args[0];
    Result r = velmorcfg(c.args);
    EXPECT_EQ(c.code, r.code) << line;
    if (c.errStart)
      EXPECT_TRUE(r.err.starts_with(c.errStart)) << line << ": " << r.err;
    else
      EXPECT_EQ("", r.err) << line;
    EXPECT_TRUE(r.out.starts_with(c.outStart)) << line << ": " << r.out;
  }
  EXPECT_EQ(velmorcfg({"-h"}).out, velmorcfg({"--help"}).out);
  EXPECT_TRUE(velmorcfg({"--version"}).out.ends_with("\n"));
}

// The words in range reach the command: a named file is the one read or written, and
// without one the record is the one in $VELMOR.
TEST(VelmorcfgWords, FileNamesReachTheCommand) {
  TempDir d;
  const char* was = std::getenv("VELMOR");
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved =
      was ? std::optional<std::string>(was) : std::nullopt;
  ASSERT_EQ(0, setenv("VELMOR", d.path().c_str(), 1));
  // The directory is new and stays empty, so neither this text nor any VELMOR.SYS in it can be
  // read.
  const std::string missing = d / "missing.cfg";
  struct Case {
    std::vector<std::string> args;
    std::string errPart;
  } cases[] = {
      {{"compile", missing}, "velmorcfg: " + (d / "VELMOR.SYS") + " not written\n"},
      {{"compile", missing, d / "OTHER.SYS"},
       "velmorcfg: " + (d / "OTHER.SYS") + " not written\n"},
      {{"dump"}, "velmorcfg: cannot read " + (d / "VELMOR.SYS") + ": "},
      {{"dump", d / "OTHER.SYS"}, "velmorcfg: cannot read " + (d / "OTHER.SYS") + ": "},
  };
  for (const Case& c : cases) {
    Result r = velmorcfg(c.args);
    // Code 1 instead of 2 shows that the word count was accepted and the command itself failed.
    EXPECT_EQ(1, r.code) << c.args.size() << " " << r.err;
    // Searched for anywhere, since compile first reports the text it can't read and names the
    // record on the next line.
    EXPECT_NE(std::string::npos, r.err.find(c.errPart)) << r.err;
  }
  // The checks in the loop are EXPECTs, so a failed one still gets here and later tests find the
  // old value, or none if there was none.
  if (saved)
    setenv("VELMOR", saved->c_str(), 1);
  else
    unsetenv("VELMOR");
}

}  // namespace
