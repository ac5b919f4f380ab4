// SPDX-License-Identifier: GPL-2.0-or-later
// ra2vlm on arbitrary user files. The input holds up to five parts, split at
// "\nVLMPART\n": RA2VLM.CFG (none when the part is empty: the settings are then
// asked at the console), USERS.BBS, USERSXI.BBS, the REMIND.SYS that is there before
// the run, and the console's input; a part after the last marker is missing, and so
// is its file. The last run was on 1 January 1991, today is 15 June 1991.
//
// Checked, besides the sanitizers:
// - REMIND.SYS keeps every byte it had; after it come zeros up to a whole record and
//   then one record per user that the files say to add (a whole USERS.BBS record,
//   added since the last run when the settings came from RA2VLM.CFG, with enough
//   security and a birth date), in user order: yearly, active, to the user's name,
//   with the settings' subject, template and address;
// - nothing is added, and REMIND.SYS is not created, when one of the files is
//   missing;
// - the user base and RA2VLM.CFG are unchanged, the program file's date is today,
//   and nothing else appears or changes, inside or outside the sandbox.
#include <unistd.h>

#include <ctime>

#include "converter/converter.h"
#include "dates/dates.h"
#include "fuzz/harness.h"
#include "platform/io_fault.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
int64_t lastRunTime;

uint16_t u16(const std::string& r, size_t off) {
  return uint16_t(uint8_t(r[off]) | uint8_t(r[off + 1]) << 8);
}

std::string untilNul(std::string_view t) {
  return std::string(t.substr(0, t.find('\0')));
}

std::string text(const std::string& r, size_t off, size_t room) {
  std::string t = r.substr(off + 1, std::min<size_t>(uint8_t(r[off]), room));
  return t.substr(0, t.find('\0'));  // a NUL ends a record's text
}

// The records the files say to add, by their own bytes (the record's date is
// ReminderForUser's, compared apart).
std::vector<std::string> expectedNames(const std::vector<std::string>& parts,
                                       const ConverterSettings& settings, bool fromFile,
                                       std::vector<std::string>* births) {
  std::vector<std::string> names;
  const std::string &users = parts[1], &ext = parts[2];
  const DayNumber lastRun = DateToDayNumber(1, 1, 1991);
  for (size_t at = 0; at + 158 <= users.size(); at += 158) {
    std::string u = users.substr(at, 158);
    uint16_t security = u16(u, 132);
    size_t extAt = size_t(u16(u, 153)) * 253;
    std::string added, birth;
    if (extAt + 253 <= ext.size()) {
      added = text(ext, extAt + 117, 8);
      birth = text(ext, extAt + 151, 8);
    }
    if (fromFile &&
        DateTextToDayNumber("mm-dd-yy", added, 1991, TwoDigitYears::Windowed) < lastRun)
      continue;
    if (security < settings.minimumSecurity || birth.empty()) continue;
    names.push_back(text(u, 0, 35));
    births->push_back(birth);
  }
  return names;
}

