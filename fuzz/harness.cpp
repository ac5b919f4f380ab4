// SPDX-License-Identifier: GPL-2.0-or-later
// Shared parts of the fuzz targets.
#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "run/run.h"

// UBSan's reports with their stack, unless the environment says otherwise.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime calls.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

namespace fuzz {

namespace {

// Prepares a sandbox on disk, compares what a run left there with what was put there, and ends the
// process when a check fails. The Sandbox constructor makes the root and its sentinel files; after
// that, an input goes through reset(), a run, readSystem() and checkOutside(). reset() and
// readSystem() share written_ and lastRead_, so a file whose stamp still matches is neither
// written nor read again. Failed checks end in fail(), which uses the three variables here: where
// to report, which root to delete and what context to add.
int reportFd = 2;
std::string rootToRemove;
std::function<std::string()> failureContext;

// Called by fail() and again at exit, so it clears the path to make a second call do nothing. The
// error code keeps a failed removal from throwing.
void removeRoot() {
  if (rootToRemove.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(rootToRemove, ec);
  rootToRemove.clear();
}

// write() may take only part of the bytes, so the loop drops what was taken and goes on. An error
// ends it without a report: fail() writes through here, and calling fail() from here would
// recurse.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(size_t(n));
  }
}

std::string readWhole(const std::string& path) {
  std::string out;
  // O_NOFOLLOW makes the open fail if the last component is a symlink, so the bytes can't come
  // from a file elsewhere.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("can't read " + path + ": " + std::strerror(errno));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) fail("can't read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

// lstat() looks at a link itself, not its target, so a symlink counts as a special file and fails.
// For a directory the inode, size and nanosecond times stay 0, because adding or removing a child
// changes its times; sameStamp() on two directories therefore compares only their mode.
Entry statEntry(const std::string& full) {
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0) fail("can't stat " + full);
  Entry e;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    fail("a special file appeared: " + full);
  e.dir = S_ISDIR(st.st_mode);
  e.mtime = st.st_mtim.tv_sec;
  e.mode = st.st_mode & 07777;
  if (!e.dir) {
    e.ino = st.st_ino;
    e.size = uint64_t(st.st_size);
    e.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    e.ctimeNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  }
  return e;
}

// The names in directory `dir` but "." and "..". A reading that fails partway would
// hide what the run did to the rest, so it fails the check.
std::vector<std::string> namesIn(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) fail("can't list " + dir + ": " + std::strerror(errno));
  std::vector<std::string> names;
  int err = 0;
  for (;;) {
    // readdir() returns null both at the end and on an error, and only a change of errno tells
    // them apart, so errno must be 0 before each call.
    errno = 0;
    dirent* e = ::readdir(d);
    if (e == nullptr) {
      // Saved before closedir(), which may change errno.
      err = errno;
      break;
    }
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  if (err != 0) fail("can't read " + dir + ": " + std::strerror(err));
  return names;
}

// Paths in the tree are relative to `top` and have no leading slash: from "" the entry "net" gives
// "net", and the recursion then gives "net/1.MSG". `top` itself gets no entry.
void readTreeInto(const std::string& top, const std::string& rel, Tree& tree,
                  BytesWanted withBytes, void* ctx) {
  std::string here = rel.empty() ? top : top + "/" + rel;
  for (const std::string& name : namesIn(here)) {
    std::string r = rel;
    if (!r.empty()) r += '/';
    r += name;
    std::string full = top;
    full += '/';
    full += r;
    Entry e = statEntry(full);
    if (e.dir) {
      tree[r] = e;
      readTreeInto(top, r, tree, withBytes, ctx);
      continue;
    }
    // The callback sees the entry while its bytes are still empty, so it must decide by path and
    // stamp.
    if (withBytes == nullptr || withBytes(r, e, ctx)) e.bytes = readWhole(full);
    tree[r] = std::move(e);
  }
}

void writeFile(const std::string& full, const Entry& e) {
  int fd =
      ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fail("can't write " + full + ": " + std::strerror(errno));
  writeAll(fd, e.bytes);
  ::fchmod(fd, e.mode != 0 ? e.mode : 0644);
  // The time is set after the bytes, since a write would move it again. The change time still
  // becomes the present, which is what lets sameStamp() notice a rewrite that restores the old
  // time.
  if (e.mtime != 0) {
    struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
    ::futimens(fd, times);
  }
  ::close(fd);
}

// A path that is already gone is no error for remove_all().
void removeEntry(const std::string& full) {
  std::error_code ec;
  // A run may have taken a file's write permission; the directory's is what counts.
  std::filesystem::remove_all(full, ec);
  if (ec) fail("can't remove " + full + ": " + ec.message());
}

}  // namespace

