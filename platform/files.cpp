// SPDX-License-Identifier: GPL-2.0-or-later
// File services on POSIX. Every system call on a file is made here, through the
// counted wrappers below, so that a test can make any one of them fail.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

uint64_t gOperations = 0;  // counted since the last failFileOperation
uint64_t gFailAt = 0;      // 0 = no injected failure
std::function<void(const FileOperationRecord&)> gRecorder;

using Kind = FileOperationRecord::Kind;

// Gives a succeeded operation to the recorder, when there is one.
void note(Kind kind, int fd, std::string_view path = {}, std::string_view to = {},
          std::string_view data = {}, uint64_t offset = 0, int flags = 0) {
  if (!gRecorder) return;
  FileOperationRecord r{
      kind, fd, std::string(path), std::string(to), std::string(data), offset, flags};
  gRecorder(r);
}

// Counts one file operation; true (errno = EIO) when it is the one that must fail.
bool injected() {
  ++gOperations;
  if (gFailAt == 0 || gOperations != gFailAt) return false;
  errno = EIO;
  return true;
}

int sysOpen(const std::string& path, int flags) {
  if (injected()) return -1;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd >= 0) note(Kind::Open, fd, path, {}, {}, 0, flags);
  return fd;
}
ssize_t sysPread(int fd, void* into, size_t n, uint64_t off) {
  return injected() ? -1 : ::pread(fd, into, n, off_t(off));
}
ssize_t sysRead(int fd, void* into, size_t n) {
  return injected() ? -1 : ::read(fd, into, n);
}
ssize_t sysPwrite(int fd, const void* bytes, size_t n, uint64_t off) {
  if (injected()) return -1;
  const ssize_t done = ::pwrite(fd, bytes, n, off_t(off));
  if (done > 0)
    note(Kind::Write, fd, {}, {},
         std::string_view(static_cast<const char*>(bytes), size_t(done)), off);
  return done;
}
ssize_t sysWrite(int fd, const void* bytes, size_t n) {
  if (injected()) return -1;
  const ssize_t done = ::write(fd, bytes, n);
  if (done > 0)
    note(Kind::Append, fd, {}, {},
         std::string_view(static_cast<const char*>(bytes), size_t(done)));
  return done;
}
int sysClose(int fd) {
  note(Kind::Close, fd);  // the descriptor is gone either way
  if (injected()) {
    ::close(fd);
    errno = EIO;
    return -1;
  }
  return ::close(fd);
}
int sysFutimens(int fd, const struct timespec* ts) {
  if (injected()) return -1;
  const int r = ::futimens(fd, ts);
  if (r == 0) note(Kind::SetTime, fd);
  return r;
}
int sysFchmod(int fd, mode_t mode) { return injected() ? -1 : ::fchmod(fd, mode); }
int sysFchown(int fd, uid_t uid, gid_t gid) {
  return injected() ? -1 : ::fchown(fd, uid, gid);
}
int sysFsync(int fd) {
  if (injected()) return -1;
  const int r = ::fsync(fd);
  if (r == 0) note(Kind::Sync, fd);
  return r;
}
int sysSyncfs(int fd) {
  if (injected()) return -1;
  const int r = ::syncfs(fd);
  if (r == 0) note(Kind::SyncFileSystem, fd);
  return r;
}
int sysFlock(int fd) { return injected() ? -1 : ::flock(fd, LOCK_EX | LOCK_NB); }
int sysMkstemp(std::string& tmpl) {
  if (injected()) return -1;
  const int fd = ::mkstemp(tmpl.data());
  if (fd >= 0) note(Kind::CreateTemp, fd, tmpl);
  return fd;
}
int sysLink(const std::string& from, const std::string& to) {
  if (injected()) return -1;
  const int r = ::link(from.c_str(), to.c_str());
  if (r == 0) note(Kind::Link, -1, from, to);
  return r;
}
int sysUnlink(const std::string& path) {
  if (injected()) return -1;
  const int r = ::unlink(path.c_str());
  if (r == 0) note(Kind::Remove, -1, path);
  return r;
}
int sysRename(const std::string& from, const std::string& to) {
  if (injected()) return -1;
  const int r = ::rename(from.c_str(), to.c_str());
  if (r == 0) note(Kind::Rename, -1, from, to);
  return r;
}
int sysRenameNoReplace(const std::string& from, const std::string& to) {
  if (injected()) return -1;
  const int r =
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r == 0) note(Kind::Rename, -1, from, to);
  return r;
}
DIR* sysOpendir(const std::string& dir) {
  countDirectoryListing();
  return injected() ? nullptr : ::opendir(dir.c_str());
}

