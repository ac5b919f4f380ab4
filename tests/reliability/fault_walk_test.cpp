// SPDX-License-Identifier: GPL-2.0-or-later
// A failure at every file operation of a whole run. The program runs in-process on a
// fixture system with every kind of message the pipeline treats; one run without a
// failure counts the file operations, and then, for every number N up to that count,
// a fresh copy of the system runs with operation N failing (EIO), and the next
// ordinary run without a failure follows, as after the mailer's next session.
//
// After the failing run: every message file is a version seen in the run that never
// failed (the original or the final one), no message is lost, nothing beside the
// system changed, and the exit code says what happened: a failure reported as an I/O
// error ends with the I/O fault's code (or a robot code, which the exit handling puts
// first); a failure handled in place (a try... call answering false) may end
// normally, and a named reaction (no VELMOR.SYS, an unusable log, an external error)
// ends with its own code. After the rerun: the area is the area of the run that never
// failed, except for BadMail copies made twice, and no temporary file is left.
// Run as root, the system belongs to the mailer's user, as on a real node: after
// either run every file of it still does, whatever the run rewrote or made.
//
// VELMOR_FAULT_WALK_SHOW=1 prints a line for every N: its outcome and its cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/files.h"
#include "run/program.h"
#include "run/run.h"
#include "tests/reliability/judge.h"
#include "tests/reliability/power_loss.h"
#include "tests/reliability/tree.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

// Monday 21 December 2026, 10:30: the dates the runs write are known.
const LocalDateTime kNow = {2026, 12, 21, 1, 10, 30, 0};

// Dora Demo's node 77:100/1 with its alias, two points, every cleaning, copies of bad
// mail, received and sent mail kept in RecMail, and robot exit codes.
constexpr const char* kConfig = R"(SysopName           "Dora Demo"
Alias               "Dora D."
Address             77:100/1.0
Domain              demonet
PointNet            30100
NetmailDir          D:\NETMAIL
NodelistDir         D:\NODELIST
RecMailDir          D:\RECMAIL
BadMailDir          D:\BADMAIL
LogFile             D:\VELMOR.LOG
TransitClearCrash       yes
TransitClearFileAttach  yes
TransitSetPrivate       yes
ClearInTransit          yes
ClearOrphan             yes
DeleteFileRequests      yes
EchomailCheck       yes
CopyBadMail         yes
TimeZone            99
HandleReceivedMail  yes
KeepReceivedMail    yes
KeepSentMail        yes
PointRemapping      yes
Point               "Paul Point" 30100 1 no yes
Point               "Petra Punkt" 30100 2 yes yes
Nodelist            DEMONET.??? 0
CompilePrivateNodes yes
CompileHeldNodes    yes
AreaFixExitCode     5
RaidExitCode        6
LanguageMarker      1
SecondLanguageMarker 1
)";

constexpr uint16_t kPrivate = 0x0001, kCrash = 0x0002, kRecd = 0x0004, kSent = 0x0008,
                   kFileAttached = 0x0010, kInTransit = 0x0020, kOrphan = 0x0040,
                   kLocal = 0x0100, kFileRequest = 0x0800;

std::string z(std::string_view text) { return std::string(text) + '\0'; }

struct FixtureMessage {
  int number;
  std::string bytes;
  int secondsOld = 3600;  // newer than VELMOR.TIM, which is two hours old
  bool readOnly = false;
};