void checkRecord(const std::string& r, const std::string& name, const std::string& birth,
                 const ConverterSettings& s, size_t n) {
  std::string what = "added record " + std::to_string(n);
  FUZZ_CHECK(uint8_t(r[6]) == 1 && r[83] == 1 && r[80] == 0 && r[81] == 0 && r[82] == 0,
             what + ": not a plain yearly active reminder");
  FUZZ_CHECK(text(r, 7, 25) == name.substr(0, 25),
             what + ": to " + shown(text(r, 7, 25)));
  FUZZ_CHECK(text(r, 33, 25) == untilNul(s.generalSubject.view().substr(0, 25)),
             what + ": subject");
  FUZZ_CHECK(text(r, 67, 12) == untilNul(s.generalFileName.view().substr(0, 12)),
             what + ": template");
  FUZZ_CHECK(u16(r, 59) == s.zone && u16(r, 61) == s.net && u16(r, 63) == s.node &&
                 u16(r, 65) == 0,
             what + ": address");
  UserRecord user;
  UserExtension ext;
  ext.birthDate = birth;
  ReminderRecord want = ReminderForUser(user, ext, s, 1991);
  FUZZ_CHECK(int16_t(u16(r, 0)) == want.day && int16_t(u16(r, 2)) == want.month &&
                 int16_t(u16(r, 4)) == want.year,
             what + ": date");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  putDir(base, "ra");
  putDir(base, "work");
  struct tm t = {};
  t.tm_year = 91, t.tm_mon = 0, t.tm_mday = 1, t.tm_hour = 12, t.tm_isdst = -1;
  lastRunTime = int64_t(mktime(&t));
  putFile(base, "work/ra2vlm", "#!/bin/true\n", lastRunTime);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string all = bytesOf(data, size);
  size_t found = 1;
  for (size_t at = 0; (at = all.find(kPartMarker, at)) != std::string::npos; ++found)
    at += kPartMarker.size();
  std::vector<std::string> parts = splitParts(all, 5);
  const bool hasCfg = !parts[0].empty(), hasUsers = found > 1, hasExt = found > 2,
             hasRemind = found > 3;
  Tree input;
  if (hasCfg) putFile(input, "ra/RA2VLM.CFG", parts[0]);
  if (hasUsers) putFile(input, "ra/USERS.BBS", parts[1]);
  if (hasExt) putFile(input, "ra/USERSXI.BBS", parts[2]);
  if (hasRemind) putFile(input, "work/REMIND.SYS", parts[3]);
  box->reset(base, input);

  std::string out;
  Console console(&out, parts[4]);
  StillClock clock;
  ConverterPlaces places{box->sysPath("ra"), box->sysPath("work"),
                         box->sysPath("work/ra2vlm")};
  int code = -1;
  try {
    code = RunConverter(console, clock, places);
  } catch (const IoFault& fault) {
    fail("I/O fault " + fault.operation + " " + fault.path + ": " + fault.reason);
  }
  FUZZ_CHECK(code == 0, "exit code " + std::to_string(code));

  Tree after = box->readSystem();
  box->checkOutside();
  for (const auto& [rel, e] : after) {
    FUZZ_CHECK(!isTemporaryName(baseName(rel)), "temporary file left: " + rel);
    FUZZ_CHECK(base.count(rel) || input.count(rel), "unexpected file " + rel);
    if (dirName(rel) == "ra") FUZZ_CHECK(e.untouched, "changed: " + rel);
  }
  const Entry& program = after.at("work/ra2vlm");
  time_t when = time_t(program.mtime);
  struct tm local;
  localtime_r(&when, &local);
  FUZZ_CHECK(local.tm_year == 91 && local.tm_mon == 5 && local.tm_mday == 15,
             "the program file's date is not today");

  ConverterSettings settings;
  if (hasCfg) {
    settings = ParseSettings(splitTextLines(parts[0]));
  } else {
    std::string unused;
    Console asked(&unused, parts[4]);
    settings = AskSettings(asked);
  }
  std::vector<std::string> births;
  std::vector<std::string> names = expectedNames(parts, settings, hasCfg, &births);
  if (!hasRemind) {
    FUZZ_CHECK(!after.count("work/REMIND.SYS"), "REMIND.SYS was created");
    return 0;
  }
  const std::string& old = parts[3];
  const std::string& now = box->bytes("work/REMIND.SYS", after.at("work/REMIND.SYS"));
  if (!hasUsers || !hasExt) names.clear();
  size_t whole = (old.size() + 83) / 84 * 84;
  size_t wantSize = names.empty() ? old.size() : whole + 84 * names.size();
  FUZZ_CHECK(now.size() == wantSize, "REMIND.SYS has " + std::to_string(now.size()) +
                                         " bytes, not " + std::to_string(wantSize) +
                                         " for " + std::to_string(names.size()) +
                                         " users");
  FUZZ_CHECK(now.compare(0, old.size(), old) == 0, "REMIND.SYS lost a byte it had");
  if (names.empty()) return 0;
  FUZZ_CHECK(now.find_first_not_of('\0', old.size()) >= whole ||
                 now.find_first_not_of('\0', old.size()) == std::string::npos ||
                 whole == old.size(),
             "the filling of the partial record is not zero");
  for (size_t i = 0; i < names.size(); ++i)
    checkRecord(now.substr(whole + 84 * i, 84), names[i], births[i], settings, i);
  return 0;
}
