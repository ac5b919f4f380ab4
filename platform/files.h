// SPDX-License-Identifier: GPL-2.0-or-later
// File services: the one open-file handle, reading, atomic writing, no-overwrite
// renames and creates, file times and the read-only attribute. Every file operation of
// the programs goes through here. All paths are host paths (see paths.h). The plain
// calls throw IoFault; the try... calls answer false for the failures handled in place.
//
// The directories worked in are shared with other programs and strangers, and the
// programs may run as root: a file is only ever changed through its own name, never
// through a symlink, and only a regular file is opened, without blocking on a FIFO or
// a device. A symlink refused sets errno to ELOOP, a FIFO, device or socket ENODEV
// (which errorText in io_fault.h words as "not a regular file").
//
// The files belong to the mailer's user while the programs often run as root: a file
// written anew keeps the owner, group and mode of the one it replaces, and a new file
// gets the owner and group of its directory, both set on the open file, never through
// a name. Where the system refuses an owner for want of the right (not root), what it
// allows is kept and nothing is said; a set-user or set-group bit is given back only
// with the owner and group.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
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
  bool isRegular = false;  // a regular file
  uint64_t links = 1;      // its names (hard links)
  // The entry is a symlink; the fields above then tell of what it names. A symlink
  // that names nothing is left out of a search.
  bool isLink = false;
};

// What the system knows of an open file.
struct FileInfo {
  uint64_t size = 0;
  FileTime time;
  bool isDir = false;
  uint32_t mode = 0;  // the permission bits, as chmod takes them
  uint64_t device = 0, inode = 0;
  uint64_t links = 1;  // its names (hard links)
};

// An owner or group id that trySetOwner leaves as it is.
constexpr uint32_t kKeepId = UINT32_MAX;

// True when both tell of one version of one file: the same inode, size and time. A
// file that another program has written, replaced or appended to since is another.
bool sameFileVersion(const FileInfo& a, const FileInfo& b);

// An open file, closed on every way out. readAt and writeAt name their offset; read
// goes on from where the last read ended, the one way to read a pipe (an append
// handle writes at the end).
class FileHandle {
 public:
  // A file that AppendCreate or CreateEmpty makes gets the owner and group of its
  // directory (one that can't be given them is removed again, and the open fails);
  // one that exists keeps its own.
  //
  // Every mode but ReadStream opens only a regular file: a FIFO, a device, a socket or
  // a directory is refused without blocking on it. Only the modes that read a file
  // (ReadRegular, ReadStream) or append to the log (AppendCreate) follow a symlink;
  // every other mode refuses one, so that what the handle changes (data, time, mode)
  // is the file of that name and never what a link names.
  enum class Access {
    Read,       // read only; the time or mode may then be changed
    Write,      // write only, in place
    ReadWrite,  // read and write in place (a header record, LASTREAD)
    // Writes at the end; a missing file is created. A symlink is followed: the log's
    // path is the sysop's own choice.
    AppendCreate,
    // Write only; a missing file is created, an existing regular one emptied. A
    // symlink, even one that names nothing, is refused rather than followed.
    CreateEmpty,
    // Read only, through a symlink too: a file that is only read (the configuration,
    // a nodelist, a template).
    ReadRegular,
    // Read only, and a pipe, a FIFO or a terminal too, read as it comes (waiting for
    // its writer): only for a file that the user names to be read, as in
    // "velmorcfg init | velmorcfg compile /dev/stdin". A directory is refused.
    ReadStream,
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
  // Opens the directory `dir` itself (through a symlink too), only to hold a lock on
  // it; false, with errno set, when it can't be opened or is not a directory.
  bool tryOpenDirectory(const std::string& dir);
  // A new, empty temporary file in the directory of `path`, open for writing; its name
  // (path()) is kTempFilePrefix and six letters or digits, so it never matches *.MSG.
  // The handle holds an exclusive lock on it until it is closed: the writer closes it
  // only once it is in place or removed, so removeStaleTempFiles knows it is in use.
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
  // The status that tryOpen found, without asking again.
  const FileInfo& openedInfo() const { return opened_; }
  uint64_t size() const { return info().size; }
  // Gives the file a new modification time; the access time stays. trySetTime answers
  // false when the change is refused, setTime throws IoFault "set time".
  bool trySetTime(FileTime time);
  void setTime(FileTime time);
  void setTimeNow();
  // The permission bits (as chmod takes them), and syncing the data to disk.
  void setMode(uint32_t mode);
  // Gives the file the owner `uid` and group `gid` (kKeepId leaves one as it is), as
  // far as the system lets this process: true when both are set. A change refused for
  // want of the right (not root, not of that group) is no fault; any other failure
  // throws IoFault "change owner".
  bool trySetOwner(uint32_t uid, uint32_t gid);
  void sync();
  // Makes every write to the file system that holds the file durable (syncfs): the
  // one flush of a group of staged files. Open the handle before the writes it is to
  // cover, so that a failure to write any of them back is reported here.
  void syncFileSystem();
  // An exclusive advisory lock, taken without waiting; false when another process
  // holds one.
  bool tryLock();
  // Closes now, so that a failing close is seen (IoFault "close"); a closed handle
  // stays closed.
  void close();