// One stored message: names, route, attributes, kludges and text lines (each ended by
// CR), with a MSGID of its own so it can be followed wherever it goes.
std::string message(int number, std::string_view from, uint16_t origNet,
                    uint16_t origNode, std::string_view to, uint16_t destNet,
                    uint16_t destNode, std::string_view subject, uint16_t attr,
                    const std::vector<std::string>& lines,
                    std::string_view firstLine = {}) {
  MsgFileBuilder b;
  b.from(z(from)).to(z(to)).subject(z(subject)).date("21 Dec 26  08:12:40");
  b.route(origNet, origNode, destNet, destNode).attribute(attr);
  std::string text(firstLine);
  char msgid[64];
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: 77:%u/%u 6a1c%04x\r", origNet, origNode,
                unsigned(number));
  std::vector<std::string> kludges = {
      "\x01INTL 77:" + std::to_string(destNet) + "/" + std::to_string(destNode) +
      " 77:" + std::to_string(origNet) + "/" + std::to_string(origNode) + "\r"};
  for (const std::string& l : lines)
    if (l.starts_with("\x01")) kludges.push_back(l + "\r");
  for (const std::string& k : kludges) text += k;
  text += msgid;
  for (const std::string& l : lines)
    if (!l.starts_with("\x01")) text += l + "\r";
  return b.file(text);
}

std::vector<FixtureMessage> fixtureMessages() {
  std::vector<FixtureMessage> m;
  auto add = [&](FixtureMessage f) { m.push_back(std::move(f)); };
  add({1, message(1, "Tom Traveller", 200, 3, "Tina Target", 300, 4, "Transit",
                  kCrash | kInTransit, {"Passing through."})});
  add({2, message(2, "Uma Sender", 200, 5, "Nobody Home", 300, 999, "To nowhere",
                  kPrivate | kInTransit, {"Node 300/999 is not listed."})});
  add({3, message(3, "Otto Unknown", 999, 9, "Dora Demo", 100, 1, "From nowhere",
                  kPrivate, {"Net 999 is not listed."})});
  add({5, message(5, "Eve Echo", 200, 7, "All", 100, 1, "Astray", kPrivate,
                  {"Echomail in netmail."}, "AREA:DEMO.CHAT\r")});
  add({6, message(6, "Alan Linkup", 200, 1, "AreaFix", 100, 1, "secret", kPrivate,
                  {"+DEMO.CHAT"})});
  // Seen by an earlier run: older than VELMOR.TIM, left alone (RENUM moves it).
  add({7,
       message(7, "Gus Weber", 100, 2, "Dora Demo", 100, 1, "Old news", kPrivate,
               {"An old one."}),
       3 * 3600});
  add({8, message(8, "Ralf Reader", 300, 2, "Dora Demo", 100, 1, "Already read",
                  kPrivate | kRecd, {"Read."})});
  add({9, message(9, "Ralf Reader", 300, 2, "Paul Point", 100, 1, "For Paul", kPrivate,
                  {"\x01TOPT 1", "To the point-net form."})});
  add({10, message(10, "Tina Target", 300, 4, "Dora D.", 100, 1, "Alias", kPrivate,
                   {"To an alias."})});
  add({12, message(12, "Dora Demo", 100, 1, "Carl Carver", 100, 2, "Sent",
                   kPrivate | kLocal | kSent, {"Sent by Dora."})});
  add({13, message(13, "Rosa Ortner", 100, 3, "Dora Demo", 100, 1, "FILES", kFileRequest,
                   {})});
  add({14, message(14, "Nemo Nobody", 999, 1, "Nix Niemand", 998, 2, "Both unlisted",
                   kPrivate, {"Neither end is listed."})});
  add({15, message(15, "Paul Point", 30100, 1, "Walt Abel", 300, 1, "From Paul",
                   kPrivate | kLocal, {"Written at the point."})});
  add({17, message(17, "Ralf Reader", 300, 2, "Petra Punkt", 30100, 2, "For Petra",
                   kPrivate, {"To the 4D point."})});
  add({18,
       message(18, "Gus Weber", 100, 2, "Dora Demo", 100, 1, "Read-only", kPrivate,
               {"Marked read-only."}),
       3600, true});
  add({19, message(19, "Tom Traveller", 200, 3, "Pia Dorn", 300, 5, "file.zip",
                   kPrivate | kInTransit | kFileAttached | kOrphan,
                   {"A file attach in transit."})});
  return m;
}