FileTime timeOf(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.size = uint64_t(st.st_size);
  info.time = timeOf(st);
  info.isDir = S_ISDIR(st.st_mode);
  info.mode = uint32_t(st.st_mode & 07777);
  info.device = uint64_t(st.st_dev);
  info.inode = uint64_t(st.st_ino);
  info.links = uint64_t(st.st_nlink);
  return info;
}

// Every open is non-blocking, so a FIFO or a device is refused before it can hang the
// run (the kind is checked on the open file). On a regular file O_NONBLOCK changes
// nothing, so it stays set.
int flagsOf(FileHandle::Access access) {
  constexpr int kAlways = O_NONBLOCK | O_NOCTTY;
  switch (access) {
    case FileHandle::Access::Read:
      return O_RDONLY | O_NOFOLLOW | kAlways;
    case FileHandle::Access::Write:
      return O_WRONLY | O_NOFOLLOW | kAlways;
    case FileHandle::Access::ReadWrite:
      return O_RDWR | O_NOFOLLOW | kAlways;
    case FileHandle::Access::AppendCreate:
      return O_WRONLY | O_APPEND | O_CREAT | kAlways;
    case FileHandle::Access::CreateEmpty:
      return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | kAlways;
    case FileHandle::Access::ReadRegular:
      return O_RDONLY | kAlways;
    case FileHandle::Access::ReadStream:
      return O_RDONLY;
  }
  return O_RDONLY | O_NOFOLLOW | kAlways;
}

// Who owns a file, and its permission bits.
struct Ownership {
  uint32_t uid = kKeepId, gid = kKeepId;
  mode_t mode = 0;
};

mode_t defaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What a new file in the directory of `path` gets: the directory's owner and group,
// so that a root run leaves files the mailer's user can use, and `mode`.
Ownership newFileOwnership(const std::string& path, mode_t mode) {
  Ownership own;
  own.mode = mode;
  struct stat st;
  if (stat(dirName(path).c_str(), &st) == 0) {
    own.uid = uint32_t(st.st_uid);
    own.gid = uint32_t(st.st_gid);
  }
  return own;
}

// What a file written anew over `path` gets: the replaced file's owner, group and
// mode, or a new file's when `path` holds no regular file (a symlink's own owner and
// mode tell nothing of the file that takes its place).
Ownership replacedOwnership(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return newFileOwnership(path, defaultMode());
  return {uint32_t(st.st_uid), uint32_t(st.st_gid), mode_t(st.st_mode & 07777)};
}

// The permission bits a copy of `original` takes, so that no one may read it who could
// not read the original; the default mode when it is no regular file.
mode_t copyMode(const std::string& original) {
  struct stat st;
  return lstat(original.c_str(), &st) == 0 && S_ISREG(st.st_mode)
             ? mode_t(st.st_mode & 0777)
             : defaultMode();
}

// Gives the open file `f` the owner, group and mode of `own`. The owner first: a
// change of owner clears the set-user and set-group bits, and those are given only
// to a file whose owner and group are kept, as cp -p does.
void giveOwnership(FileHandle& f, const Ownership& own) {
  mode_t mode = own.mode;
  if (!f.trySetOwner(own.uid, own.gid)) mode &= ~mode_t(S_ISUID | S_ISGID);
  f.setMode(mode);
}

// Writes `data` into a fresh temporary file beside `path` with the owner, group and
// mode of `own` (and the time `time` when given), synced unless `staged`; the handle
// stays open (and locked) until the caller has put the file in place.
FileHandle writeTemp(const std::string& path, std::string_view data, const Ownership& own,
                     const FileTime* time = nullptr, bool staged = false) {
  FileHandle f = FileHandle::createTemp(path);
  try {
    f.writeAt(0, data.data(), data.size());
    giveOwnership(f, own);
    if (time) f.setTime(*time);
    if (!staged) f.sync();
  } catch (...) {
    sysUnlink(f.path());
    throw;
  }
  return f;
}

