// File services: the one open-file handle, reading, atomic writing, no-overwrite
// renames and creates, file times and the read-only attribute. Every file operation of
// the programs goes through here. All paths are host paths (see paths.h). The plain
// calls throw IoFault; the try... calls answer false for the failures handled in place.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A modification time at the host's full precision.
struct FileTime {
  int64_t sec = 0;
  int64_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};

// One entry of a directory search.
struct FoundFile {
  std::string name;  // as it is called on disk
  uint64_t size = 0;
  FileTime time;
  bool readOnly = false;  // the owner may not write it
  bool isDir = false;
};

// What the system knows of an open file.
struct FileInfo {
  uint64_t size = 0;
  FileTime time;
  bool isDir = false;
};

// An open file, closed on every way out. readAt and writeAt name their offset; read
// goes on from where the last read ended, the one way to read a pipe (an append
// handle writes at the end).
class FileHandle {
 public:
  enum class Access {
    Read,
    Write,
    ReadWrite,
    AppendCreate,  // writes at the end; a missing file is created
    CreateEmpty,   // write only; a missing file is created, an existing one emptied
    // Read only, and only a regular file: a FIFO, a device or a directory is refused
    // without blocking on it.
    ReadRegular,
    // As ReadRegular, and a symlink is refused too: for changing the file itself.
    ReadRegularNoFollow,
  };

  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens `path` (closing what the handle held); false, with errno set, when the system
  // refuses.
  bool tryOpen(const std::string& path, Access access);
  // As tryOpen; a refusal throws IoFault "open".
  void open(const std::string& path, Access access);
  // A new, empty temporary file in the directory of `path`, open for writing; its name
  // (path()) never matches *.MSG.
  static FileHandle createTemp(const std::string& path);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Reads up to `max` bytes from `offset`; fewer only at the end of the file. readAt
  // throws IoFault "read"; tryReadAt answers false with errno set.
  size_t readAt(uint64_t offset, void* into, size_t max);
  bool tryReadAt(uint64_t offset, void* into, size_t max, size_t* got);
  // Reads up to `max` bytes from the current position, fewer only at the end; false,
  // with errno set, when the system refuses.
  bool tryRead(void* into, size_t max, size_t* got);
  // Writes all `size` bytes at `offset`.
  void writeAt(uint64_t offset, const void* bytes, size_t size);
  // Writes all of `data` at the end of the file.
  void append(std::string_view data);
  // Size, modification time and kind; tryGetInfo answers false when the system refuses,
  // info throws IoFault "stat".
  bool tryGetInfo(FileInfo* info) const;
  FileInfo info() const;
  uint64_t size() const { return info().size; }
  // Gives the file a new modification time; the access time stays. trySetTime answers
  // false when the change is refused, setTime throws IoFault "set time".
  bool trySetTime(FileTime time);
  void setTime(FileTime time);
  void setTimeNow();
  // The permission bits (as chmod takes them), and syncing the data to disk.
  void setMode(uint32_t mode);
  void sync();
  // An exclusive advisory lock, taken without waiting; false when another process
  // holds one.
  bool tryLock();
  // Closes now, so that a failing close is seen (IoFault "close"); a closed handle
  // stays closed.
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The seam for tests of failure paths. Every file operation of this layer (open, read,
// write, sync, set time or mode, lock, close, create, link, rename, remove, list a
// directory) is counted; the one with number `n`, counted from this call, fails with
// EIO as if the system had refused it, and the operations after it work again. 0
// switches it off, which is the default. Queries (stat, the current directory) are
// not counted.
void failFileOperation(uint64_t n);
// The file operations counted since the last failFileOperation call (or the start).
uint64_t fileOperationCount();

// True when `path` names an entry of any kind; a symlink is not followed.
bool entryExists(const std::string& path);

// Entries of `dir` whose names match the DOS wildcard `pattern` ignoring case, in
// directory order; "." and ".." are left out. Throws when the directory can't be read.
std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern);

// As findFiles, for the names only: entries that are not directories, without asking
// for the status of each (the directory entry's own type is taken where the file
// system gives one).
std::vector<std::string> findFileNames(const std::string& dir, std::string_view pattern);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// True when both paths name one existing entry (the same inode), however spelled;
// sameDirectory asks that it is a directory too.
bool sameFile(const std::string& a, const std::string& b);
bool sameDirectory(const std::string& a, const std::string& b);

// Whole file contents; false when it cannot be opened or read.
bool tryReadFile(const std::string& path, std::string* data);
std::string readFile(const std::string& path);

// Writes `data` to a temporary file beside `path`, syncs it and renames it over
// `path`: readers see the old file or the new one, never a half-written one. The
// mode of a file being replaced is kept.
void writeFileAtomic(const std::string& path, std::string_view data);

// Creates `path` with `data` only when no file of that name exists (written whole
// before it appears). False when the name is taken.
bool createFileNoReplace(const std::string& path, std::string_view data);

// Renames `from` to `to` only when `to` does not exist; false when it does. Across
// file systems it copies, syncs and then removes the source.
bool renameNoReplace(const std::string& from, const std::string& to);

void removeFile(const std::string& path);

// Creates `path` empty, or empties it, and gives it the time now: a stamp or a
// semaphore that other programs watch.
void touchEmptyFile(const std::string& path);

bool tryGetFileTime(const std::string& path, FileTime* time);
FileTime getFileTime(const std::string& path);
void setFileTime(const std::string& path, FileTime time);
// Sets the modification time of `path` itself, never of a symlink's target; false when
// it is refused (no such file, no permission, a read-only file system).
bool trySetFileTime(const std::string& path, FileTime time);
uint64_t fileSize(const std::string& path);

// The read-only attribute is the owner's write permission.
bool isReadOnly(const std::string& path);
void setReadOnly(const std::string& path, bool readOnly);

// Current directory, and changing it; changeDir answers false when it cannot enter.
std::string currentDir();
bool changeDir(const std::string& path);

// Lines of a text file: CR LF, LF or CR end a line, a Ctrl-Z ends the text. A last
// line without its line end counts.
std::vector<std::string> splitTextLines(std::string_view data);
