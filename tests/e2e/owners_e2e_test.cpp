// SPDX-License-Identifier: GPL-2.0-or-later
// velmor run as root over a system whose files belong to the mailer's user: what it
// rewrites keeps its owner, group and mode, what it makes gets the owner and group of
// its directory, so the mailer can go on using all of it. Only root can give files to
// other users, so without root these tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

using namespace std::string_literals;

const char* const kWhen = "1991-01-05 13:38:55";

// The mailer's user, an editor's, and the user of the BadMail directory.
constexpr uid_t kMailer = 1234, kEditor = 1300, kKeeper = 1235;
constexpr gid_t kMailerGroup = 1234, kEditorGroup = 1301, kKeeperGroup = 1236;

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
  return st.st_ino;
}

// A system that belongs to the mailer's user: the system, netmail, nodelist and
// RecMail directories are his, BadMail another user's; received mail goes to RecMail,
// bad mail is copied to BadMail.
struct OwnedArea : NetmailArea {
  UmaskGuard mask{022};
  OwnedArea() {
    addRecAndBadMail();
    sys.timeZone(99);                     // no TZ line
    sys.set(SysByte::pointRemapping, 0);  // no point remapping
    sys.set(SysByte::handleReceivedMail)
        .set(SysByte::keepReceivedMail);  // received mail of the sysop to RecMail
    sys.set(SysByte::copyBadMail);        // copies of bad mail
    writeBytes(dir / "VELMOR.SYS", sys.bytes());
    for (const char* sub : {".", "netmail", "nodelist", "rec"})
      give(dir / sub, kMailer, kMailerGroup, 0750);
    give(dir / "bad", kKeeper, kKeeperGroup, 0770);
    give(dir / "nodelist/NODELIST.122", kMailer, kMailerGroup, 0640);
    give(dir / "VELMOR.SYS", kMailer, kMailerGroup, 0640);
  }
  // Message `n`, an hour old, of `uid`:`gid` with `mode`.
  void put(int n, const std::string& bytes, uid_t uid = kMailer, gid_t gid = kMailerGroup,
           mode_t mode = 0640) {
    std::string name = msg(std::to_string(n) + ".msg");
    writeBytes(name, bytes);
    give(name, uid, gid, mode);
    ageFile(name, 3600);
  }
};

// One run over transit mail, mail to an unlisted node, mail from one and received
// mail, without VELMOR.TIM: every message rewritten in place keeps its owner, group
// and mode (the editor's one too, in the mailer's directory); the BadMail copies of
// the two unlisted ones get BadMail's owner and group and the message's mode; the RecMail
// move keeps the message's all; VELMOR.TIM, the log and the index get their directory's
// owner and group and the mode the umask leaves.
TEST(OwnersE2E, ARootRunKeepsTheMailersOwnersAndModes) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files to other users";
  OwnedArea a;
  const std::string transit =
      hansToSysop().to("Eva Weber").route(246, 1020, 240, 400).file("Hi\r");
  const std::string unlistedDest =
      hansToSysop().to("Fritz").route(246, 1020, 246, 9999).file("Hi\r");
  const std::string unlistedOrig =
      hansToSysop().from("Nemo Nobody").route(999, 1, 2448, 400).file("Hi\r");
  const std::string received = hansToSysop().attribute(0x0005).file("Hi\r");
  a.put(1, transit, kEditor, kEditorGroup, 0600);
  a.put(2, unlistedDest);
  a.put(3, unlistedOrig);
  a.put(4, received);
  std::map<std::string, FileTime> old;
  for (const char* name : {"1.msg", "2.msg", "3.msg"})
    old[name] = getFileTime(a.msg(name));
  ProgramResult r = a.runAt(kWhen);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;

  // Each rewritten in place, with its old time.
  for (const auto& [name, bytes] :
       {std::pair{"1.msg", transit}, {"2.msg", unlistedDest}, {"3.msg", unlistedOrig}}) {
    EXPECT_NE(bytes, readBytes(a.msg(name))) << name << " not rewritten";
    EXPECT_EQ(old[name], getFileTime(a.msg(name))) << name;
  }
  EXPECT_EQ("Netmail bounced\0"s, readBytes(a.msg("2.msg")).substr(72, 16));
  EXPECT_EQ(unlistedDest, readBytes(a.dir / "bad/1.msg"));
  EXPECT_EQ(unlistedOrig, readBytes(a.dir / "bad/2.msg"));
  EXPECT_EQ(received, readBytes(a.dir / "rec/1.msg"));
  EXPECT_FALSE(exists(a.msg("4.msg")));

  const std::string mailers = ownerText(kMailer, kMailerGroup, 0640);
  const std::string newOnes = ownerText(kMailer, kMailerGroup, 0644);
  const struct {
    std::string path, owner;
  } expected[] = {
      {a.msg("1.msg"), ownerText(kEditor, kEditorGroup, 0600)},
      {a.msg("2.msg"), mailers},
      {a.msg("3.msg"), mailers},
      {a.dir / "bad/1.msg", ownerText(kKeeper, kKeeperGroup, 0640)},
      {a.dir / "bad/2.msg", ownerText(kKeeper, kKeeperGroup, 0640)},
      {a.dir / "rec/1.msg", mailers},
      {a.msg("VELMOR.TIM"), newOnes},
      {a.dir / "VELMOR.LOG", newOnes},
      {a.dir / "nodelist/VELMOR.IDX", newOnes},
  };
  for (const auto& e : expected) EXPECT_EQ(e.owner, ownerText(e.path)) << e.path;
  std::set<std::string> left;
  for (const FoundFile& f : findFiles(a.netmail, "*")) left.insert(f.name);
  EXPECT_EQ((std::set<std::string>{"1.msg", "2.msg", "3.msg", "VELMOR.TIM"}), left);
}