// Gives the open file `fd` the owner `uid` and group `gid` (kKeepId: as it is) as far
// as this process may; `*kept` says whether both are set. Returns 0, or the error
// number of a failure that is not a refusal for want of the right. Asks the system
// only for what differs.
int setOwnerOf(int fd, uint32_t uid, uint32_t gid, bool* kept) {
  *kept = false;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (uid == uint32_t(st.st_uid)) uid = kKeepId;
  if (gid == uint32_t(st.st_gid)) gid = kKeepId;
  if (uid == kKeepId && gid == kKeepId) {
    *kept = true;
    return 0;
  }
  if (sysFchown(fd, uid_t(uid), gid_t(gid)) == 0) {
    *kept = true;
    return 0;
  }
  // EPERM: not root, or not of that group; EINVAL: an id this system does not map.
  if (errno != EPERM && errno != EINVAL) return errno;
  // The group alone, which a member of it may give.
  if (uid != kKeepId && gid != kKeepId && sysFchown(fd, uid_t(-1), gid_t(gid)) != 0 &&
      errno != EPERM && errno != EINVAL)
    return errno;
  return 0;
}

// Opens `path` with `flags`, which hold O_CREAT: an existing file first, then a new one
// made by this open alone (`*created`), so that only a file the run made itself is
// ever given its directory's owner. A name taken meanwhile, or a symlink that names
// nothing (where `flags` follow one), is opened as `flags` say.
int openCreating(const std::string& path, int flags, bool* created) {
  int fd = sysOpen(path, flags & ~O_CREAT);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = sysOpen(path, flags | O_EXCL);
  if (fd >= 0) {
    *created = true;
    return fd;
  }
  if (errno != EEXIST) return fd;
  return sysOpen(path, flags);
}

// `path` from the root, for a fault that names a directory the sysop must find.
std::string absolute(const std::string& path) {
  char cwd[4096];
  if (path.starts_with("/") || !getcwd(cwd, sizeof cwd)) return path;
  if (path == ".") return cwd;
  return std::string(cwd) + "/" + (path.starts_with("./") ? path.substr(2) : path);
}

// The entries of one open directory, one by one. Reading them is one counted
// operation; when it is the one that must fail, it fails after the first entry, as
// a directory that goes bad partway.
class EntryReader {
 public:
  EntryReader(DIR* dir, const std::string& path)
      : dir_(dir), path_(path), failing_(injected()) {}

  // The next entry, "." and ".." left out; nullptr at the end. A failing read throws
  // IoFault "read directory" naming the directory: a short listing would pass for
  // the whole one.
  const dirent* next() {
    for (;;) {
      errno = 0;
      const dirent* e = failing_ && given_ > 0 ? nullptr : ::readdir(dir_);
      if (failing_ && e == nullptr) errno = EIO;
      if (e == nullptr) {
        if (errno != 0) throwIoFault("read directory", absolute(path_), errno);
        return nullptr;
      }
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      ++given_;
      return e;
    }
  }

 private:
  DIR* dir_;
  const std::string& path_;
  bool failing_;
  uint64_t given_ = 0;
};

// True for a name that createTemp gives: the prefix and six letters or digits.
bool isTempFileName(std::string_view name) {
  std::string_view prefix = kTempFilePrefix;
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

// Renames the written temporary file `tmp` over `path`; on failure it is removed and
// the fault names `op`. Closed only once in place: until then its lock says it is in
// use.
void putInPlace(FileHandle& tmp, const std::string& path, std::string_view op) {
  if (sysRename(tmp.path(), path) != 0) {
    int err = errno;
    sysUnlink(tmp.path());
    throwIoFault(op, path, err);
  }
  tmp.close();
}

}  // namespace

void failFileOperation(uint64_t n) {
  gFailAt = n;
  gOperations = 0;
}

