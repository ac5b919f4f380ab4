// SPDX-License-Identifier: GPL-2.0-or-later
// File services: atomic writes, no-overwrite renames and creates, times, read-only.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/testutil.h"

namespace {

TEST(Files, AtomicWriteReplacesAndKeepsTheMode) {
  TempDir t;
  writeBytes(t / "a", "old");
  chmod((t / "a").c_str(), 0640);
  writeFileAtomic(t / "a", "new contents");
  EXPECT_EQ("new contents", readBytes(t / "a"));
  struct stat st;
  stat((t / "a").c_str(), &st);
  EXPECT_EQ(0640u, st.st_mode & 0777);
  EXPECT_EQ(1u, findFiles(t.path(), "*").size());  // no temporary left behind
}

TEST(Files, CreateAndRenameNeverOverwrite) {
  TempDir t;
  EXPECT_TRUE(createFileNoReplace(t / "1.MSG", "one"));
  EXPECT_FALSE(createFileNoReplace(t / "1.MSG", "two"));
  EXPECT_EQ("one", readBytes(t / "1.MSG"));
  writeBytes(t / "2.MSG", "two");
  EXPECT_FALSE(renameNoReplace(t / "2.MSG", t / "1.MSG"));
  EXPECT_EQ("one", readBytes(t / "1.MSG"));
  EXPECT_TRUE(renameNoReplace(t / "2.MSG", t / "3.MSG"));
  EXPECT_FALSE(exists(t / "2.MSG"));
  EXPECT_EQ("two", readBytes(t / "3.MSG"));
}

TEST(Files, RenameAcrossFileSystemsKeepsDataAndTime) {
  TempDir t;
  if (!dirExists("/dev/shm")) GTEST_SKIP() << "no second file system";
  std::string other = "/dev/shm/velmor-files-test-" + std::to_string(getpid());
  writeBytes(other, "across");
  FileTime before = getFileTime(other);
  ASSERT_TRUE(renameNoReplace(other, t / "4.MSG"));
  EXPECT_EQ("across", readBytes(t / "4.MSG"));
  EXPECT_EQ(before, getFileTime(t / "4.MSG"));
  EXPECT_FALSE(exists(other));
}

TEST(Files, TimesAtFullPrecision) {
  TempDir t;
  writeBytes(t / "f", "");
  FileTime ft{1700000000, 123456789};
  setFileTime(t / "f", ft);
  EXPECT_EQ(ft, getFileTime(t / "f"));
  EXPECT_LT((FileTime{1, 5}), (FileTime{1, 6}));
}

TEST(FileHandle, ReadRegularOpensRegularFilesOnly) {
  TempDir t;
  writeBytes(t / "f", "abcdef");
  FileHandle f;
  ASSERT_TRUE(f.tryOpen(t / "f", FileHandle::Access::ReadRegular));
  EXPECT_EQ(6u, f.size());
  uint8_t buf[8] = {};
  EXPECT_EQ(4u, f.readAt(2, buf, 8));  // fewer at the end
  EXPECT_EQ(0, memcmp(buf, "cdef", 4));
  EXPECT_EQ(0u, f.readAt(100, buf, 8));
  // Neither a FIFO (which would block) nor a directory nor a missing file opens.
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  EXPECT_FALSE(f.tryOpen(t / "fifo", FileHandle::Access::ReadRegular));
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.tryOpen(t.path(), FileHandle::Access::ReadRegular));
  EXPECT_FALSE(f.tryOpen(t / "missing", FileHandle::Access::ReadRegular));
  ASSERT_EQ(0, symlink((t / "f").c_str(), (t / "link").c_str()));
  EXPECT_TRUE(f.tryOpen(t / "link", FileHandle::Access::ReadRegular));
  EXPECT_FALSE(f.tryOpen(t / "link", FileHandle::Access::Read));
}