// The fixture system in `sys`: the configuration compiled by velmorcfg, the demo
// nodelist (no index yet: the first run compiles it), the netmail area with
// VELMOR.TIM two hours old and LASTREAD at 10, and one message in RecMail.
void writeSystem(const std::string& sys) {
  for (const char* sub : {"netmail", "nodelist", "recmail", "badmail"})
    makeDirs(sys + "/" + sub);
  writeBytes(sys + "/velmor.cfg", kConfig);
  writeBytes(sys + "/nodelist/DEMONET.355",
             readBytes(VELMOR_SOURCE_DIR "/demo/nodelist/DEMONET.355"));
  ProgramResult r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "VELMOR.SYS"},
                               sys, {{"VELMOR", sys}, {"VELMOR_DRIVE_D", sys}});
  if (r.exitCode != 0) throw std::runtime_error("velmorcfg compile: " + r.out + r.err);
  ageFile(sys + "/nodelist/DEMONET.355", 86400);
  for (const FixtureMessage& f : fixtureMessages()) {
    std::string path = sys + "/netmail/" + std::to_string(f.number) + ".MSG";
    writeBytes(path, f.bytes);
    ageFile(path, f.secondsOld);
    if (f.readOnly) chmod(path.c_str(), 0444);
  }
  writeBytes(sys + "/netmail/LASTREAD", std::string("\x0a\0\0\0", 4));
  ageFile(sys + "/netmail/LASTREAD", 7200);
  writeBytes(sys + "/netmail/VELMOR.TIM", "");
  ageFile(sys + "/netmail/VELMOR.TIM", 7200);
  writeBytes(sys + "/recmail/1.MSG",
             message(1, "Gus Weber", 100, 2, "Dora Demo", 100, 1, "Kept",
                     kPrivate | kRecd, {"Kept long ago."}));
  ageFile(sys + "/recmail/1.MSG", 86400);
  ageFile(sys + "/velmor.cfg", 86400);
  ageFile(sys + "/VELMOR.SYS", 86400);
}

// What one in-process run did.
struct Outcome {
  int code = -1;
  std::string out, err;
  uint64_t operations = 0;
  bool robot = false;  // AreaFix or Raid mail was seen
};

// Runs velmor in-process in `sys` (its start directory) with `args`; file operation
// `failAt` fails (0: none). Standard error is caught in `errFile`. `groupFiles` bounds
// the staged files of a group commit (0: the run's own bound).
Outcome runWithFault(const std::string& sys, const std::vector<std::string>& args,
                     uint64_t failAt, const std::string& errFile, size_t groupFiles = 0) {
  setenv("VELMOR", sys.c_str(), 1);
  setenv("VELMOR_DRIVE_D", sys.c_str(), 1);
  std::string saved = std::filesystem::current_path().string();
  if (chdir(sys.c_str()) != 0) throw std::runtime_error("cannot enter " + sys);
  std::fflush(stderr);
  int savedErr = dup(2);
  FILE* err = std::fopen(errFile.c_str(), "w");
  dup2(fileno(err), 2);
  Outcome o;
  {
    Console console(&o.out, "");
    FixedClock clock(kNow);
    Platform os{console, clock, args};
    auto run = std::make_unique<Run>(os);
    if (groupFiles) run->commitBatchFiles = groupFiles;
    failFileOperation(failAt);
    o.code = VelmorMain(*run);
    o.operations = fileOperationCount();
    failFileOperation(0);
    o.robot = run->state.AreaFixDetected || run->state.RaidDetected;
  }
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  std::fclose(err);
  o.err = readBytes(errFile);
  if (chdir(saved.c_str()) != 0) throw std::runtime_error("cannot enter " + saved);
  return o;
}

// The mailer's user and group, who own the system when the walk runs as root.
constexpr uid_t kMailer = 1234;
constexpr gid_t kMailerGroup = 1234;

