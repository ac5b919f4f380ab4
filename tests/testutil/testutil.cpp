// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers.
#include "tests/testutil/testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs programs as child processes and captures what they print, and sets up and reads back the
// files, ownership and umask that tests compare. runProgramAt only extends the environment and
// hands over to runProgram, which forks, serves the child's three pipes from separate threads and
// collects the exit status last. The header's kFaketimeLib and the SysBuilder passed in are the
// links to the rest of the test code.
extern char** environ;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the template has to
  // be a writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velmor-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors land in `ec` and are dropped: an exception leaving a destructor would end the whole
  // test program.
  std::error_code ec;
  // Read-only files and directories must not keep the tree alive.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeBytes(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(data.data(), std::streamsize(data.size()));
}

// A file that can't be opened reads as an empty text, the same as an empty file; exists() tells
// the two apart.
std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) { std::filesystem::create_directories(path); }

void ageFile(const std::string& path, int secondsAgo) {
  struct timespec ts[2];
  clock_gettime(CLOCK_REALTIME, &ts[0]);
  ts[0].tv_sec -= secondsAgo;
  // Access time and modification time get the same value; a negative `secondsAgo` would put both
  // in the future.
  ts[1] = ts[0];
  utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

void letFileClockTick() {
  struct timespec tick {};
  clock_getres(CLOCK_REALTIME_COARSE, &tick);
  // Two ticks of the coarse clock plus a margin: with a tick of 4 ms this sleeps 9 ms.
  std::this_thread::sleep_for(std::chrono::nanoseconds(2 * tick.tv_nsec) +
                              std::chrono::milliseconds(1));
}

namespace {

// Reads until end of file, which a pipe reports only when every copy of its write end is closed.
std::string slurp(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  return out;
}

}  // namespace

ProgramResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& cwd,
                         const std::map<std::string, std::string>& env,
                         std::string_view input, int timeoutSeconds) {
  std::map<std::string, std::string> full = {{"LC_ALL", "C"}};
  if (const char* p = std::getenv("PATH")) full["PATH"] = p;
  if (const char* h = std::getenv("HOME")) full["HOME"] = h;
  // Assigned last, so an entry of `env` replaces a default of the same name, LC_ALL for example.
  for (const auto& [k, v] : env) full[k] = v;
  std::vector<std::string> envStrings;
  envStrings.reserve(full.size());
  for (const auto& [k, v] : full)
    envStrings.push_back(std::string(k).append("=").append(v));
  std::vector<char*> envp, argv;
  // The pointers lead into the strings of `envStrings`, which must not grow or change from here
  // until execve; `argStrings` below is filled before its pointers are taken for the same reason.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // A child killed before it read its input must not take the test with it.
  signal(SIGPIPE, SIG_IGN);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must not keep the write end of its own standard input, or it would never see the
    // end of the input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      close(fd);
    // The directory changes first, so a relative `exe` is looked up from `cwd`. _exit leaves
    // without flushing the output buffers copied from the test, which would otherwise be printed
    // twice.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With the child's ends closed here, the reads below end when the child's side closes, and a
  // write to a child that is gone fails instead of blocking.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  std::string inputCopy(input);
  // Input, output and errors move at the same time, because a pipe holds only a limited amount: a
  // child blocked on a full output pipe would stop reading its input, and both sides would wait
  // forever.
  std::thread writer([&] {
    std::string_view rest = inputCopy;
    while (!rest.empty()) {
      ssize_t n = write(inPipe[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(size_t(n));
    }
    close(inPipe[1]);
  });
  ProgramResult r;
  // The watchdog kills the child once its time is up; the child is reaped only after
  // the watchdog has ended, so its number can't name another process meanwhile.
  std::mutex mu;
  std::condition_variable ended;
  bool exited = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mu);
    // False means the time ran out with `exited` still unset; an early or spurious wake-up just
    // goes on waiting.
    if (!ended.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                        [&] { return exited; })) {
      r.timedOut = true;
      kill(pid, SIGKILL);
    }
  });
  std::thread errReader([&] { r.err = slurp(errPipe[0]); });
  r.out = slurp(outPipe[0]);
  siginfo_t info;
  // WNOWAIT reports the end of the child but leaves its status to be collected by waitpid below. A
  // wait interrupted by a signal is repeated.
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    exited = true;
  }
  ended.notify_all();
  // The threads use `r` and the pipe descriptors, so all three must end before the descriptors are
  // closed and `r` is returned.
  watchdog.join();
  errReader.join();
  writer.join();
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137, as a shell would report it.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string maskLogTimes(const std::string& log) {
  // Group 1 is the line start and group 2 the one-character marker, and two spaces must follow the
  // time: "+ 13:38:55  x" becomes "+ --:--:--  x", while a time inside a line stays.
  static const std::regex time(R"((^|\n)(.) \d\d:\d\d:\d\d  )");
  return std::regex_replace(log, time, "$1$2 --:--:--  ");
}

