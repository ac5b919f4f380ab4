// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer coupling: the mailer flags, which semaphore is created, the session test,
// RENUM refused during a FrontDoor session and the rescan after a renumbering.
#include "run/mailer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/files.h"
#include "platform/io_fault.h"
#include "tests/testutil/run_fixture.h"

namespace {

struct MailerEnv {
  TempDir dir;
  std::string fd = dir / "fd", db = dir / "db";
  MailerEnv() {
    makeDirs(fd);
    makeDirs(db);
    unsetenv("FD");
    unsetenv("DBRIDGE");
  }
  ~MailerEnv() {
    unsetenv("FD");
    unsetenv("DBRIDGE");
  }
};

TEST(ReadMailerFlags, WordsAreCaseSensitiveSubstrings) {
  struct Case {
    const char* vlmropt;
    const char* dbridge;
    const char* fd;
    bool db, golded, frodo;
  } cases[] = {
      {"FRODO GOLDED", "", "", false, true, true},
      {"FRODO GOLDED", "C:\\DB", "", true, true, true},
      {"frodo", "", "", false, false, false},
      {"frodo", "", "C:\\FD", false, false, true},
      {"XDBRIDGEX", "", "", true, false, false},
      {"", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("VLMROPT", c.vlmropt);
    env.set("DBRIDGE", c.dbridge);
    env.set("FD", c.fd);
    TestRun t;
    ReadMailerFlags(t.run);
    EXPECT_EQ(c.db, t.run.state.DBridgeMode) << c.vlmropt;
    EXPECT_EQ(c.golded, t.run.state.GoldEdMode) << c.vlmropt;
    EXPECT_EQ(c.frodo, t.run.state.FrontDoorMode) << c.vlmropt;
  }
}

TEST(SignalMailerRescan, ChoosesByTheVariablesAlone) {
  struct Case {
    bool fdSet, dbSet;
    bool fdFile, dbFile;
  } cases[] = {
      {true, true, true, false},  // FrontDoor wins
      {false, true, false, true},
      {true, false, true, false},
      {false, false, false, false},
  };
  for (const Case& c : cases) {
    MailerEnv env;
    if (c.fdSet) setenv("FD", env.fd.c_str(), 1);
    if (c.dbSet) setenv("DBRIDGE", env.db.c_str(), 1);
    SignalMailerRescan();
    EXPECT_EQ(c.fdFile, exists(env.fd + "/FDRESCAN.NOW")) << c.fdSet << c.dbSet;
    EXPECT_EQ(c.dbFile, exists(env.db + "/DBRIDGE.RSN")) << c.fdSet << c.dbSet;
    EXPECT_EQ(c.fdFile ? 1u : 0u, findFiles(env.fd, "*").size());
    EXPECT_EQ(c.dbFile ? 1u : 0u, findFiles(env.db, "*").size());
  }
}

TEST(SignalMailerRescan, EmptiesAnExistingSemaphoreOfAnyCase) {
  MailerEnv env;
  writeBytes(env.fd + "/fdrescan.now", "old");
  setenv("FD", env.fd.c_str(), 1);
  SignalMailerRescan();
  EXPECT_EQ("", readBytes(env.fd + "/fdrescan.now"));
  EXPECT_EQ(1u, findFiles(env.fd, "*").size());
}

TEST(SignalMailerRescan, AMissingDirectoryIsAFault) {
  MailerEnv env;
  setenv("DBRIDGE", (env.dir / "nowhere").c_str(), 1);
  EXPECT_THROW(SignalMailerRescan(), IoFault);
}

TEST(MailSessionActive, LooksForTheSessionFile) {
  MailerEnv env;
  setenv("FD", env.fd.c_str(), 1);
  EXPECT_FALSE(MailSessionActive());
  writeBytes(env.fd + "/fdinsess.003", "");
  EXPECT_TRUE(MailSessionActive());
  setenv("FD", (env.dir / "nowhere").c_str(), 1);
  EXPECT_FALSE(MailSessionActive());  // an unreadable directory is no session
}

TEST(RenumberAtEnd, RefusedDuringAFrontDoorSession) {
  MailerEnv env;
  std::string oldCwd = currentDir();
  ASSERT_TRUE(changeDir(env.dir.path()));
  writeBytes(env.dir / "2.MSG", "two");
  writeBytes(env.fd + "/FDINSESS.001", "");
  setenv("FD", env.fd.c_str(), 1);
  TestRun t;
  t.run.area.presentFlags[2] = true;
  t.run.area.highestPresent = 2;
  t.run.state.FrontDoorMode = true;
  RenumberAtEnd(t.run);
  EXPECT_EQ("\nCan't RENUM! Mailsession in progress\a\n", t.out);
  EXPECT_TRUE(exists(env.dir / "2.MSG"));

  t.run.state.FrontDoorMode = false;  // only FrontDoor's session stops it
  t.out.clear();
  RenumberAtEnd(t.run);
  EXPECT_TRUE(exists(env.dir / "1.MSG"));
  EXPECT_TRUE(exists(env.fd + "/FDRESCAN.NOW"));
  changeDir(oldCwd);
}

// The rescan semaphore appears exactly when the renumbering moved a message.
TEST(RenumberAtEnd, RescanOnlyWhenAMessageMoved) {
  for (bool hole : {true, false}) {
    MailerEnv env;
    std::string oldCwd = currentDir();
    ASSERT_TRUE(changeDir(env.dir.path()));
    writeBytes(env.dir / (hole ? "2.MSG" : "1.MSG"), "one");
    setenv("DBRIDGE", env.db.c_str(), 1);
    TestRun t;
    t.run.area.presentFlags[hole ? 2 : 1] = true;
    t.run.area.highestPresent = hole ? 2 : 1;
    RenumberAtEnd(t.run);
    EXPECT_TRUE(exists(env.dir / "1.MSG")) << hole;
    EXPECT_EQ(hole, exists(env.db + "/DBRIDGE.RSN")) << hole;
    changeDir(oldCwd);
  }
}

}  // namespace
