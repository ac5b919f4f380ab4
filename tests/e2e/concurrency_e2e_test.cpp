// SPDX-License-Identifier: GPL-2.0-or-later
// Runs beside a running velmor: while another process holds the log's lock, every
// command stops with the log's message and exit 9 and changes nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/files.h"
#include "tests/e2e/netmail_area.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/testutil.h"

namespace {

// Every entry of the system: its size and a hash of its contents, and its time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = e.path().string();
    FileTime t = getFileTime(path);
    std::string what = e.is_directory() ? std::string("<dir>") : readBytes(path);
    if (path == root + "/VELMOR.SYS") continue;  // written by the test for each run
    out[path.substr(root.size())] = std::to_string(what.size()) + " bytes, hash " +
                                    std::to_string(std::hash<std::string>{}(what)) +
                                    ", time " + std::to_string(t.sec) + "." +
                                    std::to_string(t.nsec);
  }
  return out;
}

std::string message(int n) {
  return MsgFileBuilder()
      .from("Hans Muster")
      .to("Test Sysop")
      .subject("message " + std::to_string(n))
      .date("05 Jan 91  13:38:55")
      .route(246, 1020, 2448, 400)
      .file("text of message " + std::to_string(n) + "\r");
}

TEST(ConcurrentRuns, EveryCommandStopsWhileARunHoldsTheLock) {
  const std::vector<std::vector<std::string>> commands = {
      {},           {"RENUM"},      {"UNPROT"},  {"UNPROT", "RENUM"},
      {"SET", "1"}, {"UNSET", "3"}, {"PROTECT"}, {"REMIND"},
      {"COMPILE"},  {"CHKIDX"},
  };
  for (const auto& args : commands) {
    std::string shown;
    for (const std::string& w : args) shown += w + " ";
    SCOPED_TRACE("velmor " + shown);
    NetmailArea a;
    // Mail a run would treat and holes RENUM would close, under an older stamp.
    writeBytes(a.netmail + "/1.MSG", message(1));
    writeBytes(a.netmail + "/3.MSG", message(3));
    writeBytes(a.netmail + "/LASTREAD", std::string("\x03\0\0\0", 4));
    writeBytes(a.netmail + "/VELMOR.TIM", "");
    ageFile(a.netmail + "/VELMOR.TIM", 600);
    writeBytes(a.dir / "VELMOR.SYS", a.sys.bytes());
    // The run that holds the lock: its log, open and locked.
    FileHandle held;
    ASSERT_TRUE(held.tryOpen(a.dir / "VELMOR.LOG", FileHandle::Access::AppendCreate));
    ASSERT_TRUE(held.tryLock());
    auto before = snapshot(a.dir.path());

    ProgramResult r = a.run(args);
    EXPECT_EQ(9, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("Logfile used by another program! Choose a separate one for "
                         "Velmor.\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.err.find("another process holds its lock")) << r.err;
    EXPECT_EQ(before, snapshot(a.dir.path()));
  }
}

}  // namespace