// If dup() fails, reports keep going to descriptor 2. The copy is closed on exec, so programs that
// a run starts don't inherit it.
void keepReportChannel() {
  int fd = ::dup(2);
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    reportFd = fd;
  }
}

void fail(const std::string& what) {
  writeAll(reportFd, "\n==velmor-fuzz== INVARIANT BROKEN: " + what + "\n");
  if (failureContext) {
    // Moved out and cleared before the call: if building the context fails in turn, the nested
    // fail() finds no context and goes on to abort instead of recursing.
    auto context = std::move(failureContext);
    failureContext = nullptr;
    writeAll(reportFd, "==velmor-fuzz== context:\n" + context() + "\n");
  }
  // Any value that isn't empty keeps the sandbox, even "0"; VELMOR_FUZZ_SHOW below takes a leading
  // "0" as off.
  const char* keep = std::getenv("VELMOR_FUZZ_KEEP");
  if (keep && *keep)
    writeAll(reportFd, "==velmor-fuzz== sandbox kept: " + rootToRemove + "\n");
  else
    removeRoot();
  // abort() skips the atexit handlers, so the root had to be removed above.
  std::abort();
}

void showContextWhenAsked() {
  static const bool show = [] {
    const char* s = std::getenv("VELMOR_FUZZ_SHOW");
    return s && *s && *s != '0';
  }();
  if (show && failureContext)
    writeAll(reportFd, "==velmor-fuzz== context:\n" + failureContext() + "\n");
}

void setFailureContext(std::function<std::string()> context) {
  failureContext = std::move(context);
}

std::string bytesOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The backslash is escaped too, so an escape in the output can't be mistaken for text: a carriage
// return becomes \x0d and a backslash \x5c. `max` counts input bytes, not output characters.
std::string shown(std::string_view bytes, size_t max) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    unsigned char c = uint8_t(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  if (bytes.size() > max) out += "...";
  return out;
}

Tree readTree(const std::string& dir, BytesWanted withBytes, void* ctx) {
  Tree tree;
  readTreeInto(dir, "", tree, withBytes, ctx);
  return tree;
}

void writeTree(const std::string& dir, const Tree& tree) {
  // The map orders a parent before its children.
  for (const auto& [rel, e] : tree) {
    std::string full = dir;
    full += '/';
    full += rel;
    if (!e.dir)
      writeFile(full, e);
    else if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST)
      fail("can't create " + full + ": " + std::strerror(errno));
  }
}

void putFile(Tree& tree, const std::string& path, std::string_view bytes, int64_t mtime) {
  Entry e;
  e.bytes = std::string(bytes);
  e.mtime = mtime;
  tree[path] = std::move(e);
}

void putDir(Tree& tree, const std::string& path) {
  Entry e;
  e.dir = true;
  tree[path] = e;
}