TEST(Files, TrySetFileTimeNeverFollowsASymlink) {
  TempDir t;
  writeBytes(t / "target", "");
  FileTime before = getFileTime(t / "target");
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "link").c_str()));
  FileTime ft{1700000000, 0};
  (void)trySetFileTime(t / "link", ft);  // the link's own time, where supported
  EXPECT_EQ(before, getFileTime(t / "target"));
  EXPECT_TRUE(trySetFileTime(t / "target", ft));
  EXPECT_EQ(ft, getFileTime(t / "target"));
  EXPECT_FALSE(trySetFileTime(t / "missing", ft));
}

TEST(Files, ReadOnlyIsTheOwnersWriteBit) {
  TempDir t;
  writeBytes(t / "f", "");
  chmod((t / "f").c_str(), 0444);
  EXPECT_TRUE(isReadOnly(t / "f"));
  setReadOnly(t / "f", false);
  struct stat st;
  stat((t / "f").c_str(), &st);
  EXPECT_EQ(0644u, st.st_mode & 0777);  // only the owner's write bit is added
  EXPECT_FALSE(isReadOnly(t / "f"));
}

TEST(Files, FaultsNameOperationPathAndReason) {
  try {
    readFile("/nonexistent/velmor/file");
    FAIL();
  } catch (const IoFault& f) {
    EXPECT_EQ("read", f.operation);
    EXPECT_EQ("/nonexistent/velmor/file", f.path);
    EXPECT_EQ("No such file or directory", f.reason);
  }
}

TEST(Files, FindFilesMatchesIgnoringCase) {
  TempDir t;
  writeBytes(t / "1.msg", "a");
  writeBytes(t / "2.MSG", "bb");
  writeBytes(t / "VELMOR.TIM", "");
  auto found = findFiles(t.path(), "*.MSG");
  ASSERT_EQ(2u, found.size());
  uint64_t total = found[0].size + found[1].size;
  EXPECT_EQ(3u, total);
}

TEST(FileHandle, ReadsAndWritesAtOffsetsAndSetsTheTime) {
  TempDir t;
  writeBytes(t / "f", "abcdef");
  FileHandle f;
  ASSERT_TRUE(f.tryOpen(t / "f", FileHandle::Access::ReadWrite));
  f.writeAt(2, "XY", 2);
  char buf[8] = {};
  EXPECT_EQ(3u, f.readAt(3, buf, sizeof buf));  // fewer only at the end
  EXPECT_EQ("Yef", std::string(buf, 3));
  f.setTime(FileTime{1600000000, 5});
  EXPECT_EQ(6u, f.info().size);
  f.close();
  f.close();  // a closed handle stays closed
  EXPECT_EQ("abXYef", readBytes(t / "f"));
  EXPECT_EQ((FileTime{1600000000, 5}), getFileTime(t / "f"));
  FileHandle missing;
  EXPECT_FALSE(missing.tryOpen(t / "none", FileHandle::Access::Read));
  EXPECT_THROW(missing.open(t / "none", FileHandle::Access::Read), IoFault);
}

// The Nth file operation fails once, as the system would fail it; off by default.
TEST(FailFileOperation, TheNthOperationFailsOnce) {
  TempDir t;
  writeBytes(t / "f", "data");
  failFileOperation(1);
  try {
    readFile(t / "f");
    FAIL() << "no fault";
  } catch (const IoFault& f) {
    EXPECT_EQ("read", f.operation);
    EXPECT_EQ("Input/output error", f.reason);
  }
  EXPECT_EQ("data", readFile(t / "f"));  // only that one
  // The write of the temporary file fails: the old file stays and no temporary is left.
  failFileOperation(2);
  EXPECT_THROW(writeFileAtomic(t / "f", "new"), IoFault);
  EXPECT_EQ("data", readBytes(t / "f"));
  EXPECT_EQ(1u, findFiles(t.path(), "*").size());
  failFileOperation(0);
  writeFileAtomic(t / "f", "new");
  EXPECT_EQ("new", readBytes(t / "f"));
  EXPECT_GT(fileOperationCount(), 0u);
}

