// SPDX-License-Identifier: GPL-2.0-or-later
// velmor and velmorcfg on areas that others fill: symlinks that point out of the
// system, FIFOs and devices where files belong, files beyond what their format holds,
// temporary files an interrupted run left, odd sizes and fields. Nothing outside the
// system changes, nothing hangs (every run has a short time limit), and each oddity is
// named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

// Time enough for any of these runs; a run that waits on a FIFO is killed after it.
constexpr int kSeconds = 30;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

struct stat lstatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// A netmail area with a directory beside the system that stands for the rest of the
// machine: files there are linked from the area and must stay as they are.
struct HostileArea : NetmailArea {
  std::string outside = dir / "outside";
  HostileArea() { makeDirs(outside); }

  // A message from Hans Muster to the sysop, as a tosser leaves it.
  static std::string message(std::string_view body = "Hi\r") {
    return tossedToSysop("Test").file(body);
  }
  // A file outside the system, linked from the area as `name`.
  std::string link(std::string_view name, const std::string& bytes, mode_t mode = 0644) {
    std::string target = outside + "/" + std::string(name);
    writeBytes(target, bytes);
    chmod(target.c_str(), mode);
    ageFile(target, 7200);
    EXPECT_EQ(0, symlink(target.c_str(), msg(name).c_str()));
    return target;
  }
  // velmor in the system directory with a time limit; VELMOR.SYS is written first
  // unless the test put something else in its place.
  ProgramResult go(const std::vector<std::string>& args = {}, bool writeSys = true) {
    if (writeSys) writeBytes(dir / "VELMOR.SYS", sys.bytes());
    return runProgram(VELMOR_EXE, args, dir.path(), {{"VELMOR", dir.path()}}, {},
                      kSeconds);
  }
};

// What must not change of a file outside the system.
struct Untouched {
  std::string path, bytes;
  FileTime time;
  mode_t mode;
  explicit Untouched(std::string p)
      : path(std::move(p)),
        bytes(readBytes(path)),
        time(getFileTime(path)),
        mode(lstatOf(path).st_mode) {}
  void check() const {
    EXPECT_EQ(bytes, readBytes(path)) << path;
    EXPECT_EQ(time, getFileTime(path)) << path;
    EXPECT_EQ(mode, lstatOf(path).st_mode) << path;
  }
};

// VELMOR.TIM linked to a file elsewhere: a run and PROTECT put a real stamp in the
// link's place and leave the file it named as it was (the link used to empty it).
TEST(HostileAreaE2E, AStampThatIsASymlinkIsReplacedAndItsTargetKept) {
  for (const char* command : {"", "PROTECT"}) {
    SCOPED_TRACE(command);
    HostileArea a;
    std::string target = a.link("VELMOR.TIM", "the sysop's own notes\n");
    Untouched kept(target);
    a.put("3.MSG", HostileArea::message(), 60);
    ProgramResult r =
        a.go(*command ? std::vector<std::string>{command} : std::vector<std::string>{});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", r.err);
    kept.check();
    struct stat st = lstatOf(a.msg("VELMOR.TIM"));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0, st.st_size);
    EXPECT_LT(std::time(nullptr) - st.st_mtime, 60);
    if (*command) continue;
    // The link is no stamp: the time of what it names could hide mail for good.
    EXPECT_TRUE(contains(r.out, "Can't find VELMOR.TIM")) << r.out;
    EXPECT_TRUE(contains(r.out, "Scanning :    3")) << r.out;
  }
}

// A message file that is a symlink, read-only or not, is no message: the scan warns on
// the console and in the log, and nothing is read, repaired, rewritten or moved (the
// read-only repair used to change the mode of what the link named). A real message
// beside them is worked.
TEST(HostileAreaE2E, ASymlinkAsAMessageIsLeftAloneWithAWarning) {
  HostileArea a;
  a.stamp(600);
  std::string readOnly = a.link("7.MSG", HostileArea::message("secret\r"), 0444);
  std::string writable = a.link("8.MSG", HostileArea::message("private\r"), 0644);
  a.put("3.MSG", HostileArea::message(), 60);
  Untouched keptRo(readOnly), keptRw(writable);
  ProgramResult r = a.go();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  keptRo.check();
  keptRw.check();
  for (const char* name : {"7.MSG", "8.MSG"}) {
    EXPECT_TRUE(S_ISLNK(lstatOf(a.msg(name)).st_mode));
    const std::string text =
        std::string(name) + " is a symbolic link, not a message; left alone";
    EXPECT_TRUE(contains(r.out, "\nWARNING: " + text + "\n")) << r.out;
    EXPECT_TRUE(contains(a.actions(), "! --:--:--  " + text + "\n")) << a.actions();
  }
  EXPECT_FALSE(contains(r.out, "READ-ONLY")) << r.out;
  EXPECT_TRUE(contains(r.out, "Scanning :    3  tracking")) << r.out;
  for (const char* n : {"   7  ", "   8  "})
    EXPECT_FALSE(contains(r.out, n)) << r.out;  // neither in the progress line
}