// The system's own files: a recompiled index, the log a run appends to, a configuration
// compiled anew and VELMOR.ERR written again keep owner, group and mode; a new
// VELMOR.ERR gets the start directory's.
TEST(OwnersE2E, TheSystemsOwnFilesKeepTheirOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files to other users";
  OwnedArea a;
  ProgramResult r = a.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  const std::string index = a.dir / "nodelist/VELMOR.IDX", log = a.dir / "VELMOR.LOG";
  const std::string index0 = readBytes(index), log0 = readBytes(log);
  const ino_t inode0 = inodeOf(index);
  give(index, kEditor, kEditorGroup, 0600);
  give(log, kEditor, kEditorGroup, 0600);
  r = a.run({"COMPILE"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(inode0, inodeOf(index));  // written anew and renamed into place
  EXPECT_EQ(index0, readBytes(index));
  EXPECT_LT(log0.size(), readBytes(log).size());
  EXPECT_EQ(ownerText(kEditor, kEditorGroup, 0600), ownerText(index));
  EXPECT_EQ(ownerText(kEditor, kEditorGroup, 0600), ownerText(log));

  writeBytes(a.dir / "velmor.cfg", "NetmailDir " + a.netmail + "\n");
  writeBytes(a.dir / "OTHER.SYS", "old record");
  give(a.dir / "OTHER.SYS", kEditor, kEditorGroup, 0600);
  r = runProgram(VELMORCFG_EXE, {"compile", "velmor.cfg", "OTHER.SYS"}, a.dir.path());
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ(3636u, readBytes(a.dir / "OTHER.SYS").size());
  EXPECT_EQ(ownerText(kEditor, kEditorGroup, 0600), ownerText(a.dir / "OTHER.SYS"));

  // A netmail directory that is not there stops the run with VELMOR.ERR.
  a.sys.netmailDir(a.dir / "nowhere");
  r = a.run();
  ASSERT_EQ(13, r.exitCode) << r.out << r.err;
  EXPECT_EQ(ownerText(kMailer, kMailerGroup, 0644), ownerText(a.dir / "VELMOR.ERR"));
  give(a.dir / "VELMOR.ERR", kEditor, kEditorGroup, 0600);
  r = a.run();
  ASSERT_EQ(13, r.exitCode) << r.out << r.err;
  EXPECT_EQ(ownerText(kEditor, kEditorGroup, 0600), ownerText(a.dir / "VELMOR.ERR"));
}

}  // namespace