// A directory whose reading fails partway is an I/O fault naming the directory from
// the root, whichever search reads it: never a short listing that passes for the whole.
TEST(FailFileOperation, ADirectoryReadFailingPartwayIsAnIoFault) {
  TempDir t;
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", ".velmor-tmp-abc123"})
    writeBytes(t / name, "x");
  const std::string start = currentDir();
  ASSERT_TRUE(changeDir(t.path()));
  DirListing listing;
  struct Case {
    const char* what;
    uint64_t failAt;  // the reading of the entries; a search opens the directory first
    std::function<void()> read;
  };
  const Case cases[] = {
      {"findFiles", 2, [&] { findFiles(t.path(), "*.MSG"); }},
      {"findFiles in the current directory", 2, [&] { findFiles("", "*.MSG"); }},
      {"findFileNames", 2, [&] { findFileNames(t.path(), "*.MSG"); }},
      {"findFiles from a stale listing", 2,
       [&] { findFiles(t.path(), "*.MSG", DirListing{}); }},
      {"tryListDirectory", 2, [&] { tryListDirectory(t.path(), &listing); }},
      {"removeStaleTempFiles", 2, [&] { removeStaleTempFiles(t.path()); }},
      {"a name looked up ignoring case", 1, [&] { resolveCase(t / "4.msg"); }},
      {"a relative name looked up ignoring case", 1, [&] { resolveCase("4.msg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failFileOperation(c.failAt);
    try {
      c.read();
      ADD_FAILURE() << "no fault";
    } catch (const IoFault& f) {
      EXPECT_EQ("read directory", f.operation);
      EXPECT_EQ(t.path(), f.path);
      EXPECT_EQ("Input/output error", f.reason);
    }
    failFileOperation(0);
  }
  EXPECT_TRUE(exists(t / ".velmor-tmp-abc123"));
  EXPECT_EQ(3u, findFiles(t.path(), "*.MSG").size());  // off again: the whole listing
  EXPECT_EQ(t / "1.MSG", resolveCase(t / "1.msg"));
  ASSERT_TRUE(changeDir(start));
}

// The directory a path enters, asked without entering it, is the one chdir enters and
// getcwd then names; a path that can't be entered fails with chdir's own errno.
TEST(Files, PhysicalDirIsWhatChdirEnters) {
  TempDir t;
  makeDirs(t / "real/sub");
  makeDirs(t / "closed/inner");
  writeBytes(t / "file", "x");
  ASSERT_EQ(0, symlink("real", (t / "link").c_str()));
  ASSERT_EQ(0, symlink("nowhere", (t / "dangling").c_str()));
  ASSERT_EQ(0, symlink("loop", (t / "loop").c_str()));
  ASSERT_EQ(0, chmod((t / "closed").c_str(), 0600));  // no search permission
  const std::string start = currentDir();
  ASSERT_TRUE(changeDir(t.path()));
  const std::string paths[] = {
      "real",         "real/",      "./real/sub/..", "link", "link/sub",
      "link/..",      "closed",     "closed/inner",  "file", "file/x",
      "missing",      "dangling",   "loop",          "",     ".",
      t / "link/sub", t / "closed", t / "missing/x"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string got = "unchanged";
    errno = 0;
    const bool ok = tryPhysicalDir(path, &got);
    const int err = errno;
    EXPECT_EQ(t.path(), currentDir());  // not entered
    const bool entered = chdir(path.c_str()) == 0;
    const int chdirErr = errno;
    EXPECT_EQ(entered, ok);
    if (entered) {
      EXPECT_EQ(currentDir(), got);
    } else {
      EXPECT_EQ(chdirErr, err);
      EXPECT_EQ("unchanged", got);
    }
    ASSERT_TRUE(changeDir(t.path()));
  }
  ASSERT_TRUE(changeDir(start));
  chmod((t / "closed").c_str(), 0700);
}

TEST(SplitTextLines, AllLineEndsAndCtrlZ) {
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"a", "b", "c", "d"}), splitTextLines("a\r\nb\nc\rd"));
  EXPECT_EQ((V{"a", ""}), splitTextLines("a\r\n\r\n"));
  EXPECT_EQ((V{"a"}), splitTextLines("a\r\n\x1A"
                                     "b\r\n"));
  EXPECT_EQ(V{}, splitTextLines(""));
}