// A FIFO of a message's name is no message either, and the run does not wait on it.
TEST(HostileAreaE2E, AFifoAsAMessageIsLeftAloneWithAWarning) {
  HostileArea a;
  a.stamp(600);
  ASSERT_EQ(0, mkfifo(a.msg("9.MSG").c_str(), 0600));
  a.put("3.MSG", HostileArea::message(), 60);
  ProgramResult r = a.go();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(S_ISFIFO(lstatOf(a.msg("9.MSG")).st_mode));
  const std::string text =
      "9.MSG is a FIFO, a device or a socket, not a message; left alone";
  EXPECT_TRUE(contains(r.out, "\nWARNING: " + text + "\n")) << r.out;
  EXPECT_TRUE(contains(a.actions(), "! --:--:--  " + text + "\n")) << a.actions();
  EXPECT_TRUE(contains(r.out, "Scanning :    3  tracking")) << r.out;
}

// SET and UNSET through a symlink or on a FIFO find no message: the file a link names
// keeps its header bytes and its time, and nothing waits on the FIFO.
TEST(HostileAreaE2E, SetAndUnsetNeverWorkThroughASymlinkOrOnAFifo) {
  for (const char* command : {"SET", "UNSET"}) {
    for (bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(command) + (fifo ? " on a FIFO" : " through a symlink"));
      HostileArea a;
      a.stamp(600);
      std::string target;
      if (fifo)
        ASSERT_EQ(0, mkfifo(a.msg("9.MSG").c_str(), 0600));
      else
        target =
            a.link("9.MSG", MsgFileBuilder().to("Test Sysop").trackFlags(0x1F).file("x"));
      std::unique_ptr<Untouched> kept(target.empty() ? nullptr : new Untouched(target));
      ProgramResult r = a.go({command, "9"});
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(0, r.exitCode) << r.out << r.err;
      EXPECT_TRUE(r.out.ends_with("\nNo 9.MSG\n")) << r.out;
      if (kept) kept->check();
    }
  }
}