void recordFileOperations(std::function<void(const FileOperationRecord&)> recorder) {
  gRecorder = std::move(recorder);
}

uint64_t fileOperationCount() { return gOperations; }

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), opened_(other.opened_) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    opened_ = other.opened_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::tryOpen(const std::string& path, Access access) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  const int flags = flagsOf(access);
  bool created = false;
  fd_ = (flags & O_CREAT) ? openCreating(path, flags, &created) : sysOpen(path, flags);
  if (fd_ < 0) {
    // A write open of a FIFO without a reader, or of a device without its driver.
    if (errno == ENXIO) errno = ENODEV;
    return false;
  }
  struct stat st;
  int err = 0;
  if (fstat(fd_, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode) && access != Access::ReadStream)
    err = ENODEV;
  if (err == 0 && created) {
    const Ownership dir = newFileOwnership(path, 0);  // the mode the open gave stays
    bool kept = false;
    err = setOwnerOf(fd_, dir.uid, dir.gid, &kept);
    // A file made here that can't be given its owner is taken back: left, it would
    // keep the run's owner for good, as no later open makes it anew.
    struct stat now;
    if (err != 0 && lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
      sysUnlink(path);
  }
  if (err != 0) {
    ::close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  }
  opened_ = infoOf(st);
  return true;
}

void FileHandle::open(const std::string& path, Access access) {
  if (!tryOpen(path, access)) throwIoFault("open", path, errno);
}

bool FileHandle::tryOpenDirectory(const std::string& dir) {
  if (fd_ >= 0) ::close(fd_);
  path_ = dir;
  fd_ = sysOpen(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  if (fstat(fd_, &st) == 0) opened_ = infoOf(st);
  return true;
}

FileHandle FileHandle::createTemp(const std::string& path) {
  FileHandle f;
  f.path_ = dirName(path) + "/" + kTempFilePrefix + "XXXXXX";
  f.fd_ = sysMkstemp(f.path_);
  if (f.fd_ < 0) throwIoFault("create", absolute(f.path_), errno);
  if (!f.tryLock()) {
    int err = errno;
    sysUnlink(f.path_);
    throwIoFault("lock", f.path_, err);
  }
  return f;
}

bool FileHandle::tryReadAt(uint64_t offset, void* into, size_t max, size_t* got) {
  uint8_t* p = static_cast<uint8_t*>(into);
  *got = 0;
  while (*got < max) {
    ssize_t n = sysPread(fd_, p + *got, max - *got, offset + *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += size_t(n);
  }
  return true;
}

bool FileHandle::tryRead(void* into, size_t max, size_t* got) {
  uint8_t* p = static_cast<uint8_t*>(into);
  *got = 0;
  while (*got < max) {
    ssize_t n = sysRead(fd_, p + *got, max - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += size_t(n);
  }
  return true;
}

size_t FileHandle::readAt(uint64_t offset, void* into, size_t max) {
  size_t got = 0;
  if (!tryReadAt(offset, into, max, &got)) throwIoFault("read", path_, errno);
  return got;
}

void FileHandle::writeAt(uint64_t offset, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t done = 0;
  while (done < size) {
    ssize_t n = sysPwrite(fd_, p + done, size - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwIoFault("write", path_, errno);
    }
    if (n == 0) throwIoFault("write", path_, ENOSPC);
    done += size_t(n);
  }
}

void FileHandle::append(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = sysWrite(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwIoFault("write", path_, errno);
    }
    if (n == 0) throwIoFault("write", path_, ENOSPC);
    data.remove_prefix(size_t(n));
  }
}

bool FileHandle::tryGetInfo(FileInfo* info) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  *info = infoOf(st);
  return true;
}

FileInfo FileHandle::info() const {
  FileInfo i;
  if (!tryGetInfo(&i)) throwIoFault("stat", path_, errno);
  return i;
}

// The one way a file gets a new time: on the open file, the access time untouched.
bool FileHandle::trySetTime(FileTime time) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = time_t(time.sec);
  ts[1].tv_nsec = long(time.nsec);
  return sysFutimens(fd_, ts) == 0;
}

