// SPDX-License-Identifier: GPL-2.0-or-later
// ra2vlm, the user-base converter: reads the users of a RemoteAccess bulletin-board
// system and adds to REMIND.SYS one yearly birthday reminder for each user who has a
// birth date, at least the minimum security level and, with the settings from
// RA2VLM.CFG, was added to the user base since the converter last ran.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dates/dates.h"
#include "generate/reminder_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "textutil/fixed_text.h"

// Exit code after a run-time I/O fault, as velmor's.
constexpr int kConverterIoFaultExit = 20;

constexpr int kUserSize = 158;           // a record of USERS.BBS
constexpr int kUserExtensionSize = 253;  // a record of USERSXI.BBS
namespace UserOffset {
constexpr int kName = 0, kSecurity = 132, kExtensionNo = 153;  // USERS.BBS
constexpr int kAddedDate = 117, kBirthDate = 151;              // USERSXI.BBS
}  // namespace UserOffset

// The stamp that keeps the last-run date when the program file's time can't be set.
constexpr const char* kConverterStamp = "RA2VLM.TIM";

struct ConverterSettings {
  uint16_t minimumSecurity = 0;
  Text255 generalSubject;   // 25 characters reach a record
  Text255 generalFileName;  // 12 characters reach a record
  uint16_t zone = 0, net = 0, node = 0;
};

// The six lines of RA2VLM.CFG in their order: security, subject, file name, zone,
// net, node. Text lines are taken whole (255 characters); a number may have blanks
// around it; a missing line or one that is no number gives 0 or an empty text.
ConverterSettings ParseSettings(const std::vector<std::string>& lines);
// Asks the six values at the console, each prompt without a line end and the answer
// as ParseSettings takes a line, then ends with an empty line. The end of the input
// answers empty.
ConverterSettings AskSettings(Console& con);

struct UserRecord {
  FixedText<35> name;
  uint16_t security = 0;
  uint16_t extensionNo = 0;  // record number in USERSXI.BBS, 0 = the first
};
struct UserExtension {
  FixedText<8> addedDate;  // "mm-dd-yy", yy in 1980-2079: the user is new since then
  FixedText<8> birthDate;  // "mm-dd-yy"; empty = no birth date
};
// Decode the kUserSize and kUserExtensionSize bytes at `rec`; a length byte above its
// field's room reads as the room.
UserRecord decodeUser(const uint8_t* rec);
UserExtension decodeUserExtension(const uint8_t* rec);

// The yearly reminder of a user: month, day and year from characters 1-2, 4-5 and
// 7-8 of the birth date (0 for a part that is no number or not there), the name cut
// to 25, subject and template name from the settings cut to 25 and 12, the settings'
// address with point 0, active. The two-digit year is read in the window 1980-2079,
// a century earlier where that lies after `currentYear`, and stored as the year minus
// 1900: "60" is 60 (1960), "05" is 105 (2005).
ReminderRecord ReminderForUser(const UserRecord& user, const UserExtension& ext,
                               const ConverterSettings& settings, int16_t currentYear);

// Where a run finds its files. raDir is the RA variable as written (a DOS or a Unix
// path); workDir, the current directory, holds REMIND.SYS and the stamp.
struct ConverterPlaces {
  std::string raDir;
  std::string workDir;
  std::string programFile;  // the converter's own file, whose time is the last run
};

// The whole run; returns the exit code, 0 also when RA is empty. Files of the user
// base or REMIND.SYS that can't be opened write no record and are not reported; the
// last-run date still becomes today. Throws IoFault when the last-run date can't be
// read or kept, or REMIND.SYS can't be written.
int RunConverter(Console& con, const Clock& clock, const ConverterPlaces& places);

// The last run: the stamp's time when the stamp exists in workDir, else the program
// file's. Throws IoFault when neither can be read.
struct LastRun {
  FileTime time;
  bool fromStamp = false;
};
LastRun ReadLastRun(const ConverterPlaces& places);
// Gives the last-run file today's date with the time of day of `last` kept: the stamp
// when it was read from, else the program file, and the stamp (created anew) when the
// program file's time can't be set.
void KeepLastRun(const ConverterPlaces& places, const LastRun& last,
                 const LocalDateTime& today);
