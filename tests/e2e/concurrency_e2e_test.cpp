// SPDX-License-Identifier: GPL-2.0-or-later
// Runs beside a running velmor: while another process holds the netmail directory's
// lock or the log's, every command stops with the log's message and exit 9 and
// changes nothing at all, also once log rotation has renamed the running one's log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

// Every entry of the system: its size and a hash of its contents, and its time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = e.path().string();
    FileTime t = getFileTime(path);
    std::string what = e.is_directory() ? std::string("<dir>") : readBytes(path);
    if (path == root + "/VELMOR.SYS") continue;  // written by the test for each run
    out[path.substr(root.size())] = std::to_string(what.size()) + " bytes, hash " +
                                    std::to_string(std::hash<std::string>{}(what)) +
                                    ", time " + std::to_string(t.sec) + "." +
                                    std::to_string(t.nsec);
  }
  return out;
}

// A lock held on `path` (a file, or a directory itself) by this process, as another
// program would hold it.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& path, bool directory) {
    fd = directory ? open(path.c_str(), O_RDONLY | O_DIRECTORY)
                   : open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("can't lock " + path);
  }
  ~HeldLock() { close(fd); }
};

TEST(ConcurrentRuns, EveryCommandStopsWhileARunHoldsTheLock) {
  const std::vector<std::vector<std::string>> commands = {
      {},           {"RENUM"},      {"UNPROT"},  {"UNPROT", "RENUM"},
      {"SET", "1"}, {"UNSET", "3"}, {"PROTECT"}, {"REMIND"},
      {"COMPILE"},  {"CHKIDX"},
  };
  // A run holds the netmail directory's lock and the log's; either stops the others.
  for (bool netmailHeld : {false, true})
    for (const auto& args : commands) {
      std::string shown;
      for (const std::string& w : args) shown += w + " ";
      SCOPED_TRACE("velmor " + shown +
                   (netmailHeld ? "beside the netmail directory's lock"
                                : "beside the log's lock"));
      NetmailArea a;
      // Mail a run would treat and holes RENUM would close, under an older stamp.
      writeBytes(a.netmail + "/1.MSG", NetmailArea::numberedMessage(1));
      writeBytes(a.netmail + "/3.MSG", NetmailArea::numberedMessage(3));
      writeBytes(a.netmail + "/LASTREAD", std::string("\x03\0\0\0", 4));
      writeBytes(a.netmail + "/VELMOR.TIM", "");
      ageFile(a.netmail + "/VELMOR.TIM", 600);
      writeBytes(a.dir / "VELMOR.SYS", a.sys.bytes());
      // The run that holds the lock: its netmail directory, or its log open and locked.
      HeldLock held(netmailHeld ? a.netmail : a.dir / "VELMOR.LOG", netmailHeld);
      auto before = snapshot(a.dir.path());

      ProgramResult r = a.run(args);
      EXPECT_EQ(9, r.exitCode) << r.out << r.err;
      EXPECT_NE(std::string::npos,
                r.out.find("Logfile used by another program! Choose a separate one for "
                           "Velmor.\n"))
          << r.out;
      EXPECT_NE(std::string::npos, r.err.find("another process holds its lock")) << r.err;
      EXPECT_EQ(before, snapshot(a.dir.path()));
    }
}

// velmor started in the background with DEBUG, which waits at "Press Enter.." after
// each message until its input gives a line or ends: a run caught in its middle,
// holding its locks. Its output goes to `outPath`.
class PausedRun {
 public:
  PausedRun(NetmailArea& a, const std::string& when, const std::string& outPath)
      : outPath_(outPath) {
    writeBytes(a.dir / "VELMOR.SYS", a.sys.bytes());
    std::vector<std::string> env = {"LC_ALL=C",
                                    "VELMOR=" + a.dir.path(),
                                    std::string("LD_PRELOAD=") + kFaketimeLib,
                                    "FAKETIME=" + when,
                                    "NO_FAKE_STAT=1",
                                    "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (const char* path = std::getenv("PATH"))
      env.push_back(std::string("PATH=") + path);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VELMOR_EXE, debug = "DEBUG";
    argv = {exe.data(), debug.data(), nullptr};
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("pipe");
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      for (int fd : {in[0], in[1], out}) close(fd);
      if (chdir(a.dir.path().c_str()) != 0) _exit(126);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out);
    input_ = in[1];
  }
  ~PausedRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      finish();
    }
  }
  // True once its output holds `text`; false after a minute without.
  bool waitFor(std::string_view text) {
    for (int i = 0; i < 6000; ++i) {
      if (readBytes(outPath_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Ends its input, so it goes on to its end; its exit code.
  int finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out() const { return readBytes(outPath_); }

 private:
  std::string outPath_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// logrotate renames VELMOR.LOG while a run works. The next run finds no log and makes a
// new one, but the netmail directory is still locked by the first: it stops with 9
// and changes nothing, not even a new log. The first goes on writing its log lines to
// the renamed file and leaves the area as a run on its own does.
TEST(ConcurrentRuns, ARenamedLogLeavesTheAreaLocked) {
  const std::string when = "2026-12-21 10:30:00";
  auto fill = [](NetmailArea& a) {
    for (int n = 1; n <= 3; ++n)
      writeBytes(a.msg(std::to_string(n) + ".MSG"), NetmailArea::numberedMessage(n));
    // Mail to a node that is not listed: returned to its sender.
    fromHans("lost")
        .to("Nobody")
        .date("05 Jan 91  13:38:55")
        .toNode(2448, 9999)
        .attribute(0)
        .writeTo(a.netmail, 4, "to no one\r");
    writeBytes(a.msg("VELMOR.TIM"), "");
    ageFile(a.msg("VELMOR.TIM"), 600);
  };
  NetmailArea alone;  // the same area worked by one run on its own
  fill(alone);
  ASSERT_EQ(0, alone.runAt(when, {"DEBUG"}).exitCode);

  NetmailArea a;
  fill(a);
  TempDir outside;
  PausedRun first(a, when, outside / "first.out");
  ASSERT_TRUE(first.waitFor("Press Enter..")) << first.out();
  ASSERT_EQ(
      0, std::rename((a.dir / "VELMOR.LOG").c_str(), (a.dir / "VELMOR.LOG.1").c_str()));
  const auto before = snapshot(a.dir.path());
  ProgramResult second = a.runAt(when);
  EXPECT_EQ(9, second.exitCode) << second.out << second.err;
  EXPECT_NE(std::string::npos,
            second.out.find("Logfile used by another program! Choose a separate one for "
                            "Velmor.\n"))
      << second.out;
  EXPECT_EQ("velmor: can't work on the netmail directory " + a.netmail +
                ": another process holds its lock\n",
            second.err);
  EXPECT_EQ(before, snapshot(a.dir.path()));

  EXPECT_EQ(0, first.finish()) << first.out();
  EXPECT_FALSE(exists(a.dir / "VELMOR.LOG"));
  // Its lines, read where actions() reads them.
  ASSERT_EQ(
      0, std::rename((a.dir / "VELMOR.LOG.1").c_str(), (a.dir / "VELMOR.LOG").c_str()));
  EXPECT_EQ(alone.actions(), a.actions());
  EXPECT_NE("", a.actions());
  for (int n = 1; n <= 4; ++n) {
    std::string name = std::to_string(n) + ".MSG";
    EXPECT_EQ(readBytes(alone.msg(name)), readBytes(a.msg(name))) << name;
  }
}

}  // namespace