// Gives every entry of `sys` to the mailer, when the walk may (as root).
void giveToMailer(const std::string& sys) {
  if (geteuid() != 0) return;
  if (lchown(sys.c_str(), kMailer, kMailerGroup) != 0)
    throw std::runtime_error("cannot give " + sys + " away");
  for (const auto& e : std::filesystem::recursive_directory_iterator(sys))
    if (lchown(e.path().c_str(), kMailer, kMailerGroup) != 0)
      throw std::runtime_error("cannot give " + e.path().string() + " away");
}

// The entries of `sys` that no longer belong to the mailer, one a line; empty when
// the walk does not run as root.
std::string notTheMailers(const std::string& sys) {
  if (geteuid() != 0) return {};
  std::string out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(sys)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) == 0 &&
        (st.st_uid != kMailer || st.st_gid != kMailerGroup))
      out += e.path().string() + " belongs to " + std::to_string(st.st_uid) + ":" +
             std::to_string(st.st_gid) + "\n";
  }
  return out;
}

// The system's tree, with the serial numbers of the run's own MSGIDs masked.
Tree areaTree(const std::string& sys) {
  Tree t = snapshot(sys);
  maskOwnMsgids(&t, "@demonet");
  return t;
}

const std::vector<std::string> kAreaFolders = {"netmail", "recmail", "badmail",
                                               "nodelist"};

// The cause an I/O error line names: "open /path: Input/output error".
std::string ioCause(const std::string& err) {
  size_t at = err.find("velmor: I/O error: ");
  if (at == std::string::npos) return {};
  size_t end = err.find('\n', at);
  return err.substr(at + 19,
                    end == std::string::npos ? std::string::npos : end - at - 19);
}

struct Shape {
  const char* name;
  std::vector<std::string> args;
  int normalCode;         // the exit code of the run that never fails
  size_t groupFiles = 0;  // the bound on a group commit's staged files (0: the run's)
};

struct Figures {
  uint64_t operations = 0, ioFaults = 0, robotFirst = 0, handledInPlace = 0,
           namedReactions = 0, headerSteps = 0, badMailTwins = 0, secondLooks = 0,
           timesNotKept = 0, temporariesLeft = 0;
};

// The heading of what a failing run is judged on: the shape, the operation failing,
// the cause velmor named, the exit code, and what it wrote on standard error.
std::string faultHeading(const Shape& shape, uint64_t n, uint64_t operations,
                         const std::string& cause, const Outcome& failed) {
  std::string where = shape.name;
  where += ": operation " + std::to_string(n);
  where += " of " + std::to_string(operations);
  where += " failing (";
  where += cause.empty() ? "no I/O error reported" : cause;
  where += "), exit " + std::to_string(failed.code);
  where += "\n" + failed.err;
  return where;
}

enum class ExitKind { IoFault, RobotCodeFirst, HandledInPlace, NamedReaction };

const char* exitKindName(ExitKind kind) {
  switch (kind) {
    case ExitKind::IoFault:
      return "I/O fault";
    case ExitKind::RobotCodeFirst:
      return "I/O fault, robot code first";
    case ExitKind::HandledInPlace:
      return "handled in place";
    case ExitKind::NamedReaction:
      return "named reaction";
  }
  return "?";
}

// Checks the exit code of the run that failed with `cause` (empty: no I/O error
// reported) and counts it in `fig`: an I/O fault ends with its own code, or the robot
// code when robot mail was seen first; a failure handled in place ends normally; any
// other is a named reaction with its own code and its cause on standard error.
ExitKind judgeExitCode(const Shape& shape, const Outcome& failed,
                       const std::string& cause, const std::string& where, Figures* fig) {
  if (!cause.empty()) {
    if (failed.robot && failed.code != kExitIoFault) {
      ++fig->robotFirst;
      EXPECT_EQ(shape.normalCode, failed.code) << where;
      return ExitKind::RobotCodeFirst;
    }
    ++fig->ioFaults;
    EXPECT_EQ(kExitIoFault, failed.code) << where;
    return ExitKind::IoFault;
  }
  if (failed.code == shape.normalCode || (failed.code == 0 && !failed.robot)) {
    ++fig->handledInPlace;
    return ExitKind::HandledInPlace;
  }
  ++fig->namedReactions;
  // No VELMOR.SYS, a log that can't be used, or an external error with its
  // VELMOR.ERR; each says its cause on standard error.
  EXPECT_TRUE(failed.code == kExitNoConfig || failed.code == kExitLogUnusable ||
              (failed.code >= 12 && failed.code <= 19))
      << where;
  EXPECT_NE(std::string::npos, failed.err.find("velmor: ")) << where;
  return ExitKind::NamedReaction;
}