// The whole file, whatever its size against the read block: empty, one byte, a
// block's edge and several blocks.
TEST(Files, ReadFileGivesEveryByte) {
  TempDir t;
  for (size_t size :
       {size_t(0), size_t(1), size_t(65536), size_t(65537), size_t(200000)}) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = char(i * 7 + i / 251);
    writeBytes(t / "f", data);
    std::string got = "stale";
    ASSERT_TRUE(tryReadFile(t / "f", &got)) << size;
    EXPECT_EQ(data, got) << size;
  }
}

// Names only, as findFiles finds them: a directory (or a symlink to one) and a
// dangling symlink are left out, a symlink to a file counts, case is ignored.
TEST(Files, FindFileNamesLeavesOutDirectories) {
  TempDir t;
  writeBytes(t / "1.msg", "a");
  writeBytes(t / "2.MSG", "b");
  writeBytes(t / "note.txt", "c");
  mkdir((t / "3.MSG").c_str(), 0755);
  ASSERT_EQ(0, symlink((t / "3.MSG").c_str(), (t / "4.msg").c_str()));
  ASSERT_EQ(0, symlink((t / "1.msg").c_str(), (t / "5.msg").c_str()));
  ASSERT_EQ(0, symlink((t / "none").c_str(), (t / "6.msg").c_str()));
  std::vector<std::string> names = findFileNames(t.path(), "*.MSG");
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"1.msg", "2.MSG", "5.msg"}), names);
  std::vector<std::string> full;
  for (const FoundFile& f : findFiles(t.path(), "*.MSG"))
    if (!f.isDir) full.push_back(f.name);
  std::sort(full.begin(), full.end());
  EXPECT_EQ(full, names);
}

}  // namespace

