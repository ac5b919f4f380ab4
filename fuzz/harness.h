// SPDX-License-Identifier: GPL-2.0-or-later
// Shared parts of the fuzz targets: a sandbox in a memory file system that each target
// makes once and resets per input, snapshots of directory trees to prove that nothing
// outside the sandbox changed, a clock that stands still, and a run of velmor as its
// main function runs it.
//
// A broken invariant is a find: fail() writes the reason to the real standard error
// (kept aside before libFuzzer may close it) and aborts, so libFuzzer saves the input.
// VELMOR_FUZZ_KEEP=1 keeps the sandbox of a failed input for a look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/compiler.h"
#include "nodelist/nodelist_index.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/run.h"

namespace fuzz {

// Keeps a copy of standard error for fail(); call once from LLVMFuzzerInitialize.
void keepReportChannel();
[[noreturn]] void fail(const std::string& what);
// What fail() shows after its reason (the run's console and log), made only then;
// null: nothing.
void setFailureContext(std::function<std::string()> context);
// VELMOR_FUZZ_SHOW=1: shows that context after an input that passed, too.
void showContextWhenAsked();

#define FUZZ_CHECK(cond, what)                                                        \
  do {                                                                                \
    if (!(cond))                                                                      \
      ::fuzz::fail(std::string("check failed: ") + #cond + ": " + std::string(what)); \
  } while (0)

std::string bytesOf(const uint8_t* data, size_t size);
// The printable form of a few bytes, for failure reports.
std::string shown(std::string_view bytes, size_t max = 80);

// 15 June 1991, a Saturday, 13:38:55, for every run.
class StillClock : public Clock {
 public:
  LocalDateTime now() const override { return {1991, 6, 15, 6, 13, 38, 55}; }
  double monotonicSeconds() const override { return 100.0; }
};

// A run of velmor as a target makes one for an input: its console writes into `out`
// and reads `input`, its clock stands still. Made on the heap: a Run is large.
struct FuzzRun {
  std::string out;
  Console console;
  StillClock clock;
  Platform os;
  Run run;
  explicit FuzzRun(std::vector<std::string> args = {}, std::string_view input = {})
      : console(&out, input), os{console, clock, std::move(args)}, run(os) {}
};

// What the nodelist targets give the nodelist layer for an input, in place of a run:
// the configuration, a console that writes into `out`, the log (closed unless a
// target opens it), the external error and the index in memory.
struct FuzzNodelist {
  std::string out;
  Console console{&out, {}};
  StillClock clock;
  SystemConfig config;
  Log log;
  ExternalError error;
  NodelistIndex index;
  FuzzNodelist() { log.clock = &clock; }
  CompileServices services() { return {config, console, log, error}; }
};

// One entry of a directory tree: a directory, or a regular file with its bytes.
struct Entry {
  bool dir = false;
  std::string bytes;
  int64_t mtime = 0;  // seconds; 0 in a wanted tree: leave the time as written
  uint32_t mode = 0;  // permission bits; 0 in a wanted tree: the default
  // As read: the file's identity, size and times to the nanosecond. Any write,
  // rename over it, time or mode change gives another stamp (the change time can't be
  // set back).
  uint64_t ino = 0, size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  // Set by Sandbox::readSystem for a file no run touched: its bytes are the ones the
  // reset wrote (Sandbox::bytes), not read again.
  bool untouched = false;
  bool sameStamp(const Entry& o) const {
    return dir == o.dir && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs &&
           ctimeNs == o.ctimeNs && mode == o.mode;
  }
};
// Relative path ("net/1.MSG", "n/n") to entry; a directory's entries follow it.
using Tree = std::map<std::string, Entry>;

// Reads `dir` recursively (symlinks and other special files are a failure: no run
// creates them). `withBytes(rel, stamp)` says which files' bytes to read; null: all.
using BytesWanted = bool (*)(const std::string& rel, const Entry& stamp, void* ctx);
Tree readTree(const std::string& dir, BytesWanted withBytes = nullptr,
              void* ctx = nullptr);
// Creates the entries of `tree` below `dir`, parents first.
void writeTree(const std::string& dir, const Tree& tree);
// Adds an entry (and nothing for its parents, which the caller lists).
void putFile(Tree& tree, const std::string& path, std::string_view bytes,
             int64_t mtime = 0);
void putDir(Tree& tree, const std::string& path);

// A sandbox: root/s is the system the target runs velmor on, root/o holds sentinel
// files that look like velmor's own and must never change. root lies in /dev/shm
// (VELMOR_FUZZ_TMP overrides), short enough that every system path fits the 40
// characters of a configured path, and in memory, so the syncs of a rewrite cost
// nothing. The root is removed at exit.
class Sandbox {
 public:
  Sandbox();
  const std::string& root() const { return root_; }
  const std::string& sys() const { return sys_; }
  std::string sysPath(std::string_view rel) const {
    return sys_ + "/" + std::string(rel);
  }
  // Makes the system `base` with the entries of `extra` over it: what is not wanted
  // goes, what a run touched is written anew, and the files no run touched stay (a
  // reset costs what the run changed).
  void reset(const Tree& base, const Tree& extra = {});
  // The system as it is now. The bytes of the files a run touched are read; the others
  // are marked untouched.
  Tree readSystem();
  // The bytes of an entry of readSystem.
  const std::string& bytes(const std::string& rel, const Entry& e) const;
  // Fails when anything outside the system changed: the sentinels or the root's own
  // entries.
  void checkOutside() const;

 private:
  std::string root_, sys_, outside_;
  Tree outsideTree_;
  Tree written_;   // the system as the last reset left it, stamps and bytes
  Tree lastRead_;  // the last readSystem, which the next reset starts from
  bool lastReadValid_ = false;
};

// Fails unless the current directory is `expected` (a run changes it and must
// restore it).
void checkCurrentDir(const std::string& expected);

// True for a name "N.MSG" in any case with N a decimal number.
bool isMessageName(std::string_view name);
// A complete message as velmor writes one whole: a header and a text that ends in its
// one NUL.
bool isWholeMessage(std::string_view file);
// The same text after the header (the header may differ), and the same size.
bool sameTextPart(std::string_view a, std::string_view b);
// A file name velmor's atomic writes use for their temporary files.
bool isTemporaryName(std::string_view name);
// The last component of a relative path, and its directory ("" at the top).
std::string baseName(const std::string& rel);
std::string dirName(const std::string& rel);

// Splits an input into parts at "\nVLMPART\n" markers; missing parts are empty.
std::vector<std::string> splitParts(std::string_view input, size_t count);
constexpr std::string_view kPartMarker = "\nVLMPART\n";

}  // namespace fuzz