// The line VELMOR_FAULT_WALK_SHOW prints for operation `n`: its outcome and its cause.
void showFault(const Shape& shape, uint64_t n, ExitKind exitKind, const Outcome& failed,
               const Outcome& again, const Leftovers& left, const std::string& cause) {
  std::printf("%s N=%llu %s exit %d, rerun %d%s%s%s: %s\n", shape.name,
              static_cast<unsigned long long>(n), exitKindName(exitKind), failed.code,
              again.code, left.badMailTwins ? ", BadMail copy made twice" : "",
              left.secondLooks ? ", second look" : "",
              left.timesNotKept ? ", time not kept" : "",
              cause.empty() ? printable(failed.err, 200).c_str() : cause.c_str());
}

Figures walkShape(const Shape& shape) {
  const bool show = std::getenv("VELMOR_FAULT_WALK_SHOW") != nullptr;
  const char* only = std::getenv("VELMOR_FAULT_WALK_ONLY");
  Figures fig;
  TempDir root;
  const std::string tmpl = root / "template", sys = root / "sys",
                    sentinel = root / "sentinel", errFile = root / "stderr.txt";
  writeSystem(tmpl);
  // A folder beside the system, as another program's files would lie.
  makeDirs(sentinel + "/sub");
  writeBytes(sentinel + "/1.MSG",
             message(1, "Beside", 100, 2, "Dora Demo", 100, 1, "No", 0, {"x"}));
  writeBytes(sentinel + "/VELMOR.TIM", "");
  writeBytes(sentinel + "/sub/LASTREAD", std::string("\x05\0\0\0", 4));
  ageFile(sentinel + "/1.MSG", 3600);
  const Tree besideBefore = snapshot(sentinel);

  copyTree(tmpl, sys);
  giveToMailer(sys);
  const Tree original = areaTree(sys);
  // Times after this are the runs' own: the fixture's lie an hour and more back, and
  // the file system's clock may lag the wall clock by a tick.
  const FileTime start = {wallClockNow().sec - 60, 0};
  const Outcome clean = runWithFault(sys, shape.args, 0, errFile, shape.groupFiles);
  EXPECT_EQ(shape.normalCode, clean.code) << clean.out << clean.err;
  EXPECT_EQ("", clean.err);
  const Tree final = areaTree(sys);
  EXPECT_EQ(std::vector<std::string>{}, temporaries(final));
  EXPECT_EQ("", notTheMailers(sys));
  fig.operations = clean.operations;
  const Reference ref(original, final, start, {"nodelist/VELMOR.IDX"});
  EXPECT_LT(5u, messageFiles(final).size());

  for (uint64_t n = 1; n <= clean.operations; ++n) {
    if (only && std::strtoull(only, nullptr, 10) != n) continue;
    removeTree(sys);
    copyTree(tmpl, sys);
    giveToMailer(sys);
    const Outcome failed = runWithFault(sys, shape.args, n, errFile, shape.groupFiles);
    const std::string cause = ioCause(failed.err);
    const std::string where = faultHeading(shape, n, clean.operations, cause, failed);

    EXPECT_EQ("", treeDifference(besideBefore, snapshot(sentinel), {"."}, start))
        << where;
    const ExitKind exitKind = judgeExitCode(shape, failed, cause, where, &fig);
    const bool inPlace = exitKind == ExitKind::HandledInPlace;
    EXPECT_EQ("", ref.stoppedProblems(areaTree(sys), &fig.headerSteps)) << where;
    EXPECT_EQ("", notTheMailers(sys)) << where;

    // The next ordinary run. A time change refused and handled in place may leave one
    // file without its old time.
    const Outcome again = runWithFault(sys, shape.args, 0, errFile, shape.groupFiles);
    EXPECT_EQ("", again.err) << where;
    EXPECT_EQ("", notTheMailers(sys)) << where << "after the rerun";
    Leftovers left;
    EXPECT_EQ("", ref.rerunProblems(areaTree(sys), kAreaFolders, inPlace ? 1 : 0, &left))
        << where << "after the rerun (exit " << again.code << ")\n"
        << again.out;
    // Stale temporaries are removed at the start of a run once the file layer's
    // hardening has landed; until then this check names the ones a run left.
    EXPECT_EQ(std::vector<std::string>{}, left.temporaries) << where;
    fig.temporariesLeft += left.temporaries.size();
    fig.badMailTwins += uint64_t(left.badMailTwins);
    fig.secondLooks += left.secondLooks ? 1 : 0;
    fig.timesNotKept += left.timesNotKept ? 1 : 0;
    if (only)
      std::printf("%s\n%s\nrerun:\n%s\n", where.c_str(), failed.out.c_str(),
                  again.out.c_str());
    if (show) showFault(shape, n, exitKind, failed, again, left, cause);
  }
  return fig;
}