 private:
  int fd_ = -1;
  std::string path_;
  FileInfo opened_;
};

// The seam for tests of failure paths. Every file operation of this layer (open, read,
// write, sync, set time, mode or owner, lock, close, create, link, rename, remove, open a
// directory for a search, read a directory's entries) is counted; the one with number
// `n`, counted from this call, fails with EIO as if the system had refused it, and the
// operations after it work again. A reading of a directory's entries fails after its
// first entry, as a directory that goes bad partway. 0 switches it off, which is the
// default. Queries (stat, the current directory) are not counted.
void failFileOperation(uint64_t n);
// The file operations counted since the last failFileOperation call (or the start).
uint64_t fileOperationCount();

// The recording side of the seam, for the tests that model a power loss: each counted
// operation that creates, changes, names, removes or syncs a file, or closes one, is
// given to the recorder once it has succeeded. An empty recorder, the default, records
// nothing.
struct FileOperationRecord {
  enum class Kind {
    Open,        // `path` opened as `fd`; `flags` as open(2) took them
    CreateTemp,  // the temporary file `path` made and opened as `fd`
    Write,       // `data` written to `fd` at `offset` (an append: at its end)
    Append,
    Sync,            // fsync of `fd` (a file or a directory)
    SyncFileSystem,  // syncfs of the file system that holds `fd`
    Rename,          // `path` renamed to `to`
    Link,            // `path` linked as `to`
    Remove,          // `path` unlinked
    SetTime,         // the time of `fd` changed
    Close,           // `fd` closed
  };
  Kind kind;
  int fd = -1;
  std::string path, to, data;
  uint64_t offset = 0;
  int flags = 0;
};
void recordFileOperations(std::function<void(const FileOperationRecord&)> recorder);

// True when `path` names an entry of any kind; a symlink is not followed.
bool entryExists(const std::string& path);
// True when `path` itself is a symlink, whatever it names.
bool isSymlink(const std::string& path);

// Every reading of a directory below is read to its end or fails as a whole: a
// reading that fails partway throws IoFault "read directory" naming the directory,
// never giving a short listing.

// Entries of `dir` whose names match the DOS wildcard `pattern` ignoring case, in
// directory order; "." and ".." are left out. Throws when the directory can't be read.
std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern);

// As findFiles, for the names only: entries that are not directories, without asking
// for the status of each (the directory entry's own type is taken where the file
// system gives one).
std::vector<std::string> findFileNames(const std::string& dir, std::string_view pattern);

