// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: temporary directories, files, running the built programs, a fixed
// clock, and the nodelist index a run needs (the VELMOR.SYS builder is sys_builder.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tests/testutil/sys_builder.h"

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, std::string_view data);
std::string readBytes(const std::string& path);
bool exists(const std::string& path);
void makeDirs(const std::string& path);
// Sets a file's modification time to `secondsAgo` before now.
void ageFile(const std::string& path, int secondsAgo);
// Waits until the file system's clock has moved past every change made so far, so that
// a directory read next counts as settled (DirListing).
void letFileClockTick();

struct ProgramResult {
  int exitCode = -1;
  std::string out, err;
  bool timedOut = false;  // killed after its time ran out (exitCode 128 + SIGKILL)
};

// Runs `exe` with `args` in `cwd`, the environment `env` added to a clean one (PATH,
// HOME, LC_ALL=C), standard input from `input`. A program still running after
// `timeoutSeconds` is killed, so a test of something that must not hang never hangs.
ProgramResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& cwd,
                         const std::map<std::string, std::string>& env = {},
                         std::string_view input = {}, int timeoutSeconds = 300);

// The clock library of faketime (Debian package libfaketime), as the configure step
// found it, preloaded straight into the program (the faketime wrapper keeps
// shared-memory files named by its process number; one left by a killed wrapper makes
// a later wrapper of the same number fail).
constexpr const char* kFaketimeLib = VELMOR_FAKETIME_LIB;

// Runs `exe` as runProgram does with the clock standing still at `when` ("1991-01-05
// 13:38:55"); file times and the monotonic clock stay real.
ProgramResult runProgramAt(const std::string& when, const std::string& exe,
                           const std::vector<std::string>& args, const std::string& cwd,
                           std::map<std::string, std::string> env = {},
                           std::string_view input = {});

// Replaces "hh:mm:ss" times after a log marker with "--:--:--".
std::string maskLogTimes(const std::string& log);

// `text`, a nodelist whose first line (ended by CR LF) ends in " : ", with the CRC-16
// of the text after that line, up to a Ctrl-Z, put there as five digits: a published
// list's first line.
std::string withNodelistCrc(std::string_view text);

// Sets environment variables for a test and unsets them again at its end.
struct EnvGuard {
  std::vector<std::string> names;
  void set(const char* n, const char* v) {
    setenv(n, v, 1);
    names.push_back(n);
  }
  ~EnvGuard() {
    for (auto& n : names) unsetenv(n.c_str());
  }
};

// A clock that stands still.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime t, double mono = 100.0) : t_(t), mono_(mono) {}
  LocalDateTime now() const override { return t_; }
  double monotonicSeconds() const override { return mono_; }
  LocalDateTime t_;
  double mono_;
};

// Gives a system directory `dir` a nodelist directory `dir`/nodelist holding a valid
// VELMOR.IDX (1001 bytes, no nodelist files) and names it the nodelist directory, so a
// run gets past the index check without compiling.
void addNodelistIndex(SysBuilder& sys, const std::string& dir);

// "uid:gid mode" of `path` (never through a symlink), so one comparison names all
// three; "missing" when there is no such entry.
std::string ownerText(const std::string& path);
std::string ownerText(uint32_t uid, uint32_t gid, uint32_t mode);
// Gives `path` (a symlink itself, not what it names) the owner, group and mode.
void give(const std::string& path, uint32_t uid, uint32_t gid, uint32_t mode);
// Sets the umask to `mask` while it lives; the old one is back at the end.
struct UmaskGuard {
  uint32_t saved;
  explicit UmaskGuard(uint32_t mask);
  ~UmaskGuard();
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
};