Sandbox::Sandbox() {
  const char* base = std::getenv("VELMOR_FUZZ_TMP");
  std::string b = base && *base ? base : "/dev/shm";
  if (::access(b.c_str(), W_OK) != 0) b = "/tmp";
  // Adds 11 characters, and "/s" adds two more: /dev/shm gives 8 + 11 + 2 = 21, and 21 + 15 = 36
  // fits into 40. A base of more than 12 characters fails the check below.
  std::string pattern = b + "/vfz-XXXXXX";
  // mkdtemp() writes the chosen name over the X characters, so it needs a writable buffer that
  // ends in NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr)
    fail("can't create a sandbox in " + b + ": " + std::strerror(errno));
  root_ = buf.data();
  // Set before the checks that follow, so that a failure in them removes the new root as well.
  rootToRemove = root_;
  std::atexit(removeRoot);
  sys_ = root_ + "/s";
  outside_ = root_ + "/o";
  // The longest path the targets configure, the log, is 15 characters below the
  // system; a longer one would be cut to 40 and name another file.
  if (sys_.size() + 15 > 40)
    fail("the sandbox path " + sys_ +
         " is too long for a configured path; set "
         "VELMOR_FUZZ_TMP to a shorter directory");
  Tree outside;
  putFile(outside, "VELMOR.LOG", "sentinel log\r\n", 1000000000);
  putFile(outside, "VELMOR.TIM", "", 1000000000);
  // The length is given because the text holds a NUL, where a plain C string would end.
  putFile(outside, "LASTREAD", std::string("\x05\x00", 2), 1000000000);
  putFile(outside, "1.MSG", std::string(200, 'm'), 1000000000);
  putFile(outside, "VELMOR.IDX", std::string(1200, 'i'), 1000000000);
  putDir(outside, "net");
  putFile(outside, "net/2.MSG", std::string(300, 'n'), 1000000000);
  ::mkdir(sys_.c_str(), 0755);
  ::mkdir(outside_.c_str(), 0755);
  // Whose sandbox this is: run.sh clears those of processes that died in a crash.
  Tree owner;
  putFile(owner, "pid", std::to_string(::getpid()) + "\n");
  writeTree(root_, owner);
  writeTree(outside_, outside);
  // Taken from the disk, not from the tree above: inode and change time exist only once the files
  // are written.
  outsideTree_ = readTree(outside_);
}

// Works in three steps: find out what is there, remove what isn't wanted or is of the wrong kind,
// then place the wanted entries. A snapshot from readSystem() is used once in place of a new
// reading, so nothing may change the system between that call and this one.
void Sandbox::reset(const Tree& base, const Tree& extra) {
  Tree now;
  if (lastReadValid_)
    now = std::move(lastRead_);
  else
    now = readTree(sys_, [](const std::string&, const Entry&, void*) { return false; });
  lastReadValid_ = false;
  // An entry of `extra` hides the one of the same path in `base`.
  auto wanted = [&](const std::string& rel) -> const Entry* {
    auto x = extra.find(rel);
    if (x != extra.end()) return &x->second;
    auto b = base.find(rel);
    return b != base.end() ? &b->second : nullptr;
  };
  // Children before their parents.
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    const Entry* want = wanted(it->first);
    if (want == nullptr || want->dir != it->second.dir)
      removeEntry(sys_ + "/" + it->first);
  }
  Tree written;
  auto place = [&](const std::string& rel, const Entry& e) {
    std::string full = sys_ + "/" + rel;
    auto had = now.find(rel);
    // The same test as in the removal above: an entry of the right kind was left in place, any
    // other is gone by now.
    bool present = had != now.end() && had->second.dir == e.dir;
    if (e.dir) {
      if (!present && ::mkdir(full.c_str(), 0755) != 0)
        fail("can't create " + full + ": " + std::strerror(errno));
      written[rel] = e;
      return;
    }
    auto last = written_.find(rel);
    // A file stays only if it is still as the last reset left it and that is also what is wanted
    // now. The stamp rules out a change by the run, the bytes and the time a change in the wanted
    // tree.
    if (present && last != written_.end() && last->second.sameStamp(had->second) &&
        last->second.bytes == e.bytes &&
        (e.mtime == 0 || e.mtime == last->second.mtime)) {
      // Moving out of written_ is fine because a path is placed once and written_ is replaced at
      // the end.
      written[rel] = std::move(last->second);
      return;
    }
    writeFile(full, e);
    // The stamp has to be read after the write, which gives the file a new change time.
    Entry stamp = statEntry(full);
    stamp.bytes = e.bytes;
    written[rel] = std::move(stamp);
  };
  // The map orders a parent before its children; a child of an extra directory
  // comes after it in the extra tree.
  for (const auto& [rel, e] : base)
    if (!extra.count(rel)) place(rel, e);
  for (const auto& [rel, e] : extra) place(rel, e);
  written_ = std::move(written);
}