// One reading of a directory: its entries in directory order ("." and ".." left out),
// each with the kind the directory itself gives (a dirent d_type, DT_UNKNOWN where the
// file system gives none), and what tells later whether the directory has changed.
// A run reads a large message directory once for several purposes with it.
struct DirListing {
  struct Entry {
    std::string name;
    unsigned char type = 0;
  };
  std::vector<Entry> entries;
  uint64_t device = 0, inode = 0;
  FileTime changed;  // the directory's status change time before it was read
  // False when that change was so recent that a later one could carry the same time
  // (the clock of the file system moves in ticks): such a reading is never reused.
  bool settled = false;
};

// Reads the directory `dir`; false, with errno set, when it can't be opened.
bool tryListDirectory(const std::string& dir, DirListing* listing);

// The name of the first entry of `dir` that equals `name` ignoring case; empty when
// there is none or the directory can't be opened.
std::string findEntryNoCase(const std::string& dir, std::string_view name);

// True when `dir` is the directory `listing` read and no entry has been made, removed
// or renamed in it since, so the listing stands for a new reading. One status call.
bool listingIsCurrent(const DirListing& listing, const std::string& dir);

// findFiles and findFileNames from `earlier` where it is current for `dir`, otherwise
// from a new reading.
std::vector<FoundFile> findFiles(const std::string& dir, std::string_view pattern,
                                 const DirListing& earlier);
std::vector<std::string> findFileNames(const std::string& dir, std::string_view pattern,
                                       const DirListing& earlier);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// True when both paths name one existing entry (the same inode), however spelled;
// sameDirectory asks that it is a directory too.
bool sameFile(const std::string& a, const std::string& b);
bool sameDirectory(const std::string& a, const std::string& b);

// What a whole-file read takes at most where its format states no smaller bound: no
// file of these systems comes near it, and a file without an end (a device behind a
// symlink) cannot exhaust memory.
constexpr uint64_t kReadLimit = uint64_t(64) << 20;

// The whole contents of a regular file, reached through a symlink too (`access`
// ReadRegular) or not (Read). False, with errno set, when it cannot be opened or read,
// is not a regular file, or holds more than `maxBytes` (EFBIG); never more than
// `maxBytes` + 1 bytes are read. readFile throws IoFault "read" instead.
bool tryReadFile(const std::string& path, std::string* data,
                 uint64_t maxBytes = kReadLimit,
                 FileHandle::Access access = FileHandle::Access::ReadRegular);
std::string readFile(const std::string& path, uint64_t maxBytes = kReadLimit);
// As tryReadFile, but a longer file gives its first `maxBytes` bytes: for a record or
// a text of which only the start is used.
bool tryReadFileStart(const std::string& path, std::string* data, uint64_t maxBytes,
                      FileHandle::Access access = FileHandle::Access::ReadRegular);

// Writes `data` to a temporary file beside `path`, syncs it and renames it over
// `path`: readers see the old file or the new one, never a half-written one. The
// owner, group and mode of a regular file being replaced are kept; a new file gets
// its directory's owner and group and the mode that the umask leaves of 0666.
void writeFileAtomic(const std::string& path, std::string_view data);

// A group commit writes the new files of many messages first, makes them durable with
// one flush, and only then puts them in place: a name never points at data that a
// power loss could take.
//
// A new version of `path`, staged: written to a temporary file beside it with the
// owner, group and mode of the regular file it is to replace (a new file's when there
// is none) and the time `time` when given, not synced. The handle holds the temporary
// file, locked, until publishReplacementIfSame or discardStaged.
FileHandle stageReplacement(const std::string& path, std::string_view data,
                            const FileTime* time);
// A copy of the regular file `original` (`data` holds its bytes), staged in `dir` for a
// name found at publish: the directory's owner and group, the permission bits of
// `original`, the time `time` when given; not synced.
FileHandle stageCopy(const std::string& dir, std::string_view data,
                     const std::string& original, const FileTime* time);
// Renames the staged file over `path`, only while `path` itself is still the version
// `expected` tells, asked just before the rename; `written` gets the status of the file
// put in place. False, with the staged file removed, when it is another file now or
// gone.
bool publishReplacementIfSame(FileHandle& staged, const std::string& path,
                              const FileInfo& expected, FileInfo* written);