void report(const Shape& shape, const Figures& f) {
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "%s: %llu file operations walked, each failing once: I/O fault exits %llu, robot "
      "code first %llu, handled in place %llu, named reactions %llu; header steps seen "
      "%llu; after the rerun: BadMail copies made twice %llu, reruns with a second look "
      "%llu, with a time not kept %llu, temporaries left %llu\n",
      shape.name, u(f.operations), u(f.ioFaults), u(f.robotFirst), u(f.handledInPlace),
      u(f.namedReactions), u(f.headerSteps), u(f.badMailTwins), u(f.secondLooks),
      u(f.timesNotKept), u(f.temporariesLeft));
}

TEST(FaultWalk, EveryOperationOfAnOrdinaryRun) {
  Shape shape{"velmor", {}, 5};
  report(shape, walkShape(shape));
}

TEST(FaultWalk, EveryOperationOfARenumberingRun) {
  Shape shape{"velmor RENUM", {"RENUM"}, 5};
  report(shape, walkShape(shape));
}

TEST(FaultWalk, EveryOperationOfAnUnprotectingRun) {
  Shape shape{"velmor UNPROT", {"UNPROT"}, 0};
  report(shape, walkShape(shape));
}

// The group commit published every three staged files: a fault in the staging, the
// flush or the publishing of one group, with groups published before it and after.
TEST(FaultWalk, EveryOperationOfARunInSmallGroups) {
  Shape shape{"velmor, groups of 3 files", {}, 5, 3};
  report(shape, walkShape(shape));
}

// What the power-loss model finds over a run of velmor with `args` in `sys`, judged
// against `ref`: after every operation, the trees a power loss may leave; at each
// renewal of VELMOR.TIM and at the end, what of the area is not yet on disk.
struct PowerLossFigures {
  uint64_t operations = 0, renewals = 0, flushes = 0;
  std::string problems;  // the first few, each a paragraph
};