// RENUM with a LASTREAD that is a symlink or a FIFO: the messages are renumbered, the
// file a link names keeps its bytes (the reader's pointer used to be written there),
// and nothing waits on the FIFO.
TEST(HostileAreaE2E, RenumLeavesALastreadThatIsNoRegularFileAlone) {
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a symlink");
    HostileArea a;
    a.stamp(600);
    a.put("2.MSG", HostileArea::message("two\r"), 1200);
    a.put("4.MSG", HostileArea::message("four\r"), 1200);
    std::unique_ptr<Untouched> kept;
    if (fifo) {
      ASSERT_EQ(0, mkfifo(a.msg("LASTREAD").c_str(), 0600));
    } else {
      kept = std::make_unique<Untouched>(
          a.link("LASTREAD", std::string("\x04\0\0\0the reader's own", 20)));
    }
    ProgramResult r = a.go({"RENUM"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(HostileArea::message("two\r"), readBytes(a.msg("1.MSG")));
    EXPECT_EQ(HostileArea::message("four\r"), readBytes(a.msg("2.MSG")));
    if (kept) kept->check();
    EXPECT_TRUE(fifo ? S_ISFIFO(lstatOf(a.msg("LASTREAD")).st_mode)
                     : S_ISLNK(lstatOf(a.msg("LASTREAD")).st_mode));
  }
}

// An interrupted write leaves a temporary file in a directory the run writes; the next
// run removes each one no writer holds, with a log line, and nothing else: not a
// symlink of that name (nor what it names), not one that a writer holds locked.
TEST(HostileAreaE2E, StaleTemporaryFilesAreRemovedAndLogged) {
  HostileArea a;
  a.addRecAndBadMail();
  const std::string stale[] = {
      a.netmail + "/.velmor-tmp-Ab3xY9", a.dir / "nodelist/.velmor-tmp-idx001",
      a.dir / "bad/.velmor-tmp-bad001", a.dir / "rec/.velmor-tmp-rec001",
      a.dir / ".velmor-tmp-sys001"};
  for (const std::string& p : stale) writeBytes(p, std::string(5000, 'x'));
  std::string target = a.outside + "/keep";
  writeBytes(target, "kept");
  ASSERT_EQ(0, symlink(target.c_str(), (a.netmail + "/.velmor-tmp-link01").c_str()));
  const std::string busy = a.dir / ".velmor-tmp-busy01";  // a writer at work
  writeBytes(busy, "in progress");
  int fd = open(busy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  writeBytes(a.netmail + "/.velmor-tmp-short", "not the pattern");
  ProgramResult r = a.go();
  close(fd);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  std::string log = a.actions();
  for (const std::string& p : stale) {
    EXPECT_FALSE(entryExists(p)) << p;
    EXPECT_TRUE(contains(log, "! --:--:--  Removed stale temporary file " + p + "\n"))
        << log;
  }
  EXPECT_TRUE(S_ISLNK(lstatOf(a.netmail + "/.velmor-tmp-link01").st_mode));
  EXPECT_EQ("kept", readBytes(target));
  EXPECT_EQ("in progress", readBytes(busy));
  EXPECT_TRUE(exists(a.netmail + "/.velmor-tmp-short"));
  EXPECT_FALSE(contains(log, "link01")) << log;
  EXPECT_FALSE(contains(log, "busy01")) << log;
  // Once its writer is gone, the next run removes that one too, and only that one.
  r = a.go();
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(a.actions().substr(log.size()),
            "! --:--:--  Removed stale temporary file " + busy + "\n");
  EXPECT_FALSE(entryExists(busy));
}

// A FIFO (or a device) in place of VELMOR.SYS, the log or a nodelist: the run takes
// the path of a file that can't be used, with its cause on standard error, at once.
TEST(HostileAreaE2E, AFifoOrADeviceWhereAFileBelongsIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::string path;  // in the system directory
    bool device;       // a symlink to /dev/zero instead of a FIFO
    int exitCode;
    std::string console, err;
  };
  const std::string index = "; the system directory is named by VELMOR=";
  const Case cases[] = {
      {"VELMOR.SYS", "VELMOR.SYS", false, 16, "Bad or missing VELMOR.SYS \n",
       "velmor: can't read @/VELMOR.SYS: not a regular file" + index + "@\n"},
      {"the log", "VELMOR.LOG", false, 9,
       "Logfile used by another program! Choose a separate one for Velmor.\n",
       "velmor: can't open the log @/VELMOR.LOG: not a regular file\n"},
      // The language file counts as missing: the run goes on with its own labels.
      {"VELMOR.LNG", "VELMOR.LNG", false, 0, "Using Velmor ", ""},
      {"a nodelist", "nodelist/NODELIST.123", false, 19,
       "Can't access NODELIST.123! Maybe in use by another program\n",
       "velmor: error 19: can't read the nodelist file @/nodelist/NODELIST.123: not a "
       "regular file, so there is no index to use\n"},
      {"a nodelist linked to /dev/zero", "nodelist/NODELIST.123", true, 19,
       "Can't access NODELIST.123! Maybe in use by another program\n",
       "velmor: error 19: can't read the nodelist file @/nodelist/NODELIST.123: not a "
       "regular file, so there is no index to use\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileArea a;
    auto at = [&](std::string s) {
      for (size_t p; (p = s.find('@')) != std::string::npos;)
        s.replace(p, 1, a.dir.path());
      return s;
    };
    const std::string path = a.dir / c.path;
    writeBytes(a.dir / "VELMOR.SYS", a.sys.bytes());
    std::remove(path.c_str());
    if (c.device)
      ASSERT_EQ(0, symlink("/dev/zero", path.c_str()));
    else
      ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    ProgramResult r = a.go({}, false);
    ASSERT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.console)) << r.out;
    EXPECT_EQ(at(c.err), r.err);
    EXPECT_TRUE(S_ISFIFO(lstatOf(path).st_mode) || S_ISLNK(lstatOf(path).st_mode));
  }
}