Tree Sandbox::readSystem() {
  Tree now = readTree(
      sys_,
      [](const std::string& rel, const Entry& stamp, void* ctx) {
        // The callback is a plain function pointer and can't capture, so written_ comes in through
        // `ctx`.
        const Tree& written = *static_cast<const Tree*>(ctx);
        auto it = written.find(rel);
        return it == written.end() || !it->second.sameStamp(stamp);
      },
      &written_);
  for (auto& [rel, e] : now) {
    auto it = written_.find(rel);
    e.untouched = !e.dir && it != written_.end() && it->second.sameStamp(e);
  }
  // A copy, so the caller may change the returned tree without misleading the next reset().
  lastRead_ = now;
  lastReadValid_ = true;
  return now;
}

// The reference may point into written_, so use it before the next reset(), which replaces that
// tree.
const std::string& Sandbox::bytes(const std::string& rel, const Entry& e) const {
  return e.untouched ? written_.at(rel).bytes : e.bytes;
}

void checkCurrentDir(const std::string& expected) {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) fail("the current directory is gone");
  if (expected != cwd)
    fail("the current directory is " + std::string(cwd) + ", not " + expected);
}

void Sandbox::checkOutside() const {
  Tree now = readTree(outside_);
  // Equal sizes let the loop advance both iterators and test only one for its end.
  bool same = now.size() == outsideTree_.size();
  for (auto a = now.cbegin(), b = outsideTree_.cbegin(); same && a != now.cend();
       ++a, ++b)
    same = a->first == b->first && a->second.sameStamp(b->second) &&
           a->second.bytes == b->second.bytes;
  if (!same) fail("a file outside the system changed (in " + outside_ + ")");
  const std::vector<std::string> names = namesIn(root_);
  for (const std::string& n : names)
    if (n != "s" && n != "o" && n != "pid")
      fail("a new entry beside the system: " + root_ + "/" + n);
  // Names in a directory are unique and the loop accepted only three, so a count of three means
  // that each is there.
  if (names.size() != 3) fail("an entry of the sandbox root vanished");
}

bool isMessageName(std::string_view name) {
  if (name.size() < 5) return false;
  std::string_view ext = name.substr(name.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'M' is 0x4D and becomes 0x6D.
  if (ext[0] != '.' || (ext[1] | 0x20) != 'm' || (ext[2] | 0x20) != 's' ||
      (ext[3] | 0x20) != 'g')
    return false;
  for (char c : name.substr(0, name.size() - 4))
    if (c < '0' || c > '9') return false;
  return true;
}

// The search starts after the 190 header bytes, so NULs in the header don't count. A header and a
// single NUL, 191 bytes, passes; a text "a", NUL, "b", NUL fails because its first NUL isn't the
// last byte.
bool isWholeMessage(std::string_view file) {
  return file.size() > 190 && file.back() == '\0' &&
         file.find('\0', 190) == file.size() - 1;
}

bool sameTextPart(std::string_view a, std::string_view b) {
  // The test for 190 also keeps substr() from throwing on a shorter input.
  return a.size() == b.size() && a.size() >= 190 && a.substr(190) == b.substr(190);
}

bool isTemporaryName(std::string_view name) {
  return name.find("velmor-tmp") != std::string_view::npos ||
         name.find(".tmp") != std::string_view::npos;
}

std::string baseName(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// "net/1.MSG" gives "net" here and "1.MSG" from baseName(); a path without a slash gives "" and
// itself.
std::string dirName(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::vector<std::string> splitParts(std::string_view input, size_t count) {
  std::vector<std::string> parts;
  // Stops one short of `count`, so the last part takes the whole rest with any further markers in
  // it: with a count of 2, three marked pieces give the first, and the other two still joined.
  while (parts.size() + 1 < count) {
    size_t at = input.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + kPartMarker.size());
  }
  parts.emplace_back(input);
  // Adds the empty parts for missing markers; a count of 0 drops the one part and gives an empty
  // list.
  parts.resize(count);
  return parts;
}

}  // namespace fuzz