std::string withNodelistCrc(std::string_view text) {
  size_t firstEnd = text.find("\r\n");
  if (firstEnd == std::string_view::npos || !text.substr(0, firstEnd).ends_with(" : "))
    throw std::runtime_error("no first line ending in \" : \"");
  std::string_view rest = text.substr(firstEnd + 2);
  uint16_t crc = 0;
  // Without a Ctrl-Z, find gives npos and the whole rest counts. The CRC starts at 0 and takes the
  // high bit first with polynomial 0x1021; a rest of just "A" gives 0x58E5, written as 22757.
  for (unsigned char b : rest.substr(0, rest.find('\x1A'))) {
    crc ^= uint16_t(b << 8);
    for (int i = 0; i < 8; ++i)
      crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", unsigned(crc));
  return std::string(text.substr(0, firstEnd)) + digits +
         std::string(text.substr(firstEnd));
}

void addNodelistIndex(SysBuilder& sys, const std::string& dir) {
  makeDirs(dir + "/nodelist");
  // Zone 1 with its own net, nodes 1 to 493, the end marker: 1001 bytes.
  std::string idx("Zon\x01\x00Net\x01\x00", 10);
  // Each number takes two bytes, low byte first: 493 is 0x01ED, stored as ED 01. 10 + 986 + 5
  // bytes make the 1001.
  for (int node = 1; node <= 493; ++node)
    idx += std::string{char(node & 0xFF), char(node >> 8)};
  idx += "Zon\xFF\xFF";
  writeBytes(dir + "/nodelist/VELMOR.IDX", idx);
  sys.nodelistDir(dir + "/nodelist");
}

ProgramResult runProgramAt(const std::string& when, const std::string& exe,
                           const std::vector<std::string>& args, const std::string& cwd,
                           std::map<std::string, std::string> env,
                           std::string_view input) {
  std::string preload = kFaketimeLib;
  // A library the caller preloads stays in front of the clock library.
  if (auto other = env.find("LD_PRELOAD"); other != env.end())
    preload = other->second + ":" + preload;
  env["LD_PRELOAD"] = preload;
  env["FAKETIME"] = when;
  env["NO_FAKE_STAT"] = "1";
  env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  // A sanitizer build accepts the preloaded library in front of its runtime.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  return runProgram(exe, args, cwd, env, input);
}

std::string ownerText(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
  // shows as 0644.
  return ownerText(uint32_t(st.st_uid), uint32_t(st.st_gid),
                   uint32_t(st.st_mode & 07777));
}

std::string ownerText(uint32_t uid, uint32_t gid, uint32_t mode) {
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %04o", unsigned(uid), unsigned(gid),
                unsigned(mode));
  return text;
}

void give(const std::string& path, uint32_t uid, uint32_t gid, uint32_t mode) {
  // The owner goes first, since changing it can clear the setuid and setgid bits that chmod then
  // sets. A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(0, lchown(path.c_str(), uid_t(uid), gid_t(gid))) << path;
  ASSERT_EQ(0, chmod(path.c_str(), mode_t(mode))) << path;
}

// umask returns the old mask as it sets the new one. The mask belongs to the whole process, and
// programs started meanwhile inherit it.
UmaskGuard::UmaskGuard(uint32_t mask) : saved(uint32_t(umask(mode_t(mask)))) {}
UmaskGuard::~UmaskGuard() { umask(mode_t(saved)); }
