// SPDX-License-Identifier: GPL-2.0-or-later
// File services: the owner, group and mode of files written anew, copied, moved and
// made. The tests that give files to other users run only as root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/testutil.h"

namespace {

// The mailer's user and group, and an editor's, as a root run finds them.
constexpr uid_t kMailer = 1234, kEditor = 1300;
constexpr gid_t kMailerGroup = 1234, kEditorGroup = 1301, kFidoGroup = 1240;

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
  return st;
}

bool mayGiveFilesAway() { return geteuid() == 0; }

// A rewrite keeps every permission bit, whatever the umask says; so does a file that
// the owner may not write (the repair of the read-only attribute is another step).
TEST(FileOwner, AnAtomicRewriteKeepsTheMode) {
  TempDir t;
  UmaskGuard mask(077);
  for (mode_t mode : {0640, 0600, 0604, 0444, 0666, 0755, 02640}) {
    const std::string path = t / "1.msg";
    writeBytes(path, "old");
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    writeFileAtomic(path, "new");
    EXPECT_EQ("new", readBytes(path));
    EXPECT_EQ(mode, statOf(path).st_mode & 07777) << std::oct << mode;
    EXPECT_EQ(1u, findFiles(t.path(), "*").size());  // no temporary left behind
    ASSERT_EQ(0, unlink(path.c_str()));
  }
}

// A new file, and one written in place of a symlink, take the mode the umask leaves
// of 0666: not the 0777 of a link, nor the mode of what it names.
TEST(FileOwner, NewFilesTakeTheModeTheUmaskLeaves) {
  TempDir t;
  UmaskGuard mask(027);
  writeBytes(t / "target", "precious");
  ASSERT_EQ(0, chmod((t / "target").c_str(), 0600));
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "link").c_str()));
  writeFileAtomic(t / "link", "new");
  writeFileAtomic(t / "VELMOR.ERR", "err");
  ASSERT_TRUE(createFileNoReplace(t / "2.msg", "two"));
  touchEmptyFile(t / "VELMOR.TIM");
  FileHandle log;
  ASSERT_TRUE(log.tryOpen(t / "VELMOR.LOG", FileHandle::Access::AppendCreate));
  log.close();
  for (const char* name : {"link", "VELMOR.ERR", "2.msg", "VELMOR.TIM", "VELMOR.LOG"}) {
    EXPECT_TRUE(S_ISREG(statOf(t / name).st_mode)) << name;
    EXPECT_EQ(0640u, statOf(t / name).st_mode & 07777) << name;
  }
  EXPECT_EQ("precious", readBytes(t / "target"));
  EXPECT_EQ(0600u, statOf(t / "target").st_mode & 07777);
}

// A copy is for whom the original was: it takes the original's permission bits (not
// its set-user bit), and the umask's mode when the original is no regular file.
TEST(FileOwner, ACopyTakesTheOriginalsMode) {
  TempDir t;
  UmaskGuard mask(022);
  writeBytes(t / "private.msg", "for the sysop alone");
  ASSERT_EQ(0, chmod((t / "private.msg").c_str(), 04600));
  ASSERT_TRUE(createCopyNoReplace(t / "1.msg", "for the sysop alone", t / "private.msg"));
  EXPECT_EQ(0600u, statOf(t / "1.msg").st_mode & 07777);
  EXPECT_FALSE(createCopyNoReplace(t / "1.msg", "again", t / "private.msg"));
  EXPECT_EQ("for the sysop alone", readBytes(t / "1.msg"));
  ASSERT_TRUE(createCopyNoReplace(t / "2.msg", "x", t / "gone.msg"));
  EXPECT_EQ(0644u, statOf(t / "2.msg").st_mode & 07777);
}