// A nodelist beyond 64 MB is not compiled, saying why; the good index stays in use.
TEST(HostileAreaE2E, ANodelistBeyondItsBoundKeepsTheOldIndex) {
  HostileArea a;
  ProgramResult r = a.go();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  const std::string indexPath = a.dir / "nodelist/VELMOR.IDX";
  const std::string index = readBytes(indexPath);
  ASSERT_GT(index.size(), 1000u);
  ageFile(indexPath, 3600);
  const std::string big = a.dir / "nodelist/NODELIST.123";
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, off_t(64) * 1024 * 1024 + 1));  // sparse: no disk taken
  close(fd);
  r = a.go();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;  // the run went on with the old index
  EXPECT_TRUE(contains(
      r.out,
      "Can't compile NODELIST.123! Larger than 64 MB, the most a nodelist may hold\n"))
      << r.out;
  EXPECT_EQ("velmor: compilation stopped: the nodelist file " + big +
                " holds more than 67108864 bytes (64 MB), the most a nodelist may "
                "hold; the run goes on with the old index " +
                indexPath + "\n",
            r.err);
  EXPECT_EQ(index, readBytes(indexPath));
  EXPECT_TRUE(contains(a.actions(), "! --:--:--  compilation stopped: ")) << a.actions();
}

// Message files of every size about the bounds: shorter than a header is warned of and
// left as it is; a header alone and the largest size the buffer takes are worked; from
// 32000 bytes on the scan never takes it. No file is cut.
TEST(HostileAreaE2E, MessageFilesAboutTheirSizeBounds) {
  struct Case {
    size_t size;
    bool worked;
    bool warned;
  };
  const Case cases[] = {{0, false, true},   {1, false, true},     {189, false, true},
                        {190, true, false}, {31999, true, false}, {32000, false, false}};
  HostileArea a;
  a.stamp(600);
  const std::string header = tossedToSysop("Sizes").bytes;
  std::map<int, std::string> before;
  int n = 1;
  for (const Case& c : cases) {
    std::string bytes = header.substr(0, std::min(c.size, header.size()));
    if (c.size > header.size())
      bytes += std::string(c.size - header.size() - 1, 'x') + '\0';
    a.put(std::to_string(n) + ".MSG", bytes);
    before[n++] = bytes;
  }
  ProgramResult r = a.go();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = std::to_string(n) + ".MSG";
    const std::string now = readBytes(a.msg(name));
    const std::string warning = name + " has " + std::to_string(c.size) +
                                " bytes, too short for a message header; left alone";
    EXPECT_EQ(c.warned, contains(r.out, "WARNING: " + warning + "\n")) << r.out;
    EXPECT_EQ(c.warned, contains(a.actions(), warning)) << a.actions();
    if (c.worked) {
      // Tracked: the header's first 142 bytes as they were, the text whole, a Via line.
      EXPECT_EQ(before[n].substr(0, 142), now.substr(0, 142));
      const size_t text = c.size - 190 - (c.size > 190 ? 1 : 0);  // without its NUL
      EXPECT_EQ(before[n].substr(190, text), now.substr(190, text));
      EXPECT_TRUE(contains(now, "\x01Via Velmor")) << now.size();
    } else {
      EXPECT_EQ(before[n], now);
    }
    ++n;
  }
}

