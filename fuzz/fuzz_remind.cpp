// SPDX-License-Identifier: GPL-2.0-or-later
// The REMIND run on an arbitrary REMIND.SYS, on 15 June 1991 (a Saturday), with the
// netmail area empty and the run set up as start-up leaves it (configuration of the
// fixed system; an input of odd length takes the variant with the multi-net switch
// and German texts). The system directory holds a few templates for the records to
// name. Checked, besides the sanitizers:
// - one new message per record that is due, in record order, as a plain reading of
//   the file says (active, then weekly on its weekday, monthly on its day, or on its
//   day and month with the yearly bit or its year); at most 501 records count;
// - each message is whole, from the sysop to the record's name, Private and Local,
//   with FileRequest and Crash as the record says, marked handled; its lines are no
//   longer than 255 characters;
// - the answer (a crash message written) is true exactly when one was;
// - nothing but those messages and the log changed, nothing outside the system.
#include <unistd.h>

#include <memory>

#include "context/log.h"
#include "dates/dates.h"
#include "fuzz/harness.h"
#include "fuzz/system.h"
#include "generate/reminders.h"
#include "platform/io_fault.h"
#include "run/run.h"
#include "run/startup.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
std::string startCwd;
std::string configs[2];

int16_t s16(const std::string& r, size_t off) {
  return int16_t(uint8_t(r[off]) | uint8_t(r[off + 1]) << 8);
}

// The due records, each as its 84 bytes, by the file's own bytes.
std::vector<std::string> dueRecords(const std::string& file) {
  size_t count = file.size() / 84 + (file.size() % 84 >= 42 ? 1 : 0);
  if (count > 501) count = 501;
  std::vector<std::string> due;
  for (size_t i = 0; i < count; ++i) {
    std::string r = file.substr(i * 84, 84);
    r.resize(84, '\0');
    if (r[83] == 0) continue;
    int16_t day = s16(r, 0), month = s16(r, 2), year = s16(r, 4);
    uint8_t repeat = uint8_t(r[6]);
    bool weekly =
        (repeat & 2) && DayOfWeek(DateToDayNumber(day, month, int16_t(year + 1900))) == 6;
    bool monthly = (repeat & 4) && day == 15;
    bool onDate = month == 6 && day == 15 && ((repeat & 1) || year == 91);
    if (weekly || monthly || onDate) due.push_back(r);
  }
  return due;
}

void checkMessage(const std::string& rel, const std::string& f, const std::string& r) {
  FUZZ_CHECK(isWholeMessage(f), rel + " is not a whole message: " +
                                    shown(f.substr(f.size() > 60 ? f.size() - 60 : 0)));
  // The name as its length byte gives it, up to a NUL, which ends it.
  std::string to = r.substr(8, std::min<size_t>(uint8_t(r[7]), 25));
  to = to.substr(0, to.find('\0'));
  size_t len = to.size();
  FUZZ_CHECK(f.compare(36, len, to) == 0 && f[36 + len] == '\0',
             rel + " is not to " + shown(to));
  FUZZ_CHECK(f.compare(0, 11, std::string("Test Sysop\0", 11)) == 0,
             rel + " is not from the sysop");
  uint16_t attr = uint16_t(uint8_t(f[186]) | uint8_t(f[187]) << 8);
  uint16_t want = 0x0101 | (r[80] ? 0x0800 : 0) | (r[81] ? 0x0002 : 0);
  FUZZ_CHECK(attr == want, rel + " has the attributes " + std::to_string(attr));
  FUZZ_CHECK(uint8_t(f[142]) & 1, rel + " is not marked handled");
  size_t start = 190;
  for (size_t end; (end = f.find("\r\n", start)) != std::string::npos; start = end + 2)
    FUZZ_CHECK(end - start <= 255, rel + " has a line of " + std::to_string(end - start));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  base = systemTree(box->sys());
  putFile(base, "sys/WEEKLY.TXT", "Weekly: %WEEKDAY% %DAYS% %AGE%\r\n%DATE%%TIME%");
  putFile(base, "sys/EMPTY.TXT", "");
  putFile(base, "sys/LONG.TXT",
          std::string(300, 'L') +
              "%AGE%\n%FIRSTNAME%\x1A"
              "after");
  configs[0] = box->bytes("v0/VELMOR.SYS", base.at("v0/VELMOR.SYS"));
  configs[1] = box->bytes("v1/VELMOR.SYS", base.at("v1/VELMOR.SYS"));
  char cwd[4096];
  startCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = bytesOf(data, size);
  Tree input;
  putFile(input, "sys/REMIND.SYS", file);
  box->reset(base, input);
  ::unsetenv("TZ");

  auto fuzzRun = std::make_unique<FuzzRun>();
  Run* run = &fuzzRun->run;
  InitialiseRun(*run);
  run->config = decodeConfig(reinterpret_cast<const uint8_t*>(configs[size % 2].data()));
  run->state.systemDir = box->sysPath("sys");
  run->config.germanTexts = size % 2;
  const SystemConfig& c = run->config;
  run->texts.ownAddress = {c.ownZone, c.ownNet, c.ownNode, c.ownPoint};
  run->texts.own.addressText = "2:2448/400.0";
  run->texts.own.domainText = "@fidonet";
  run->area.nextNetmailNo = 1;
  PrepareRunDates(*run);
  bool crash = false;
  try {
    openLog(run->os.console, run->log, run->config, run->state.systemDir);
    if (chdir(box->sysPath("net").c_str()) != 0) fail("can't enter the netmail area");
    run->area.netmailHostDir = box->sysPath("net");
    MessageWork work = run->work();
    crash = RunReminders(work);
  } catch (const IoFault& fault) {
    fail("I/O fault " + fault.operation + " " + fault.path + ": " + fault.reason);
  } catch (const RunStop& stop) {
    fail("the reminders stopped the run with " + std::to_string(stop.exitCode));
  }
  closeLog(run->log);
  if (chdir(startCwd.c_str()) != 0) fail("can't return to " + startCwd);

  Tree after = box->readSystem();
  box->checkOutside();
  std::vector<std::string> due = dueRecords(file);
  bool anyCrash = false;
  size_t messages = 0;
  for (const auto& [rel, e] : after) {
    FUZZ_CHECK(!isTemporaryName(baseName(rel)), "temporary file left: " + rel);
    if (base.count(rel) || rel == "sys/REMIND.SYS") {
      FUZZ_CHECK(e.dir || e.untouched, "changed: " + rel);
      continue;
    }
    if (rel == "sys/VELMOR.LOG") continue;
    FUZZ_CHECK(dirName(rel) == "net" && isMessageName(baseName(rel)),
               "unexpected file " + rel);
    size_t number = std::stoul(baseName(rel));
    FUZZ_CHECK(number >= 1 && number <= due.size(),
               rel + " with " + std::to_string(due.size()) + " records due");
    ++messages;
    const std::string& r = due[number - 1];
    checkMessage(rel, box->bytes(rel, e), r);
    anyCrash = anyCrash || r[81] != 0;
  }
  FUZZ_CHECK(messages == due.size(), std::to_string(messages) + " messages for " +
                                         std::to_string(due.size()) + " records due");
  FUZZ_CHECK(crash == anyCrash, "the crash answer");
  return 0;
}