namespace {

struct stat statOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// A symlink to a file that must stay as it is, and a FIFO: every mode that may change
// a file refuses the link, and no mode waits on the FIFO.
TEST(FileHandle, OnlyTheReadingModesFollowASymlinkAndNoneOpensAFifo) {
  TempDir t;
  writeBytes(t / "target", "precious");
  chmod((t / "target").c_str(), 0444);
  FileTime old{1600000000, 0};
  setFileTime(t / "target", old);
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "link").c_str()));
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  using A = FileHandle::Access;
  const struct {
    A access;
    const char* name;
    bool followsLink;
  } modes[] = {
      {A::Read, "Read", false},
      {A::Write, "Write", false},
      {A::ReadWrite, "ReadWrite", false},
      {A::CreateEmpty, "CreateEmpty", false},
      {A::ReadRegular, "ReadRegular", true},
      {A::AppendCreate, "AppendCreate", true},
  };
  for (const auto& m : modes) {
    FileHandle f;
    errno = 0;
    const bool opened = f.tryOpen(t / "link", m.access);
    // Root opens the read-only target for writing too.
    if (m.followsLink) {
      EXPECT_TRUE(opened || errno == EACCES) << m.name << " " << errno;
    } else {
      EXPECT_FALSE(opened) << m.name;
      EXPECT_EQ(ELOOP, errno) << m.name;
    }
    f = FileHandle();
    EXPECT_FALSE(f.tryOpen(t / "fifo", m.access)) << m.name;
    EXPECT_EQ(ENODEV, errno) << m.name;
    EXPECT_FALSE(f.isOpen()) << m.name;
  }
  EXPECT_EQ("precious", readBytes(t / "target"));
  EXPECT_EQ(old, getFileTime(t / "target"));
  EXPECT_EQ(0444u, statOf(t / "target").st_mode & 0777);
  EXPECT_TRUE(S_ISLNK(statOf(t / "link").st_mode));
  EXPECT_TRUE(S_ISFIFO(statOf(t / "fifo").st_mode));
  // A FIFO with a reader at the other end is refused for appending too.
  int reader = open((t / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FileHandle f;
  EXPECT_FALSE(f.tryOpen(t / "fifo", A::AppendCreate));
  EXPECT_EQ(ENODEV, errno);
  close(reader);
  // A stream the user names is read as it comes; a directory still is not.
  EXPECT_TRUE(f.tryOpen(t / "target", A::ReadStream));
  EXPECT_FALSE(f.tryOpen(t.path(), A::ReadStream));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_EQ("not a regular file", errorText(ENODEV));
}

TEST(Files, TimeAndModeAreNeverChangedThroughASymlink) {
  TempDir t;
  writeBytes(t / "target", "x");
  chmod((t / "target").c_str(), 0444);
  FileTime old{1600000000, 0};
  setFileTime(t / "target", old);
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "link").c_str()));
  EXPECT_THROW(setReadOnly(t / "link", false), IoFault);
  EXPECT_THROW(setFileTime(t / "link", FileTime{1700000000, 0}), IoFault);
  EXPECT_EQ(0444u, statOf(t / "target").st_mode & 0777);
  EXPECT_EQ(old, getFileTime(t / "target"));
}

// VELMOR.TIM as a symlink (to a file, to nothing), a FIFO or a directory: the stamp
// becomes a regular empty file of the time now, and what a link names stays as it is.
TEST(Files, TouchEmptyFileReplacesWhatIsNoRegularFile) {
  TempDir t;
  writeBytes(t / "target", "precious");
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "A.TIM").c_str()));
  ASSERT_EQ(0, symlink((t / "nothing").c_str(), (t / "B.TIM").c_str()));
  ASSERT_EQ(0, mkfifo((t / "C.TIM").c_str(), 0600));
  writeBytes(t / "D.TIM", "old text");
  ageFile(t / "D.TIM", 3600);
  FileTime before = getFileTime(t / "target");
  const mode_t mask = umask(0);
  umask(mask);
  for (const char* name : {"A.TIM", "B.TIM", "C.TIM", "D.TIM", "E.TIM"}) {
    touchEmptyFile(t / name);
    struct stat st = statOf(t / name);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(0, st.st_size) << name;
    EXPECT_LT(std::time(nullptr) - st.st_mtime, 60) << name;
    EXPECT_EQ(0666u & ~mask, st.st_mode & 0777) << name;  // as a new file is made
  }
  EXPECT_EQ("precious", readBytes(t / "target"));
  EXPECT_EQ(before, getFileTime(t / "target"));
  EXPECT_FALSE(exists(t / "nothing"));
  makeDirs(t / "F.TIM");
  EXPECT_THROW(touchEmptyFile(t / "F.TIM"), IoFault);
  std::vector<std::string> names;
  for (const FoundFile& f : findFiles(t.path(), "*")) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"A.TIM", "B.TIM", "C.TIM", "D.TIM", "E.TIM",
                                      "F.TIM", "target"}),
            names);  // no temporary file left
}