// Names and subject that fill their fields without a NUL: nothing shown or logged runs
// on into the next field, and the names stay as they were.
TEST(HostileAreaE2E, NamesAndSubjectWithoutNulStayInTheirFields) {
  HostileArea a;
  a.stamp(600);
  std::string m = MsgFileBuilder()
                      .from(std::string(36, 'F'))
                      .to(std::string(36, 'T'))
                      .subject(std::string(72, 'S'))
                      .date("05 Jan 91  13:38:55")
                      .route(246, 1020, 2448, 400)
                      .attribute(0x0001)
                      .file("Hi\r");
  a.put("4.MSG", m);
  ProgramResult r = a.go({"-Q"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  const std::string now = readBytes(a.msg("4.MSG"));
  EXPECT_EQ(m.substr(0, 72), now.substr(0, 72));
  // A name without its end is shown as none: the tracking line has only the route.
  EXPECT_TRUE(contains(a.actions(), "+ --:--:--   (2:246/1020.0) to  (2:2448/400.0)\n"))
      << a.actions();
  for (const std::string& text : {r.out, readBytes(a.dir / "VELMOR.LOG")}) {
    EXPECT_FALSE(contains(text, "FT")) << text;
    EXPECT_FALSE(contains(text, "TS")) << text;
    EXPECT_FALSE(contains(text, std::string(37, 'F'))) << text;
    EXPECT_FALSE(contains(text, std::string(37, 'T'))) << text;
    EXPECT_FALSE(contains(text, "S05")) << text;  // nor the subject into the date
  }
}

// A netmail directory that is a file, and one without write permission: the run stops
// with its cause and the files stay whole.
TEST(HostileAreaE2E, ANetmailDirectoryThatIsAFileStops) {
  HostileArea a;
  writeBytes(a.dir / "file", "not a directory");
  a.sys.netmailDir(a.dir / "file");
  ProgramResult r = a.go();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(13, r.exitCode) << r.out << r.err;
  EXPECT_EQ("velmor: error 13: can't enter the directory " + a.dir / "file" +
                ": Not a directory\n",
            r.err);
  EXPECT_EQ("not a directory", readBytes(a.dir / "file"));
}

TEST(HostileAreaE2E, AReadOnlyNetmailDirectoryLosesNoMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in a directory without permission";
  HostileArea a;
  a.stamp(600);
  std::string m = HostileArea::message();
  a.put("3.MSG", m);
  chmod(a.netmail.c_str(), 0555);
  ProgramResult r = a.go();
  chmod(a.netmail.c_str(), 0755);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(20, r.exitCode) << r.out << r.err;  // an I/O fault that names the directory
  EXPECT_TRUE(
      r.err.starts_with("velmor: I/O error: create " + a.netmail + "/.velmor-tmp-"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with(": Permission denied\n")) << r.err;
  // The text stays whole; only the marks word of the header, written in place, may
  // have changed.
  std::string now = readBytes(a.msg("3.MSG"));
  ASSERT_EQ(m.size(), now.size());
  EXPECT_EQ(m.substr(0, 142), now.substr(0, 142));
  EXPECT_EQ(m.substr(144), now.substr(144));
  EXPECT_EQ(std::vector<std::string>{}, removeStaleTempFiles(a.netmail));
}

// A VELMOR.TIM that is a directory is an I/O fault at PROTECT too; the directory and
// what it holds stay.
TEST(HostileAreaE2E, AStampThatIsADirectoryIsAnIoFaultAndStays) {
  HostileArea a;
  makeDirs(a.msg("VELMOR.TIM"));
  writeBytes(a.msg("VELMOR.TIM/inside"), "kept");
  ProgramResult r = a.go({"PROTECT"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(20, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "VELMOR.TIM: Is a directory")) << r.err;
  EXPECT_EQ("kept", readBytes(a.msg("VELMOR.TIM/inside")));
}

// velmorcfg reads only regular files where it looks on its own, and every file no
// further than its bound: a FIFO record, a FIFO and a symlink in the area listed as
// what they are, a device as the text to compile.
TEST(HostileAreaE2E, VelmorcfgNeverWaitsOnAFifoNorReadsWithoutEnd) {
  HostileArea a;
  ASSERT_EQ(0, mkfifo((a.dir / "FIFO.SYS").c_str(), 0600));
  ProgramResult r = runProgram(VELMORCFG_EXE, {"dump", a.dir / "FIFO.SYS"}, a.dir.path(),
                               {}, {}, kSeconds);
  ASSERT_FALSE(r.timedOut);
  EXPECT_NE(0, r.exitCode);
  EXPECT_EQ("velmorcfg: cannot read " + a.dir / "FIFO.SYS" + ": not a regular file\n",
            r.err);

  a.put("1.MSG", HostileArea::message());
  ASSERT_EQ(0, mkfifo(a.msg("2.MSG").c_str(), 0600));
  std::string target = a.link("3.MSG", HostileArea::message("secret\r"));
  r = runProgram(VELMORCFG_EXE, {"msgs", a.netmail}, a.dir.path(), {}, {}, kSeconds);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "\n2.MSG  a FIFO, a device or a socket: not a message, "
                       "velmor leaves it alone\n"))
      << r.out;
  EXPECT_TRUE(contains(
      r.out, "\n3.MSG  a symbolic link: not a message, velmor leaves it alone\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Hans Muster")) << r.out;

  r = runProgram(VELMORCFG_EXE, {"compile", "/dev/zero", a.dir / "OUT.SYS"}, a.dir.path(),
                 {}, {}, kSeconds);
  ASSERT_FALSE(r.timedOut);
  EXPECT_NE(0, r.exitCode);
  EXPECT_TRUE(r.err.starts_with("velmorcfg: cannot read /dev/zero: File too large\n"))
      << r.err;
  EXPECT_FALSE(exists(a.dir / "OUT.SYS"));
}

}  // namespace