PowerLossFigures powerLoss(const std::string& sys, const std::vector<std::string>& args,
                           size_t groupFiles, const Reference& ref,
                           const std::string& errFile) {
  PowerLossModel model(sys);
  PowerLossFigures f;
  uint64_t headerSteps = 0;
  recordFileOperations([&](const FileOperationRecord& op) {
    ++f.operations;
    model.apply(op);
    if (f.problems.size() > 4000) return;
    if (op.kind == FileOperationRecord::Kind::SyncFileSystem) ++f.flushes;
    if (op.kind == FileOperationRecord::Kind::Open && (op.flags & O_TRUNC) &&
        model.relative(op.path) == "netmail/VELMOR.TIM") {
      ++f.renewals;
      const std::string pending = model.notDurable(kMessageFolders);
      if (!pending.empty())
        f.problems += "VELMOR.TIM renewed at operation " + std::to_string(f.operations) +
                      " while not on disk:\n" + pending;
    }
    for (bool newNames : {true, false}) {
      Tree after = model.afterPowerLoss(newNames);
      maskOwnMsgids(&after, "@demonet");
      const std::string p = ref.stoppedProblems(after, &headerSteps);
      if (!p.empty())
        f.problems += "a power loss after operation " + std::to_string(f.operations) +
                      (newNames ? " (names as made)" : " (names as synced)") + ":\n" + p;
    }
  });
  const Outcome run = runWithFault(sys, args, 0, errFile, groupFiles);
  recordFileOperations({});
  EXPECT_EQ(args.empty() ? 5 : 0, run.code) << run.out << run.err;
  const std::string pending = model.notDurable(kMessageFolders);
  if (!pending.empty()) f.problems += "not on disk when the run ended:\n" + pending;
  return f;
}

// A power loss after any operation of a run: the fault seam records the operations,
// and the model keeps of them only what a completed flush made durable (data, and
// names as far as their directory was synced; the names made since may survive too).
// No message file is then empty, cut or in two places outside BadMail, none is lost,
// and VELMOR.TIM is renewed only when every change of the area it covers is on disk.
// An UNPROT run over what the ordinary run left writes headers in place: they too are
// on disk when it ends.
TEST(PowerLoss, NoMessageIsEmptyOrCutAndTheStampCoversOnlyWhatIsOnDisk) {
  TempDir root;
  const std::string tmpl = root / "template", sys = root / "sys", done = root / "done",
                    errFile = root / "stderr.txt";
  writeSystem(tmpl);
  copyTree(tmpl, sys);
  const Tree original = areaTree(sys);
  const FileTime start = {wallClockNow().sec - 60, 0};
  const Outcome clean = runWithFault(sys, {}, 0, errFile);
  ASSERT_EQ(5, clean.code) << clean.out << clean.err;
  const Tree cleanEnd = areaTree(sys);
  const Reference ref(original, cleanEnd, start, {"nodelist/VELMOR.IDX"});
  copyTree(sys, done);
  const Outcome unprot = runWithFault(sys, {"UNPROT"}, 0, errFile);
  ASSERT_EQ(0, unprot.code) << unprot.out << unprot.err;
  const Reference unprotRef(cleanEnd, areaTree(sys), start, {"nodelist/VELMOR.IDX"});

  struct Case {
    const char* name;
    std::string from;
    std::vector<std::string> args;
    size_t groupFiles;
    const Reference& ref;
    uint64_t renewals, minFlushes;
  };
  const Case cases[] = {
      {"the run's own groups", tmpl, {}, 0, ref, 1, 1},
      {"groups of 3 files", tmpl, {}, 3, ref, 1, 2},
      {"UNPROT, headers written in place", done, {"UNPROT"}, 0, unprotRef, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeTree(sys);
    copyTree(c.from, sys);
    const PowerLossFigures f = powerLoss(sys, c.args, c.groupFiles, c.ref, errFile);
    EXPECT_EQ("", f.problems);
    EXPECT_EQ(c.renewals, f.renewals);
    EXPECT_LE(c.minFlushes, f.flushes);
    std::printf("%s: power loss after each of %llu operations, %llu flushes: %s\n",
                c.name, static_cast<unsigned long long>(f.operations),
                static_cast<unsigned long long>(f.flushes),
                f.problems.empty() ? "no message empty or cut" : "problems");
  }
}

}  // namespace
