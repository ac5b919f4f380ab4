// SPDX-License-Identifier: GPL-2.0-or-later
// ra2vlm: settings, the user base, the new reminders and the last-run date.
#include "converter/converter.h"

#include <algorithm>
#include <cerrno>

#include "platform/bytes.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

constexpr int kNameColumn = 36;
// RA2VLM.CFG is six short lines; what lies beyond this is never needed.
constexpr size_t kMaxSettingsBytes = size_t(64) * 1024;
const char* const kPrompts[6] = {
    "minimum security level : ", "general message subject: ", "general filename       : ",
    "your zone              : ", "your net               : ", "your nodenumber        : ",
};

// A decimal number with blanks around it; 0 when the text is no number.
uint16_t numberOf(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  uint16_t value = 0;
  return readNumber(text, &value) ? value : 0;
}

// A part of a date text: the characters from `from` (counted from 1), two of them or
// as many as the text has; false when they are no number.
bool readDatePart(std::string_view text, size_t from, int16_t* part) {
  uint16_t value = 0;
  if (text.size() < from || !readNumber(text.substr(from - 1, 2), &value)) return false;
  *part = int16_t(value);
  return true;
}

int16_t datePart(std::string_view text, size_t from) {
  int16_t part = 0;
  return readDatePart(text, from, &part) ? part : int16_t(0);
}

// The year field of a birth date: its two digits in the window of WindowedYear, a
// century earlier where that lies after the current year (nobody is born in the
// future), stored as the year minus 1900 (105 for 2005), as velmor reads the field.
// A part that is no number gives 0.
int16_t birthYearField(std::string_view birth, int16_t currentYear) {
  int16_t yy = 0;
  if (!readDatePart(birth, 7, &yy)) return 0;
  int year = WindowedYear(yy);
  if (year > currentYear) year -= 100;
  return int16_t(year - 1900);
}

std::string placeIn(std::string_view dir, std::string_view name) {
  return resolvePath(joinPath(dir, name));
}

// Reads record `n` of `size` bytes; false when the file doesn't hold it whole.
bool readRecord(FileHandle& file, uint64_t n, int size, uint8_t* into) {
  uint64_t at = n * uint64_t(size);
  if (at + uint64_t(size) > file.size()) return false;
  return file.readAt(at, into, size_t(size)) == size_t(size);
}

bool readSettingsFile(const std::string& raDir, ConverterSettings* settings) {
  FileHandle file;
  if (!file.tryOpen(placeIn(raDir, "RA2VLM.CFG"), FileHandle::Access::ReadRegular))
    return false;
  std::string data(size_t(std::min<uint64_t>(file.size(), kMaxSettingsBytes)), '\0');
  data.resize(file.readAt(0, reinterpret_cast<uint8_t*>(data.data()), data.size()));
  *settings = ParseSettings(splitTextLines(data));
  return true;
}

// The users' reminders, each name shown in its column. Nothing when one of the files
// can't be opened.
std::vector<ReminderRecord> convertUsers(Console& con, const ConverterPlaces& places,
                                         const ConverterSettings& settings, bool newOnly,
                                         DayNumber lastRunDate, int16_t currentYear,
                                         std::string* existing) {
  FileHandle users, extensions, remind;
  if (!users.tryOpen(placeIn(places.raDir, "USERS.BBS"),
                     FileHandle::Access::ReadRegular) ||
      !extensions.tryOpen(placeIn(places.raDir, "USERSXI.BBS"),
                          FileHandle::Access::ReadRegular) ||
      !remind.tryOpen(placeIn(places.workDir, "REMIND.SYS"),
                      FileHandle::Access::ReadRegular))
    return {};
  existing->assign(size_t(remind.size()), '\0');
  existing->resize(
      remind.readAt(0, reinterpret_cast<uint8_t*>(existing->data()), existing->size()));

  std::vector<ReminderRecord> added;
  uint8_t rec[kUserSize], ext[kUserExtensionSize];
  // A short last record is no user.
  for (uint64_t n = 0; readRecord(users, n, kUserSize, rec); ++n) {
    UserRecord user = decodeUser(rec);
    // A user whose extension record is not there has no dates.
    UserExtension info;
    if (readRecord(extensions, user.extensionNo, kUserExtensionSize, ext))
      info = decodeUserExtension(ext);
    if (newOnly && DateTextToDayNumber("mm-dd-yy", info.addedDate.view(), currentYear,
                                       TwoDigitYears::Windowed) < lastRunDate)
      continue;
    if (user.security < settings.minimumSecurity) continue;
    if (info.birthDate.empty()) continue;
    con.write(padRight(user.name.view(), kNameColumn));
    added.push_back(ReminderForUser(user, info, settings, currentYear));
  }
  return added;
}

