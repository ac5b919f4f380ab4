// SPDX-License-Identifier: GPL-2.0-or-later
// Kills at many points of the built programs: velmor over a large area of every kind of
// message, velmor RENUM over an area with gaps, a velmor run that compiles a newer
// nodelist, and velmorcfg compile. A preloaded library (kill_shim.cpp) counts the calls
// that open, write, sync, rename, link, remove or change a file; a first run counts
// them without a kill and is the run that never stops. Then, for points spread evenly
// over the count (every point with VELMOR_KILL_WALK=all), a fresh copy of the system
// runs killed (SIGKILL) at that call, and the next ordinary run follows.
//
// After the kill: every message file is a version the run that never stops knows (or
// an in-place header step of one), nothing is lost or in two places, the index and
// VELMOR.SYS are the old or the complete new file, and nothing beside the system
// changed. After the rerun: the area is the uninterrupted run's, except for the
// differences a stop may leave (BadMail copies made twice, second looks, one time),
// and no temporary file is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/judge.h"
#include "tests/reliability/tree.h"
#include "tests/testutil/testutil.h"

namespace {

// The clock stands still, so the runs write the same dates.
constexpr const char* kWhen = "2014-05-02 12:30:00";

std::string python3() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string exe = dirs.substr(at, end - at) + "/python3";
    if (access(exe.c_str(), X_OK) == 0) return exe;
    at = end + 1;
  }
  return {};
}

// What the preloaded library said of a run: killed, or the calls it counted.
struct ShimReport {
  bool killed = false;
  uint64_t calls = 0;
};

// One program started in the system directory, the clock frozen as in the end-to-end
// tests; `kill` is the VELMOR_KILL_AT of the preloaded library (0: none). `report`
// gets what the library said, `trace` the names of the calls it counted.
ProgramResult start(const std::string& sys, const std::string& exe,
                    const std::vector<std::string>& args, uint64_t kill = 0,
                    ShimReport* report = nullptr,
                    std::vector<std::string>* trace = nullptr) {
  const std::string reportFile = sys + ".report";
  std::remove(reportFile.c_str());
  std::map<std::string, std::string> env = {
      {"VELMOR", sys},
      {"VELMOR_DRIVE_D", sys},
      {"LD_PRELOAD", VELMOR_KILL_SHIM},  // the clock's library goes after it
      {"VELMOR_KILL_PROGRAM", exe.substr(exe.rfind('/') + 1)},
      {"VELMOR_KILL_COUNT", reportFile},
  };
  if (kill) env["VELMOR_KILL_AT"] = std::to_string(kill);
  const std::string traceFile = sys + ".trace";
  if (trace) env["VELMOR_KILL_TRACE"] = traceFile;
  ProgramResult r = runProgramAt(kWhen, exe, args, sys, env);
  std::string said = readBytes(reportFile);
  std::remove(reportFile.c_str());
  if (trace) {
    trace->clear();
    const std::string calls = readBytes(traceFile);
    for (size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos;
         at = end + 1)
      trace->push_back(calls.substr(at, end - at));
    std::remove(traceFile.c_str());
  }
  ShimReport got;
  long pid = 0, parent = 0;
  char word[16] = {0};
  if (std::sscanf(said.c_str(), "%15s %ld %ld", word, &pid, &parent) == 3) {
    got.killed = std::string(word) == "killed";
    if (!got.killed) got.calls = std::strtoull(word, nullptr, 10);
  }
  if (report) *report = got;
  return r;
}

// The system's tree, with the serial numbers of the runs' own MSGIDs masked.
Tree areaTree(const std::string& sys) {
  Tree t = snapshot(sys);
  maskOwnMsgids(&t, "@benchnet");
  return t;
}