// Links the staged file in as `path` only when no file of that name exists, then
// removes its temporary name. False when the name is taken: the staged file stays for
// another name.
bool publishNoReplace(FileHandle& staged, const std::string& path);
// Removes a staged file that is not to be put in place. Never fails: a temporary file
// left behind is removed as stale when the next run starts.
void discardStaged(FileHandle& staged) noexcept;

// Creates `path` with `data` only when no file of that name exists (written whole
// before it appears). False when the name is taken. The new file gets its directory's
// owner and group and the mode that the umask leaves of 0666.
bool createFileNoReplace(const std::string& path, std::string_view data);
// As createFileNoReplace for a copy of the regular file `original` (`data` holds its
// bytes): the copy takes the permission bits of `original`, so that no one may read
// it who could not read the original.
bool createCopyNoReplace(const std::string& path, std::string_view data,
                         const std::string& original);

// Renames `from` to `to` only when `to` does not exist; false when it does. Across
// file systems it copies, syncs and then removes the source; as with mv, the copy
// keeps the owner, group, mode and time of the source.
bool renameNoReplace(const std::string& from, const std::string& to);

void removeFile(const std::string& path);

// Creates `path` empty, or empties it, and gives it the time now, or `time` when
// given: a stamp or a semaphore that other programs watch. A symlink, a FIFO or a
// device of that name is replaced by a new empty file (what a link names stays as it
// is); a directory is an IoFault. A stamp that exists keeps its owner, group and mode;
// a new one is made as createFileNoReplace makes one.
void touchEmptyFile(const std::string& path, const FileTime* time = nullptr);

// The name start of every temporary file createTemp makes.
constexpr const char* kTempFilePrefix = ".velmor-tmp-";
// Removes from `dir` the temporary files that an interrupted write left behind:
// regular files named as createTemp names them that no process holds locked. A
// symlink or anything else of such a name, and every other file, stays. Returns the
// names removed. A directory that is missing, not a directory or not readable gives
// none (the run reports it where it uses the directory); other failures throw.
std::vector<std::string> removeStaleTempFiles(const std::string& dir);
// As removeStaleTempFiles, over the entries of `listing`, a reading of `dir`.
std::vector<std::string> removeStaleTempFiles(const std::string& dir,
                                              const DirListing& listing);

// The status of the entry `path` itself, a symlink not followed; false when there is
// none.
bool tryGetEntryInfo(const std::string& path, FileInfo* info);
// The file system's clock now, asked of the kernel (whatever a preloaded library makes
// of the time of day): a file written or changed later gets a time no earlier.
FileTime fileClockNow();

bool tryGetFileTime(const std::string& path, FileTime* time);
FileTime getFileTime(const std::string& path);
// Sets the modification time of the regular file `path`, never through a symlink.
void setFileTime(const std::string& path, FileTime time);
// Sets the modification time of `path` itself, never of a symlink's target; false when
// it is refused (no such file, no permission, a read-only file system).
bool trySetFileTime(const std::string& path, FileTime time);
uint64_t fileSize(const std::string& path);

// The read-only attribute is the owner's write permission. setReadOnly changes the
// regular file `path` itself: a symlink is an IoFault, and what it names keeps its
// mode.
bool isReadOnly(const std::string& path);
void setReadOnly(const std::string& path, bool readOnly);

// Current directory, and changing it; changeDir answers false when it cannot enter.
std::string currentDir();
bool changeDir(const std::string& path);
// The directory that changeDir(path) would enter, as currentDir would then name it
// (absolute, every symlink resolved), found without entering it; a query, not
// counted. False, with errno as chdir would leave it, when it can't be entered.
bool tryPhysicalDir(const std::string& path, std::string* dir);

// Lines of a text file: CR LF, LF or CR end a line, a Ctrl-Z ends the text. A last
// line without its line end counts.
std::vector<std::string> splitTextLines(std::string_view data);