// Only a regular file of exactly the temporary name pattern that no writer holds.
TEST(Files, RemoveStaleTempFilesTakesOnlyUnheldTemporaryFiles) {
  TempDir t;
  writeBytes(t / ".velmor-tmp-abc123", "stale");
  writeBytes(t / ".velmor-tmp-ZZ9zz9", "");
  writeBytes(t / ".velmor-tmp-abc12", "short name");
  writeBytes(t / ".velmor-tmp-abc1234", "long name");
  writeBytes(t / ".velmor-tmp-ab_123", "not a mkstemp letter");
  writeBytes(t / "1.MSG", "mail");
  writeBytes(t / "target", "precious");
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / ".velmor-tmp-link00").c_str()));
  makeDirs(t / ".velmor-tmp-dir000");
  ASSERT_EQ(0, mkfifo((t / ".velmor-tmp-fifo00").c_str(), 0600));
  FileHandle held = FileHandle::createTemp(t / "VELMOR.IDX");  // a writer at work
  std::vector<std::string> removed = removeStaleTempFiles(t.path());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ((std::vector<std::string>{".velmor-tmp-ZZ9zz9", ".velmor-tmp-abc123"}),
            removed);
  EXPECT_FALSE(exists(t / ".velmor-tmp-abc123"));
  EXPECT_TRUE(exists(held.path()));
  for (const char* kept :
       {".velmor-tmp-abc12", ".velmor-tmp-abc1234", ".velmor-tmp-ab_123", "1.MSG",
        ".velmor-tmp-link00", ".velmor-tmp-dir000", ".velmor-tmp-fifo00"})
    EXPECT_TRUE(entryExists(t / kept)) << kept;
  EXPECT_EQ("precious", readBytes(t / "target"));
  // Once its writer is gone, it is stale too.
  std::string heldName = baseName(held.path());
  held.close();
  EXPECT_EQ(std::vector<std::string>{heldName}, removeStaleTempFiles(t.path()));
  EXPECT_EQ(std::vector<std::string>{}, removeStaleTempFiles(t / "missing"));
  EXPECT_EQ(std::vector<std::string>{}, removeStaleTempFiles(t / "1.MSG"));
}

// A write in progress holds its temporary file until it is in place: a clean-up at
// any moment of it leaves the write whole.
TEST(Files, AnAtomicWriteHoldsItsTemporaryFileUntilItIsInPlace) {
  TempDir t;
  writeBytes(t / "f", "old");
  FileHandle tmp = FileHandle::createTemp(t / "f");
  EXPECT_EQ(std::vector<std::string>{}, removeStaleTempFiles(t.path()));
  tmp.close();
  writeFileAtomic(t / "f", "new");
  EXPECT_TRUE(createFileNoReplace(t / "g", "g"));
  EXPECT_EQ("new", readBytes(t / "f"));
  EXPECT_EQ(1u, removeStaleTempFiles(t.path()).size());  // only the one closed above
  EXPECT_EQ(2u, findFiles(t.path(), "*").size());
}

// A read takes no more than its bound: a longer file is refused (or, for its start, cut),
// a FIFO or a device is refused without waiting, through a symlink too.
TEST(Files, ReadsAreBoundedAndOfRegularFilesOnly) {
  TempDir t;
  writeBytes(t / "ten", "0123456789");
  std::string data = "stale";
  EXPECT_TRUE(tryReadFile(t / "ten", &data, 10));
  EXPECT_EQ("0123456789", data);
  EXPECT_FALSE(tryReadFile(t / "ten", &data, 9));
  EXPECT_EQ(EFBIG, errno);
  EXPECT_TRUE(tryReadFileStart(t / "ten", &data, 4));
  EXPECT_EQ("0123", data);
  EXPECT_TRUE(tryReadFileStart(t / "ten", &data, 40));
  EXPECT_EQ("0123456789", data);
  // A sparse file far beyond the bound is refused before a byte is read.
  int fd = open((t / "big").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, off_t(kReadLimit) + 1));
  close(fd);
  EXPECT_FALSE(tryReadFile(t / "big", &data));
  EXPECT_EQ(EFBIG, errno);
  EXPECT_THROW(readFile(t / "big"), IoFault);
  ASSERT_EQ(0, symlink("/dev/zero", (t / "zero").c_str()));
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  for (const char* name : {"zero", "fifo"}) {
    EXPECT_FALSE(tryReadFile(t / name, &data)) << name;
    EXPECT_EQ(ENODEV, errno) << name;
    EXPECT_FALSE(tryReadFileStart(t / name, &data, 100)) << name;
  }
  ASSERT_EQ(0, symlink((t / "ten").c_str(), (t / "link").c_str()));
  EXPECT_TRUE(tryReadFile(t / "link", &data));
  EXPECT_FALSE(tryReadFile(t / "link", &data, kReadLimit, FileHandle::Access::Read));
  EXPECT_EQ(ELOOP, errno);
}