struct Shape {
  const char* name;
  std::function<void(const std::string& sys)> build;  // the system before the run
  std::string exe;
  std::vector<std::string> args;
  std::vector<std::string> folders;     // compared after the rerun
  std::vector<std::string> wholeFiles;  // old or new, never anything between
  size_t sample;                        // kill points unless VELMOR_KILL_WALK=all
  // Run after the program, with the clean run and with each rerun: a velmor run after
  // velmorcfg, as the mailer starts it next.
  bool velmorAfter = false;
  // Kill points of their own besides the sample, chosen from the names of the calls
  // of the run that never stops.
  std::function<std::vector<uint64_t>(const std::vector<std::string>&)> around = nullptr;
};

// The points of a group commit's phases: the last staging calls before each flush
// (syncfs), the flush, the first renames and links that publish after it, and the
// directory syncs (fsync) that end the group with the calls right after them.
std::vector<uint64_t> aroundTheFlushes(const std::vector<std::string>& calls) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != "syncfs") continue;
    for (size_t k = i > 3 ? i - 3 : 0; k <= i + 3 && k < calls.size(); ++k)
      out.push_back(k + 1);  // calls are counted from 1
    int published = 0;
    for (size_t j = i + 1; j < calls.size() && calls[j] != "syncfs"; ++j) {
      const std::string& c = calls[j];
      if ((c == "rename" || c == "renameat2" || c == "link") && published++ < 4)
        out.push_back(j + 1);
      if (c == "fsync")
        for (size_t k = j; k <= j + 2 && k < calls.size(); ++k) out.push_back(k + 1);
    }
  }
  return out;
}

struct Figures {
  uint64_t calls = 0, ownPoints = 0, kills = 0, notReached = 0, headerSteps = 0,
           badMailTwins = 0, secondLooks = 0, timesNotKept = 0, temporariesLeft = 0;
};

