// File services: atomic writes, no-overwrite renames and creates, times, read-only.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/io_fault.h"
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
  EXPECT_FALSE(f.tryOpen(t / "link", FileHandle::Access::ReadRegularNoFollow));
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