void FileHandle::setTime(FileTime time) {
  if (!trySetTime(time)) throwIoFault("set time", path_, errno);
}

void FileHandle::setTimeNow() {
  if (sysFutimens(fd_, nullptr) != 0) throwIoFault("set time", path_, errno);
}

void FileHandle::setMode(uint32_t mode) {
  if (sysFchmod(fd_, mode_t(mode)) != 0) throwIoFault("chmod", path_, errno);
}

bool FileHandle::trySetOwner(uint32_t uid, uint32_t gid) {
  bool kept = false;
  if (int err = setOwnerOf(fd_, uid, gid, &kept))
    throwIoFault("change owner", path_, err);
  return kept;
}

void FileHandle::sync() {
  if (sysFsync(fd_) != 0) throwIoFault("sync", path_, errno);
}

void FileHandle::syncFileSystem() {
  if (sysSyncfs(fd_) != 0) throwIoFault("sync the file system of", path_, errno);
}

bool FileHandle::tryLock() { return sysFlock(fd_) == 0; }

void FileHandle::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (sysClose(fd) != 0) throwIoFault("close", path_, errno);
}

bool entryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isSymlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The status of the entry `name` (of the kind `type` its directory gives) in `d`; false
// when it vanished meanwhile or is a symlink that names nothing.
bool fillFoundFile(const std::string& d, const std::string& name, unsigned char type,
                   FoundFile* f) {
  struct stat st;
  // In the current directory by the name alone: one step less for each of its files.
  std::string full = d == "." ? name : d + "/" + name;
  bool link = type == DT_LNK;
  if (type == DT_UNKNOWN && lstat(full.c_str(), &st) == 0) link = S_ISLNK(st.st_mode);
  if (stat(full.c_str(), &st) != 0) return false;
  f->name = name;
  f->size = uint64_t(st.st_size);
  f->time = timeOf(st);
  f->readOnly = !(st.st_mode & S_IWUSR);
  f->isDir = S_ISDIR(st.st_mode);
  f->isRegular = S_ISREG(st.st_mode);
  f->links = uint64_t(st.st_nlink);
  f->isLink = link;
  return true;
}