TEST(Files, FindFilesTellsLinksAndRegularFiles) {
  TempDir t;
  writeBytes(t / "1.MSG", "a");
  ASSERT_EQ(0, symlink((t / "1.MSG").c_str(), (t / "2.MSG").c_str()));
  ASSERT_EQ(0, mkfifo((t / "3.MSG").c_str(), 0600));
  std::map<std::string, std::pair<bool, bool>> kinds;  // name -> regular, link
  for (const FoundFile& f : findFiles(t.path(), "*.MSG"))
    kinds[f.name] = {f.isRegular, f.isLink};
  EXPECT_EQ(
      (std::map<std::string, std::pair<bool, bool>>{
          {"1.MSG", {true, false}}, {"2.MSG", {true, true}}, {"3.MSG", {false, false}}}),
      kinds);
  EXPECT_TRUE(isSymlink(t / "2.MSG"));
  EXPECT_FALSE(isSymlink(t / "1.MSG"));
  EXPECT_FALSE(isSymlink(t / "none"));
}

// A reading of a directory stands for a new one until an entry is made, removed or
// renamed there; a file's own change leaves it current, as the searches from it ask
// each file's status anew. A reading of another directory never stands for it.
TEST(Files, AListingIsCurrentUntilAnEntryChanges) {
  struct Case {
    const char* what;
    void (*change)(const TempDir&);
    bool current;
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&) {}, true},
      {"a file written", [](const TempDir& t) { writeBytes(t / "1.MSG", "longer"); },
       true},
      {"a file's time", [](const TempDir& t) { ageFile(t / "1.MSG", 10); }, true},
      {"a file made", [](const TempDir& t) { writeBytes(t / "3.MSG", "c"); }, false},
      {"a file removed", [](const TempDir& t) { removeFile(t / "2.MSG"); }, false},
      {"a file renamed",
       [](const TempDir& t) { ASSERT_TRUE(renameNoReplace(t / "2.MSG", t / "4.MSG")); },
       false},
      {"a file replaced", [](const TempDir& t) { writeFileAtomic(t / "2.MSG", "new"); },
       false},
      {"a symlink made",
       [](const TempDir& t) {
         ASSERT_EQ(0, symlink((t / "1.MSG").c_str(), (t / "5.MSG").c_str()));
       },
       false},
      {"a directory made", [](const TempDir& t) { makeDirs(t / "6.MSG"); }, false},
  };
  for (const Case& c : cases) {
    TempDir t;
    writeBytes(t / "1.MSG", "a");
    writeBytes(t / "2.MSG", "b");
    letFileClockTick();
    DirListing listing;
    ASSERT_TRUE(tryListDirectory(t.path(), &listing)) << c.what;
    ASSERT_TRUE(listing.settled) << c.what;
    c.change(t);
    EXPECT_EQ(c.current, listingIsCurrent(listing, t.path())) << c.what;
    // What a search from the listing finds is what a new search finds.
    const uint64_t before = directoryListingCount();
    std::vector<FoundFile> found = findFiles(t.path(), "*.MSG", listing);
    EXPECT_EQ(c.current ? 0u : 1u, directoryListingCount() - before) << c.what;
    std::vector<FoundFile> fresh = findFiles(t.path(), "*.MSG");
    ASSERT_EQ(fresh.size(), found.size()) << c.what;
    for (size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(fresh[i].name, found[i].name) << c.what;
      EXPECT_EQ(fresh[i].size, found[i].size) << c.what;
      EXPECT_EQ(fresh[i].time, found[i].time) << c.what;
      EXPECT_EQ(fresh[i].isDir, found[i].isDir) << c.what;
    }
    std::vector<std::string> names = findFileNames(t.path(), "*.MSG", listing);
    std::vector<std::string> freshNames = findFileNames(t.path(), "*.MSG");
    EXPECT_EQ(freshNames, names) << c.what;
  }
  TempDir a, b;
  letFileClockTick();
  DirListing listing;
  ASSERT_TRUE(tryListDirectory(a.path(), &listing));
  EXPECT_TRUE(listingIsCurrent(listing, a.path()));
  EXPECT_FALSE(listingIsCurrent(listing, b.path()));  // same entries, another directory
  EXPECT_FALSE(listingIsCurrent(listing, a / "missing"));
  EXPECT_FALSE(listingIsCurrent(DirListing{}, a.path()));
  EXPECT_FALSE(tryListDirectory(a / "missing", &listing));
  EXPECT_EQ(ENOENT, errno);
}

