// File services: reading, atomic writing, no-overwrite renames and creates, file times
// and the read-only attribute. All paths are host paths (see paths.h). The plain calls
// throw IoFault; the try... calls answer false for the failures handled in place.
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

// Entries of `dir` whose names match the DOS wildcard `pattern` ignoring case, in
// directory order; "." and ".." are left out. Throws when the directory can't be read.
std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);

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

// A regular file opened for reading: a FIFO, a device or a directory is refused
// without blocking. Every read names its bound; the file closes with the object.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  // False when `path` can't be opened or is no regular file.
  bool tryOpen(const std::string& path);
  // The size when it was opened.
  uint64_t size() const { return size_; }
  // Up to `n` bytes from `offset` into `into`; fewer only at the end of the file.
  // Throws IoFault when the read fails.
  size_t readAt(uint64_t offset, uint8_t* into, size_t n);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string path_;
};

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