// `count` points from 1 to `calls`, evenly spread, the last calls always among them
// (the end of a run renames, renews VELMOR.TIM and closes the log). A sanitizer build
// runs a third of them: its programs are slower.
std::vector<uint64_t> killPoints(uint64_t calls, size_t count) {
#ifdef VELMOR_SANITIZED
  count = std::max<size_t>(count / 3, 8);
#endif
  const char* walk = std::getenv("VELMOR_KILL_WALK");
  std::vector<uint64_t> out;
  if ((walk && std::string(walk) == "all") || calls <= count) {
    for (uint64_t n = 1; n <= calls; ++n) out.push_back(n);
    return out;
  }
  for (size_t i = 0; i < count; ++i) out.push_back(1 + i * (calls - 1) / (count - 1));
  for (uint64_t n = calls > 6 ? calls - 6 : 1; n <= calls; ++n) out.push_back(n);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Figures killWalk(const Shape& shape) {
  Figures fig;
  TempDir root;
  const std::string tmpl = root / "template", sys = root / "sys",
                    sentinel = root / "sentinel";
  shape.build(tmpl);
  makeDirs(sentinel);
  writeBytes(sentinel + "/1.msg", std::string(190, 'x') + '\0');
  writeBytes(sentinel + "/VELMOR.TIM", "");
  const Tree besideBefore = snapshot(sentinel);

  copyTree(tmpl, sys);
  const Tree original = areaTree(sys);
  // Times after this are the runs' own; the fixture's lie an hour and more back.
  const FileTime since = {wallClockNow().sec - 60, 0};
  ShimReport counted;
  std::vector<std::string> calls;
  const ProgramResult clean =
      start(sys, shape.exe, shape.args, 0, &counted, shape.around ? &calls : nullptr);
  const int normalCode = clean.exitCode;
  EXPECT_TRUE(normalCode == 0 || normalCode == 5) << clean.out << clean.err;
  fig.calls = counted.calls;
  if (shape.velmorAfter) {
    ProgramResult next = start(sys, VELMOR_EXE, {});
    EXPECT_EQ(0, next.exitCode) << next.out << next.err;
  }
  EXPECT_LT(0u, fig.calls);
  const Reference ref(original, areaTree(sys), since, shape.wholeFiles);
  EXPECT_EQ(std::vector<std::string>{}, temporaries(ref.final()));

  std::vector<uint64_t> points = killPoints(fig.calls, shape.sample);
  if (shape.around) {
    const std::vector<uint64_t> own = shape.around(calls);
    EXPECT_FALSE(own.empty()) << shape.name << ": no point of its own among the calls";
    points.insert(points.end(), own.begin(), own.end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    fig.ownPoints = own.size();
  }
  for (uint64_t n : points) {
    removeTree(sys);
    copyTree(tmpl, sys);
    ShimReport said;
    const ProgramResult killed = start(sys, shape.exe, shape.args, n, &said);
    const std::string where = std::string(shape.name) + ": killed at call " +
                              std::to_string(n) + " of " + std::to_string(fig.calls);
    if (!said.killed) {
      // The run ended before that call: its calls differ a little from run to run.
      ++fig.notReached;
      EXPECT_EQ(normalCode, killed.exitCode) << where << killed.err;
    } else {
      ++fig.kills;
    }
    EXPECT_EQ("", ref.stoppedProblems(areaTree(sys), &fig.headerSteps)) << where;
    EXPECT_EQ("", treeDifference(besideBefore, snapshot(sentinel), {"."}, since))
        << where;

    const ProgramResult again = start(sys, shape.exe, shape.args);
    // A kill after VELMOR.TIM was renewed leaves nothing new for the rerun.
    EXPECT_TRUE(again.exitCode == normalCode || again.exitCode == 0)
        << where << ": rerun exit " << again.exitCode << "\n"
        << again.err;
    if (shape.velmorAfter) {
      ProgramResult next = start(sys, VELMOR_EXE, {});
      EXPECT_EQ(0, next.exitCode) << where << next.out << next.err;
    }
    Leftovers left;
    // The message the kill came in may keep the time of the killed run.
    EXPECT_EQ("", ref.rerunProblems(areaTree(sys), shape.folders, 1, &left))
        << where << ", after the rerun\n"
        << again.out;
    for (const std::string& path : shape.wholeFiles)
      EXPECT_EQ(ref.final().at(path).bytes, areaTree(sys).at(path).bytes)
          << where << path;
    // Stale temporaries are removed at the start of a run once the file layer's
    // hardening has landed; until then this check names the ones a kill left.
    EXPECT_EQ(std::vector<std::string>{}, left.temporaries) << where;
    fig.temporariesLeft += left.temporaries.size();
    fig.badMailTwins += uint64_t(left.badMailTwins);
    fig.secondLooks += left.secondLooks ? 1 : 0;
    fig.timesNotKept += left.timesNotKept ? 1 : 0;
  }
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "%s: %llu counted calls, %llu points around the flushes, %llu kills survived, %llu "
      "points not reached; header steps seen %llu; after the rerun: BadMail copies made "
      "twice %llu, reruns with a second look %llu, with a time not kept %llu, "
      "temporaries left %llu\n",
      shape.name, u(fig.calls), u(fig.ownPoints), u(fig.kills), u(fig.notReached),
      u(fig.headerSteps), u(fig.badMailTwins), u(fig.secondLooks), u(fig.timesNotKept),
      u(fig.temporariesLeft));
  return fig;
}

// The benchmark's generators write the systems: gen_area.py the configuration and
// the messages, gen_nodelist.py the nodelists.
class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = python3();
    if (python_.empty()) GTEST_SKIP() << "no python3 to write the large area with";
    if (access(kFaketimeLib, R_OK) != 0)
      GTEST_SKIP() << "no " << kFaketimeLib << " (Debian package libfaketime)";
  }
  void script(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> all = {VELMOR_SOURCE_DIR "/bench/" + name};
    all.insert(all.end(), args.begin(), args.end());
    ProgramResult r = runProgram(python_, all, "/");
    ASSERT_EQ(0, r.exitCode) << name << r.err;
  }
  // gen_area.py's system with its nodelist of `lines` lines compiled into the index,
  // the configuration compiled, and no messages yet; VELMOR.TIM an hour old.
  void buildSystem(const std::string& sys, int lines) {
    script("gen_area.py", {sys, "0"});
    script("gen_nodelist.py", {std::to_string(lines), sys + "/nodelist/BENCHNET.121"});
    ageFile(sys + "/nodelist/BENCHNET.121", 7200);
    ProgramResult cfg =
        start(sys, VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"});
    ASSERT_EQ(0, cfg.exitCode) << cfg.out << cfg.err;
    ProgramResult first = start(sys, VELMOR_EXE, {});
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    ASSERT_TRUE(exists(sys + "/nodelist/VELMOR.IDX"));
    ageFile(sys + "/nodelist/VELMOR.IDX", 7000);
    std::remove((sys + "/VELMOR.LOG").c_str());
  }
  // The messages an hour old, VELMOR.TIM as given.
  static void age(const std::string& sys, int stampSecondsAgo) {
    for (const std::string& folder : kMessageFolders)
      for (const auto& [name, e] : subtree(snapshot(sys), folder))
        if (!e.isDir) ageFile(pathIn(pathIn(sys, folder), name), 3600);
    ageFile(sys + "/netmail/VELMOR.TIM", stampSecondsAgo);
  }
  std::string python_;
};

