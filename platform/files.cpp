// File services on POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

FileTime timeOf(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

void writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwIoFault("write", path, errno);
    }
    data.remove_prefix(size_t(n));
  }
}

// A new temporary file in the directory of `path`; its name never matches *.MSG.
std::string makeTemp(const std::string& path, int* fd) {
  std::string tmpl = dirName(path) + "/.velmor-tmp-XXXXXX";
  *fd = mkstemp(tmpl.data());
  if (*fd < 0) throwIoFault("create", tmpl, errno);
  return tmpl;
}

// Writes `data` into a fresh temporary file beside `path` and returns its name.
std::string writeTemp(const std::string& path, std::string_view data, mode_t mode) {
  int raw;
  std::string tmp = makeTemp(path, &raw);
  Fd fd(raw);
  try {
    writeAll(fd.fd, data, tmp);
    if (fchmod(fd.fd, mode) != 0) throwIoFault("chmod", tmp, errno);
    if (fsync(fd.fd) != 0) throwIoFault("sync", tmp, errno);
  } catch (...) {
    unlink(tmp.c_str());
    throw;
  }
  return tmp;
}

mode_t defaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern) {
  std::string d = dir.empty() ? "." : dir;
  std::unique_ptr<DIR, int (*)(DIR*)> h(opendir(d.c_str()), closedir);
  if (!h) throwIoFault("read directory", d, errno);
  std::vector<FoundFile> out;
  while (dirent* e = readdir(h.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
    struct stat st;
    std::string full = d + "/" + std::string(name);
    if (stat(full.c_str(), &st) != 0) continue;  // vanished meanwhile
    FoundFile f;
    f.name = name;
    f.size = uint64_t(st.st_size);
    f.time = timeOf(st);
    f.readOnly = !(st.st_mode & S_IWUSR);
    f.isDir = S_ISDIR(st.st_mode);
    out.push_back(std::move(f));
  }
  return out;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool tryReadFile(const std::string& path, std::string* data) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return false;
  struct stat st;
  if (fstat(fd.fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  data->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    data->append(buf, size_t(n));
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::string data;
  if (!tryReadFile(path, &data)) throwIoFault("read", path, errno ? errno : EIO);
  return data;
}

void writeFileAtomic(const std::string& path, std::string_view data) {
  struct stat st;
  mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : defaultMode();
  std::string tmp = writeTemp(path, data, mode);
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    throwIoFault("rename", path, err);
  }
}

bool createFileNoReplace(const std::string& path, std::string_view data) {
  if (fileExists(path)) return false;
  std::string tmp = writeTemp(path, data, defaultMode());
  // link() refuses an existing name, which gives the no-overwrite create.
  if (link(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    if (err == EEXIST) return false;
    throwIoFault("create", path, err);
  }
  unlink(tmp.c_str());
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  int err = errno;
  if (err == EEXIST) return false;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: link then unlink never replaces.
    if (link(from.c_str(), to.c_str()) == 0) {
      if (unlink(from.c_str()) != 0) throwIoFault("remove", from, errno);
      return true;
    }
    err = errno;
    if (err == EEXIST) return false;
  }
  if (err != EXDEV) throwIoFault("rename", from, err);
  // Another file system: copy, sync, keep the time, then remove the source.
  std::string data = readFile(from);
  struct stat st;
  if (stat(from.c_str(), &st) != 0) throwIoFault("stat", from, errno);
  if (!createFileNoReplace(to, data)) return false;
  chmod(to.c_str(), st.st_mode & 07777);
  setFileTime(to, timeOf(st));
  removeFile(from);
  return true;
}

void removeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) throwIoFault("remove", path, errno);
}

void touchEmptyFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.fd < 0) throwIoFault("create", path, errno);
  // Truncating an empty file need not change its time; the stamp must be now.
  if (futimens(fd.fd, nullptr) != 0) throwIoFault("set time", path, errno);
  int raw = fd.fd;
  fd.fd = -1;
  if (close(raw) != 0) throwIoFault("close", path, errno);
}

bool tryGetFileTime(const std::string& path, FileTime* time) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *time = timeOf(st);
  return true;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) close(fd_);
}

bool ReadOnlyFile::tryOpen(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  path_ = path;
  return true;
}

size_t ReadOnlyFile::readAt(uint64_t offset, uint8_t* into, size_t n) {
  if (fd_ < 0) throwIoFault("read", path_, EBADF);
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd_, into + got, n - got, off_t(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throwIoFault("read", path_, errno);
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return got;
}

FileTime getFileTime(const std::string& path) {
  FileTime t;
  if (!tryGetFileTime(path, &t)) throwIoFault("stat", path, errno);
  return t;
}

void setFileTime(const std::string& path, FileTime time) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = time_t(time.sec);
  ts[1].tv_nsec = long(time.nsec);
  if (utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0)
    throwIoFault("set time", path, errno);
}

bool trySetFileTime(const std::string& path, FileTime time) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = time_t(time.sec);
  ts[1].tv_nsec = long(time.nsec);
  return utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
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
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throwIoFault("stat", path, errno);
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) throwIoFault("chmod", path, errno);
}

std::string currentDir() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) throwIoFault("get current directory", ".", errno);
  return buf;
}

bool changeDir(const std::string& path) {
  return !path.empty() && chdir(path.c_str()) == 0;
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