// A move to another file system keeps, as mv does, the owner and group (as root),
// the mode and the time, all there when the file appears.
TEST(FileOwner, AMoveAcrossFileSystemsKeepsOwnerModeAndTime) {
  TempDir t;
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(t.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string other = "/dev/shm/velmor-owner-test-" + std::to_string(getpid());
  writeBytes(other, "across");
  ASSERT_EQ(0, chmod(other.c_str(), 0604));
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (mayGiveFilesAway()) {
    uid = kEditor;
    gid = kEditorGroup;
    give(other, uid, gid, 0604);
    give(t.path(), kMailer, kMailerGroup, 0755);
  }
  FileTime before{1600000000, 123456789};
  setFileTime(other, before);
  ASSERT_TRUE(renameNoReplace(other, t / "4.msg"));
  EXPECT_FALSE(exists(other));
  EXPECT_EQ("across", readBytes(t / "4.msg"));
  EXPECT_EQ(before, getFileTime(t / "4.msg"));
  EXPECT_EQ(ownerText(uid, gid, 0604), ownerText(t / "4.msg"));
}

// As root over the mailer's area: a rewrite keeps the file's owner, group and mode
// (a set-group bit too, its owner being kept), and every new file, however it is
// made, gets the owner and group of its directory; a file that exists keeps its own.
TEST(FileOwner, AsRootRewritesKeepOwnersAndNewFilesTakeTheDirectorys) {
  if (!mayGiveFilesAway()) GTEST_SKIP() << "only root may give files to other users";
  TempDir t;
  UmaskGuard mask(022);
  const std::string area = t / "netmail";
  makeDirs(area);
  give(area, kMailer, kMailerGroup, 0750);
  struct Rewrite {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  const Rewrite rewrites[] = {
      {"1.msg", kMailer, kMailerGroup, 0640},
      {"2.msg", kEditor, kEditorGroup, 0600},  // not the directory's: still its own
      {"3.msg", kMailer, kFidoGroup, 02660},
      {"VELMOR.IDX", 0, 0, 0644},
  };
  for (const Rewrite& r : rewrites) {
    writeBytes(area + "/" + r.name, "old");
    give(area + "/" + r.name, r.uid, r.gid, r.mode);
    writeFileAtomic(area + "/" + r.name, "new");
    EXPECT_EQ("new", readBytes(area + "/" + r.name));
    EXPECT_EQ(ownerText(r.uid, r.gid, r.mode), ownerText(area + "/" + r.name)) << r.name;
  }
  writeBytes(area + "/OLD.TIM", "");
  give(area + "/OLD.TIM", kEditor, kEditorGroup, 0600);
  writeBytes(area + "/OLD.LOG", "");
  give(area + "/OLD.LOG", kEditor, kEditorGroup, 0600);
  struct Make {
    const char* name;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    std::function<void(const std::string&)> make;
  };
  auto touch = [](const std::string& path) { touchEmptyFile(path); };
  auto appendTo = [](const std::string& path) {
    FileHandle log;
    ASSERT_TRUE(log.tryOpen(path, FileHandle::Access::AppendCreate));
    log.append("line\r\n");
    log.close();
  };
  const Make makes[] = {
      {"VELMOR.ERR", 0644, kMailer, kMailerGroup,
       [](const std::string& p) { writeFileAtomic(p, "err"); }},
      {"4.msg", 0644, kMailer, kMailerGroup,
       [](const std::string& p) { ASSERT_TRUE(createFileNoReplace(p, "")); }},
      {"5.msg", 0640, kMailer, kMailerGroup,
       [&](const std::string& p) {
         ASSERT_TRUE(createCopyNoReplace(p, "new", area + "/1.msg"));
       }},
      {"VELMOR.TIM", 0644, kMailer, kMailerGroup, touch},
      {"VELMOR.LOG", 0644, kMailer, kMailerGroup, appendTo},
      {"OLD.TIM", 0600, kEditor, kEditorGroup, touch},
      {"OLD.LOG", 0600, kEditor, kEditorGroup, appendTo},
  };
  for (const Make& m : makes) {
    m.make(area + "/" + m.name);
    EXPECT_EQ(ownerText(m.uid, m.gid, m.mode), ownerText(area + "/" + m.name)) << m.name;
  }
  EXPECT_EQ(std::vector<std::string>{}, removeStaleTempFiles(area));
}

// Without the right to give a file away, a rewrite and a new file keep what the
// system allows (the group, for a member of it) and no fault is raised; a set-group
// bit goes with the owner that could not be kept.
TEST(FileOwner, WithoutTheRightWhatIsAllowedIsKept) {
  if (!mayGiveFilesAway()) GTEST_SKIP() << "only root can run a test as another user";
  TempDir t;
  const std::string area = t / "netmail";
  makeDirs(area);
  give(t.path(), 0, 0, 0755);
  give(area, kEditor, kFidoGroup, 0770);
  writeBytes(area + "/1.msg", "old");
  give(area + "/1.msg", kEditor, kFidoGroup, 02664);
  writeBytes(area + "/2.msg", "old");
  give(area + "/2.msg", kEditor, kEditorGroup, 0666);
  // The mailer's user, a member of the fido group but not of the editor's.
  pid_t child = fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    const gid_t groups[] = {kMailerGroup, kFidoGroup};
    if (setgroups(2, groups) != 0 || setgid(kMailerGroup) != 0 || setuid(kMailer) != 0)
      _exit(2);
    umask(022);
    try {
      writeFileAtomic(area + "/1.msg", "new");
      writeFileAtomic(area + "/2.msg", "new");
      if (!createFileNoReplace(area + "/3.msg", "three")) _exit(3);
      touchEmptyFile(area + "/VELMOR.TIM");
    } catch (const IoFault&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status)) << "1: a fault, 2: no change of user, 3: not created";
  EXPECT_EQ("new", readBytes(area + "/1.msg"));
  EXPECT_EQ(ownerText(kMailer, kFidoGroup, 0664), ownerText(area + "/1.msg"));
  EXPECT_EQ(ownerText(kMailer, kMailerGroup, 0666), ownerText(area + "/2.msg"));
  EXPECT_EQ(ownerText(kMailer, kFidoGroup, 0644), ownerText(area + "/3.msg"));
  EXPECT_EQ(ownerText(kMailer, kFidoGroup, 0644), ownerText(area + "/VELMOR.TIM"));
}

// A log or a stamp that this open makes and can't give its directory's owner is taken
// back: left, it would stay the run's for good. One that exists is never removed.
TEST(FileOwner, ANewFileThatCantBeGivenItsOwnerIsTakenBack) {
  if (!mayGiveFilesAway()) GTEST_SKIP() << "only root may give files to other users";
  TempDir t;
  UmaskGuard mask(022);
  give(t.path(), kMailer, kMailerGroup, 0755);
  // The open that finds no file, the one that makes it, then the change of owner.
  constexpr uint64_t kChangeOfOwner = 3;
  FileHandle log;
  failFileOperation(kChangeOfOwner);
  EXPECT_FALSE(log.tryOpen(t / "VELMOR.LOG", FileHandle::Access::AppendCreate));
  EXPECT_EQ(EIO, errno);
  failFileOperation(kChangeOfOwner);
  EXPECT_THROW(touchEmptyFile(t / "VELMOR.TIM"), IoFault);
  failFileOperation(0);
  EXPECT_EQ(0u, findFiles(t.path(), "*").size());
  ASSERT_TRUE(log.tryOpen(t / "VELMOR.LOG", FileHandle::Access::AppendCreate));
  log.close();
  EXPECT_EQ(ownerText(kMailer, kMailerGroup, 0644), ownerText(t / "VELMOR.LOG"));
}

// Every file operation of a rewrite that gives a file its owner failing in turn, the
// change of owner among them: the old file stays whole with its owner, and no
// temporary file is left.
TEST(FileOwner, AFailingRewriteLeavesTheOldFileWithItsOwner) {
  TempDir t;
  const std::string path = t / "1.msg";
  writeBytes(path, "old");
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (mayGiveFilesAway()) {
    uid = kMailer;
    gid = kMailerGroup;
  }
  give(path, uid, gid, 0640);
  failFileOperation(0);
  writeFileAtomic(path, "old");
  const uint64_t operations = fileOperationCount();
  EXPECT_LE(6u, operations);
  for (uint64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    failFileOperation(n);
    std::string failed = "none";
    try {
      writeFileAtomic(path, "new");
    } catch (const IoFault& fault) {
      failed = fault.operation;
    }
    failFileOperation(0);
    EXPECT_NE("none", failed);
    // Only a failing close comes after the rename: the new file is in place, whole.
    EXPECT_EQ(failed == "close" ? "new" : "old", readBytes(path)) << failed;
    EXPECT_EQ(ownerText(uid, gid, 0640), ownerText(path));
    EXPECT_EQ(1u, findFiles(t.path(), "*").size());
    writeBytes(path, "old");
  }
}

}  // namespace