const std::vector<std::string> kAll = {"netmail", "recmail", "badmail", "nodelist"};

TEST_F(KillTest, FullRunOverALargeArea) {
  Shape shape{"velmor, 300 messages of every kind",
              [&](const std::string& sys) {
                buildSystem(sys, 3000);
                script("gen_area.py", {sys, "300"});
                age(sys, 7200);
              },
              VELMOR_EXE,
              {},
              kAll,
              {"nodelist/VELMOR.IDX"},
              70};
  // 300 messages make two groups of commits: killed in the staging, the flush and the
  // publishing of each.
  shape.around = aroundTheFlushes;
  killWalk(shape);
}

TEST_F(KillTest, RenumberingALargeArea) {
  Shape shape{"velmor RENUM, 250 messages in 400 numbers",
              [&](const std::string& sys) {
                buildSystem(sys, 3000);
                script("gen_area.py", {sys, "400", "--gaps", "150"});
                writeBytes(sys + "/netmail/LASTREAD", std::string("\x2c\x01\0\0", 4));
                age(sys, 60);  // nothing new: the run renumbers only
              },
              VELMOR_EXE,
              {"RENUM"},
              kAll,
              {"nodelist/VELMOR.IDX"},
              50};
  killWalk(shape);
}

TEST_F(KillTest, CompilingANewerNodelist) {
  Shape shape{"velmor compiling a newer nodelist of 20000 lines",
              [&](const std::string& sys) {
                buildSystem(sys, 3000);
                script("gen_area.py", {sys, "20"});
                age(sys, 60);
                script("gen_nodelist.py", {"20000", sys + "/nodelist/BENCHNET.122"});
                ageFile(sys + "/nodelist/BENCHNET.122", 1800);
              },
              VELMOR_EXE,
              {},
              kAll,
              {"nodelist/VELMOR.IDX"},
              30};
  killWalk(shape);
}

TEST_F(KillTest, CompilingTheConfiguration) {
  Shape shape{"velmorcfg compile",
              [&](const std::string& sys) {
                buildSystem(sys, 3000);
                age(sys, 60);
                // A changed configuration to compile over the old record.
                std::string cfg = readBytes(sys + "/velmor.cfg");
                size_t at = cfg.find("AreaFixExitCode     5");
                ASSERT_NE(std::string::npos, at);
                cfg[at + 20] = '7';
                writeBytes(sys + "/velmor.cfg", cfg);
              },
              VELMORCFG_EXE,
              {"compile", "velmor.cfg", "VELMOR.SYS"},
              kAll,
              {"VELMOR.SYS"},
              30,
              true};
  killWalk(shape);
}

}  // namespace