// True for an entry that is no directory; its status is asked only where the
// directory does not tell.
bool namesNoDirectory(const std::string& d, const std::string& name, unsigned char type) {
  if (type == DT_DIR) return false;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    // Whether it is a directory is known only from its status, as findFiles asks.
    struct stat st;
    std::string full = d + "/" + name;
    if (stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

FileTime changeTimeOf(const struct stat& st) {
  return {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Reads the directory `d` into `listing`; with `forReuse`, with what tells later
// whether it has changed (otherwise the listing is never current). False, with errno
// set, when it can't be opened; a reading that fails partway throws IoFault.
bool readDirectory(const std::string& d, DirListing* listing, bool forReuse) {
  // The file system's clock before the directory's status: a change after that
  // status gets a time no earlier than this.
  const FileTime now = forReuse ? fileClockNow() : FileTime{};
  std::unique_ptr<DIR, int (*)(DIR*)> h(sysOpendir(d), closedir);
  if (!h) return false;
  DirListing out;
  if (forReuse) {
    struct stat st;
    if (fstat(dirfd(h.get()), &st) != 0) return false;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    out.changed = changeTimeOf(st);
    out.settled = out.changed < now;
  }
  EntryReader entries(h.get(), d);
  while (const dirent* e = entries.next())
    out.entries.push_back({std::string(e->d_name), e->d_type});
  *listing = std::move(out);
  return true;
}

DirListing listOrThrow(const std::string& d) {
  DirListing listing;
  if (!readDirectory(d, &listing, false)) throwIoFault("read directory", d, errno);
  return listing;
}

std::vector<FoundFile> matchingFiles(const std::string& d, std::string_view pattern,
                                     const DirListing& listing) {
  std::vector<FoundFile> out;
  out.reserve(listing.entries.size());
  for (const DirListing::Entry& e : listing.entries) {
    if (!wildcardMatch(pattern, e.name)) continue;
    FoundFile f;
    if (fillFoundFile(d, e.name, e.type, &f)) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> matchingNames(const std::string& d, std::string_view pattern,
                                       const DirListing& listing) {
  std::vector<std::string> out;
  for (const DirListing::Entry& e : listing.entries)
    if (wildcardMatch(pattern, e.name) && namesNoDirectory(d, e.name, e.type))
      out.push_back(e.name);
  return out;
}

}  // namespace

std::string findEntryNoCase(const std::string& dir, std::string_view name) {
  countDirectoryListing();
  std::string d = dir.empty() ? "." : dir;
  // Not a counted operation: a directory that can't be opened holds no such name.
  std::unique_ptr<DIR, int (*)(DIR*)> h(::opendir(d.c_str()), closedir);
  if (!h) return {};
  EntryReader entries(h.get(), d);
  while (const dirent* e = entries.next())
    if (sameNameNoCase(e->d_name, name)) return e->d_name;
  return {};
}

bool tryListDirectory(const std::string& dir, DirListing* listing) {
  return readDirectory(dir.empty() ? "." : dir, listing, true);
}

bool listingIsCurrent(const DirListing& listing, const std::string& dir) {
  if (!listing.settled) return false;
  struct stat st;
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         uint64_t(st.st_dev) == listing.device && uint64_t(st.st_ino) == listing.inode &&
         changeTimeOf(st) == listing.changed;
}

std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern) {
  std::string d = dir.empty() ? "." : dir;
  return matchingFiles(d, pattern, listOrThrow(d));
}

std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern,
                                 const DirListing& earlier) {
  std::string d = dir.empty() ? "." : dir;
  if (listingIsCurrent(earlier, d)) return matchingFiles(d, pattern, earlier);
  return matchingFiles(d, pattern, listOrThrow(d));
}

std::vector<std::string> findFileNames(const std::string& dir, std::string_view pattern) {
  std::string d = dir.empty() ? "." : dir;
  return matchingNames(d, pattern, listOrThrow(d));
}

std::vector<std::string> findFileNames(const std::string& dir, std::string_view pattern,
                                       const DirListing& earlier) {
  std::string d = dir.empty() ? "." : dir;
  if (listingIsCurrent(earlier, d)) return matchingNames(d, pattern, earlier);
  return matchingNames(d, pattern, listOrThrow(d));
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameDirectory(const std::string& a, const std::string& b) {
  return sameFile(a, b) && dirExists(a);
}

namespace {

// Reads a regular file into `data`, no more than `maxBytes` of it. With `whole`, a file
// that holds more is refused (EFBIG), seen from its size before any byte is read or
// from one byte more than the bound when it grows meanwhile.
bool readBounded(const std::string& path, std::string* data, uint64_t maxBytes,
                 FileHandle::Access access, bool whole) {
  FileHandle f;
  if (!f.tryOpen(path, access)) return false;
  FileInfo info;
  if (!f.tryGetInfo(&info)) return false;
  if (whole && info.size > maxBytes) {
    errno = EFBIG;
    return false;
  }
  const uint64_t limit = whole ? maxBytes + 1 : maxBytes;
  // Read straight into a string of the file's size, one more byte asked for to see
  // the end: no 64 KB appends, no copy. A file that grows meanwhile is read on, up to
  // the limit.
  size_t have = 0;
  data->resize(size_t(std::min(info.size + 1, limit)));
  for (;;) {
    size_t n = 0;
    if (!f.tryRead(data->data() + have, data->size() - have, &n)) return false;
    have += n;
    if (have < data->size() || data->size() >= limit) break;
    data->resize(size_t(std::min<uint64_t>(data->size() + 65536, limit)));
  }
  data->resize(have);
  if (whole && have > maxBytes) {
    data->clear();
    errno = EFBIG;
    return false;
  }
  return true;
}

}  // namespace

bool tryReadFile(const std::string& path, std::string* data, uint64_t maxBytes,
                 FileHandle::Access access) {
  return readBounded(path, data, maxBytes, access, true);
}

bool tryReadFileStart(const std::string& path, std::string* data, uint64_t maxBytes,
                      FileHandle::Access access) {
  return readBounded(path, data, maxBytes, access, false);
}

std::string readFile(const std::string& path, uint64_t maxBytes) {
  std::string data;
  if (!tryReadFile(path, &data, maxBytes))
    throwIoFault("read", path, errno ? errno : EIO);
  return data;
}

void writeFileAtomic(const std::string& path, std::string_view data) {
  FileHandle tmp = writeTemp(path, data, replacedOwnership(path));
  putInPlace(tmp, path, "rename");
}

FileHandle stageReplacement(const std::string& path, std::string_view data,
                            const FileTime* time) {
  return writeTemp(path, data, replacedOwnership(path), time, true);
}

FileHandle stageCopy(const std::string& dir, std::string_view data,
                     const std::string& original, const FileTime* time) {
  const std::string inDir = dir + "/";
  return writeTemp(inDir, data, newFileOwnership(inDir, copyMode(original)), time, true);
}

bool publishReplacementIfSame(FileHandle& staged, const std::string& path,
                              const FileInfo& expected, FileInfo* written) {
  FileInfo now;
  if (!tryGetEntryInfo(path, &now) || !sameFileVersion(now, expected)) {
    discardStaged(staged);
    return false;
  }
  *written = staged.info();
  putInPlace(staged, path, "rename");
  return true;
}

bool publishNoReplace(FileHandle& staged, const std::string& path) {
  if (entryExists(path)) return false;
  // link() refuses an existing name, which gives the no-overwrite create.
  if (sysLink(staged.path(), path) != 0) {
    if (errno == EEXIST) return false;
    throwIoFault("create", path, errno);
  }
  sysUnlink(staged.path());
  staged.close();
  return true;
}

void discardStaged(FileHandle& staged) noexcept {
  if (!staged.isOpen()) return;
  sysUnlink(staged.path());
  try {
    staged.close();
  } catch (const IoFault&) {
    // The descriptor is gone either way; nothing was to be kept of the file.
  }
}

namespace {

// Creates `path` with `data`, its owner, group and mode (and time) all set before it
// appears; false when the name is taken.
bool createNoReplace(const std::string& path, std::string_view data, const Ownership& own,
                     const FileTime* time = nullptr) {
  if (fileExists(path)) return false;
  FileHandle tmp = writeTemp(path, data, own, time);
  // link() refuses an existing name, which gives the no-overwrite create.
  if (sysLink(tmp.path(), path) != 0) {
    int err = errno;
    sysUnlink(tmp.path());
    if (err == EEXIST) return false;
    throwIoFault("create", path, err);
  }
  sysUnlink(tmp.path());
  tmp.close();
  return true;
}

}  // namespace

bool createFileNoReplace(const std::string& path, std::string_view data) {
  return createNoReplace(path, data, newFileOwnership(path, defaultMode()));
}

bool createCopyNoReplace(const std::string& path, std::string_view data,
                         const std::string& original) {
  return createNoReplace(path, data, newFileOwnership(path, copyMode(original)));
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (sysRenameNoReplace(from, to) == 0) return true;
  int err = errno;
  if (err == EEXIST) return false;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: link then unlink never replaces.
    if (sysLink(from, to) == 0) {
      if (sysUnlink(from) != 0) throwIoFault("remove", from, errno);
      return true;
    }
    err = errno;
    if (err == EEXIST) return false;
  }
  if (err != EXDEV) throwIoFault("rename", from, err);
  // Another file system: copy, sync, then remove the source. The copy appears with
  // the source's owner, group, mode and time, as a rename would have kept them.
  std::string data;
  if (!tryReadFile(from, &data, kReadLimit, FileHandle::Access::Read))
    throwIoFault("read", from, errno);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) throwIoFault("stat", from, errno);
  const FileTime time = timeOf(st);
  if (!createNoReplace(
          to, data,
          {uint32_t(st.st_uid), uint32_t(st.st_gid), mode_t(st.st_mode & 07777)}, &time))
    return false;
  removeFile(from);
  return true;
}

void removeFile(const std::string& path) {
  if (sysUnlink(path) != 0) throwIoFault("remove", path, errno);
}

void touchEmptyFile(const std::string& path, const FileTime* time) {
  FileHandle f;
  if (f.tryOpen(path, FileHandle::Access::CreateEmpty)) {
    // Truncating an empty file need not change its time; the stamp must be new.
    if (time)
      f.setTime(*time);
    else
      f.setTimeNow();
    f.close();
    return;
  }
  if (errno != ELOOP && errno != ENODEV) throwIoFault("create", path, errno);
  // A symlink, a FIFO or a device holds the name: a new empty file takes its place,
  // so the stamp works again and what a link names is never emptied.
  FileHandle tmp = writeTemp(path, {}, newFileOwnership(path, defaultMode()), time);
  putInPlace(tmp, path, "create");
}

std::vector<std::string> removeStaleTempFiles(const std::string& dir) {
  std::string d = dir.empty() ? "." : dir;
  DirListing listing;
  if (!readDirectory(d, &listing, false)) {
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return {};
    throwIoFault("read directory", d, errno);
  }
  return removeStaleTempFiles(d, listing);
}

std::vector<std::string> removeStaleTempFiles(const std::string& dir,
                                              const DirListing& listing) {
  std::string d = dir.empty() ? "." : dir;
  std::vector<std::string> removed;
  for (const DirListing::Entry& e : listing.entries) {
    if (!isTempFileName(e.name)) continue;
    const std::string& name = e.name;
    std::string full = d;
    full += '/';
    full += name;
    FileHandle f;
    if (!f.tryOpen(full, FileHandle::Access::Read)) {
      // Gone meanwhile, not a regular file, or not ours to open: it stays.
      if (errno == ENOENT || errno == ELOOP || errno == ENODEV || errno == EISDIR ||
          errno == EACCES)
        continue;
      throwIoFault("open", full, errno);
    }
    if (!f.tryLock()) {
      if (errno == EWOULDBLOCK) continue;  // its writer is still at work
      throwIoFault("lock", full, errno);
    }
    if (sysUnlink(full) != 0) {
      if (errno == ENOENT) continue;
      throwIoFault("remove", full, errno);
    }
    f.close();
    removed.push_back(name);
  }
  return removed;
}

bool sameFileVersion(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.time == b.time;
}

bool tryGetEntryInfo(const std::string& path, FileInfo* info) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  *info = infoOf(st);
  return true;
}

FileTime fileClockNow() {
  struct timespec now {};
  syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now);
  return {now.tv_sec, now.tv_nsec};
}