DayNumber dateOf(FileTime t) {
  LocalDateTime local = localDateTimeOf(t.sec);
  return DateToDayNumber(int16_t(local.day), int16_t(local.month), int16_t(local.year));
}

}  // namespace

ConverterSettings ParseSettings(const std::vector<std::string>& lines) {
  // A missing line reads as an empty text (never a null one: texts are copied).
  auto line = [&](size_t i) -> std::string_view {
    return i < lines.size() ? std::string_view(lines[i]) : std::string_view("");
  };
  ConverterSettings s;
  s.minimumSecurity = numberOf(line(0));
  s.generalSubject = line(1);
  s.generalFileName = line(2);
  s.zone = numberOf(line(3));
  s.net = numberOf(line(4));
  s.node = numberOf(line(5));
  return s;
}

ConverterSettings AskSettings(Console& con) {
  std::vector<std::string> answers;
  for (const char* prompt : kPrompts) {
    con.write(prompt);
    std::string answer;
    if (!con.readLine(&answer)) answer.clear();
    answers.push_back(answer);
  }
  con.endLine();
  return ParseSettings(answers);
}

UserRecord decodeUser(const uint8_t* rec) {
  UserRecord u;
  u.name = getText<35>(rec, UserOffset::kName);
  u.security = getU16(rec, UserOffset::kSecurity);
  u.extensionNo = getU16(rec, UserOffset::kExtensionNo);
  return u;
}

UserExtension decodeUserExtension(const uint8_t* rec) {
  UserExtension e;
  e.addedDate = getText<8>(rec, UserOffset::kAddedDate);
  e.birthDate = getText<8>(rec, UserOffset::kBirthDate);
  return e;
}

ReminderRecord ReminderForUser(const UserRecord& user, const UserExtension& ext,
                               const ConverterSettings& settings, int16_t currentYear) {
  std::string_view birth = ext.birthDate.view();
  ReminderRecord r;
  r.month = datePart(birth, 1);
  r.day = datePart(birth, 4);
  r.year = birthYearField(birth, currentYear);
  r.repeat = Repeat::Yearly;
  r.toName = user.name.view();
  r.subject = settings.generalSubject.view();
  r.templateName = settings.generalFileName.view();
  r.zone = settings.zone;
  r.net = settings.net;
  r.node = settings.node;
  r.point = 0;
  r.active = 1;
  return r;
}

LastRun ReadLastRun(const ConverterPlaces& places) {
  LastRun last;
  if (tryGetFileTime(placeIn(places.workDir, kConverterStamp), &last.time)) {
    last.fromStamp = true;
    return last;
  }
  last.time = getFileTime(places.programFile);
  return last;
}

void KeepLastRun(const ConverterPlaces& places, const LastRun& last,
                 const LocalDateTime& today) {
  LocalDateTime at = localDateTimeOf(last.time.sec);
  at.year = today.year, at.month = today.month, at.day = today.day;
  FileTime time{secondsOfLocal(at), last.time.nsec};
  std::string stamp = placeIn(places.workDir, kConverterStamp);
  if (!last.fromStamp && trySetFileTime(places.programFile, time)) return;
  // An installed program file is often not the sysop's to change: the stamp keeps
  // the date instead, and is read first from now on.
  if (!last.fromStamp) (void)createFileNoReplace(stamp, "");
  if (!trySetFileTime(stamp, time)) throwIoFault("set time", stamp, errno);
}

int RunConverter(Console& con, const Clock& clock, const ConverterPlaces& places) {
  if (places.raDir.empty()) {
    con.writeLine("Can'find environmentstring RA! ");
    return 0;
  }
  LastRun last = ReadLastRun(places);
  const DayNumber lastRunDate = dateOf(last.time);
  const int16_t currentYear = int16_t(clock.now().year);
  con.writeLine("RA2Vlm Converter 1.00");
  con.endLine();

  ConverterSettings settings;
  bool fromFile = readSettingsFile(places.raDir, &settings);
  if (!fromFile) settings = AskSettings(con);

  std::string existing;
  std::vector<ReminderRecord> added =
      convertUsers(con, places, settings, fromFile, lastRunDate, currentYear, &existing);
  if (con.column() != 1) con.endLine();
  if (!added.empty())
    writeFileAtomic(placeIn(places.workDir, "REMIND.SYS"),
                    appendReminders(existing, added));
  KeepLastRun(places, last, clock.now());
  return 0;
}