// The file system's clock moves in ticks, so a change in the tick of a reading may
// carry the very time the reading saw: a change made right after a reading is seen
// all the same, however quickly it follows.
TEST(Files, AChangeRightAfterAListingIsSeen) {
  TempDir t;
  for (int i = 0; i < 200; ++i) {
    std::string dir = t / std::to_string(i);
    makeDirs(dir);
    writeBytes(dir + "/1.MSG", "a");
    DirListing listing;
    ASSERT_TRUE(tryListDirectory(dir, &listing));
    writeBytes(dir + "/2.MSG", "b");
    ASSERT_FALSE(listingIsCurrent(listing, dir)) << i;
    ASSERT_EQ(2u, findFileNames(dir, "*.MSG", listing).size()) << i;
  }
}

// Every search matches names as wildcardMatch does, the patterns it takes at once
// ("*.MSG") and the others alike.
TEST(Files, SearchesMatchNamesAsWildcardMatchDoes) {
  TempDir t;
  const std::vector<std::string> names = {
      "1.MSG",     "2.msg",     "3.Msg",  "4.MSGX", "MSG",   ".MSG", "5.MS",
      "6.MSG.BAK", "notes.mSg", "7.MS G", "8.MsG",  "9.msh", "10"};
  for (const std::string& n : names) writeBytes(t / n, "x");
  for (const char* pattern : {"*.MSG", "*.Msg", "*", "*G", "*.*", "?.MSG", "NOTES.MSG",
                              "*.M?G", "*MSG", "*.MSG*", ""}) {
    std::vector<std::string> want;
    for (const std::string& n : names)
      if (wildcardMatch(pattern, n)) want.push_back(n);
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = findFileNames(t.path(), pattern);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got) << pattern;
    got.clear();
    for (const FoundFile& f : findFiles(t.path(), pattern)) got.push_back(f.name);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got) << pattern;
  }
}

// Searches and case lookups are counted alike, so a test can tell how often a step
// reads a directory.
TEST(Files, DirectoryListingsAreCounted) {
  TempDir t;
  writeBytes(t / "File.TXT", "");
  uint64_t before = directoryListingCount();
  findFiles(t.path(), "*");
  findFileNames(t.path(), "*");
  EXPECT_EQ(t / "File.TXT", resolveCase(t / "FILE.txt"));  // a lookup that lists
  EXPECT_EQ(t / "File.TXT", resolveCase(t / "File.TXT"));  // found as given: none
  EXPECT_EQ(before + 3, directoryListingCount());
}

}  // namespace