bool tryGetFileTime(const std::string& path, FileTime* time) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *time = timeOf(st);
  return true;
}

FileTime getFileTime(const std::string& path) {
  FileTime t;
  if (!tryGetFileTime(path, &t)) throwIoFault("stat", path, errno);
  return t;
}

void setFileTime(const std::string& path, FileTime time) {
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) throwIoFault("set time", path, errno);
  f.setTime(time);
  f.close();
}

bool trySetFileTime(const std::string& path, FileTime time) {
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) return false;
  return f.trySetTime(time);
}

uint64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throwIoFault("stat", path, errno);
  return uint64_t(st.st_size);
}

bool isReadOnly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

void setReadOnly(const std::string& path, bool readOnly) {
  // On the open file, so the mode changed is that of the file found, never of what a
  // symlink put in its place names.
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) throwIoFault("chmod", path, errno);
  mode_t mode = mode_t(f.info().mode);
  mode = readOnly ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
  f.setMode(mode);
  f.close();
}

std::string currentDir() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) throwIoFault("get current directory", ".", errno);
  return buf;
}

bool changeDir(const std::string& path) {
  return !path.empty() && chdir(path.c_str()) == 0;
}

// chdir asks for a directory the process may search; the kernel's answers for a path
// that names none, or one it may not enter, are those of stat and faccessat.
bool tryPhysicalDir(const std::string& path, std::string* dir) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return false;
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return false;
  *dir = real.get();
  return true;
}

std::vector<std::string> splitTextLines(std::string_view data) {
  size_t eof = data.find('\x1A');
  if (eof != std::string_view::npos) data = data.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\r' && data[i] != '\n') continue;
    lines.emplace_back(data.substr(start, i - start));
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < data.size()) lines.emplace_back(data.substr(start));
  return lines;
}
