// SPDX-License-Identifier: GPL-2.0-or-later
// The REMIND run: which reminders are due today, and their messages.
#include "generate/reminders.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "context/stop.h"
#include "generate/reminder_record.h"
#include "generate/templates.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

constexpr const char* kReminderFile = "REMIND.SYS";

// Reads the records, or answers false when the file can't be opened or read. Only
// the bytes of the first 501 records are read, whatever the file's size.
bool readReminderFile(const MessageWork& work, std::vector<ReminderRecord>* records) {
  std::string path = resolvePath(joinPath(work.state.systemDir, kReminderFile));
  FileHandle file;
  if (!file.tryOpen(path, FileHandle::Access::ReadRegular)) return false;
  std::string head(
      size_t(std::min<uint64_t>(file.size(), uint64_t(kMaxReminders) * kReminderSize)),
      '\0');
  try {
    head.resize(file.readAt(0, reinterpret_cast<uint8_t*>(head.data()), head.size()));
  } catch (const IoFault&) {
    return false;
  }
  *records = decodeReminders(head, file.size());
  return true;
}

// A reminder's template must be a file of the system directory itself: a name from
// another program's record never reaches another place.
bool isPlainFileName(std::string_view name) {
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// The lines of the record's template, or false when it isn't there or can't be read.
// An empty file is one empty line; of a larger one, the first kMaxTemplateBytes.
bool readTemplateLines(MessageWork& work, std::string_view name,
                       std::vector<std::string>* lines) {
  if (!isPlainFileName(name)) {
    work.console.write("(template " + std::string(name) +
                       " not opened: not a plain file name) ");
    return false;
  }
  FileHandle file;
  if (!file.tryOpen(resolvePath(joinPath(work.state.systemDir, name)),
                    FileHandle::Access::ReadRegular))
    return false;
  std::string data(size_t(std::min<uint64_t>(file.size(), kMaxTemplateBytes)), '\0');
  try {
    data.resize(file.readAt(0, reinterpret_cast<uint8_t*>(data.data()), data.size()));
  } catch (const IoFault&) {
    return false;
  }
  *lines = splitTextLines(data);
  // Each line is written before the end is tested, so an empty file gives one line.
  if (lines->empty()) lines->emplace_back();
  return true;
}

// With the multi-net switch on and the record outside the main net, the message
// answers from the last AKA of the record's zone and net (whether active or not):
// the identity becomes that entry's. The answering net and node.
std::pair<uint16_t, uint16_t> answerFrom(MessageWork& work, const ReminderRecord& r,
                                         OwnIdentity& own) {
  const SystemConfig& c = work.config;
  std::pair<uint16_t, uint16_t> answer{c.ownNet, c.ownNode};
  if (!c.multiNet || r.net == c.ownNet) return answer;
  int count = c.akaCount;
  for (int i = 0; i < count; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (aka.zone != r.zone || aka.net != r.net) continue;
    own = akaIdentity(aka);
    answer = {aka.net, aka.node};
  }
  return answer;
}

MsgHeader reminderHeader(const MessageWork& work, const ReminderRecord& r,
                         std::pair<uint16_t, uint16_t> answer) {
  // A fresh header: nothing of the message handled last reaches the reminder.
  MsgHeader h;
  h.origNet = answer.first;
  h.origNode = answer.second;
  h.destNet = r.net;
  h.destNode = r.node;
  setFromName(h, work.config.sysopName.view());
  setToName(h, r.toName.view());
  setDateField(h, work.texts.ftsDateText.view());
  setSubject(h, r.subject.view());
  h.Attribute = Attr::Private | Attr::Local;
  if (r.fileRequest) h.Attribute |= Attr::FileRequest;
  if (r.crash) h.Attribute |= Attr::Crash;
  setTrackFlag(h, Track::Handled);
  return h;
}

void writeKludgeLines(MessageWork& work, const ReminderRecord& r,
                      const OwnIdentity& own) {
  if (r.immediate)
    writeTextLine(work,
                  "\x01"
                  "FLAGS IMM");
  if (r.point != 0) writeTextLine(work, "\x01TOPT " + std::to_string(r.point));
  if (r.zone != work.config.ownZone)
    writeTextLine(work, "\x01INTL " + std::to_string(r.zone) + ":" +
                            std::to_string(r.net) + "/" + std::to_string(r.node) + " " +
                            own.addressText.str());
  writeMsgidLine(work, own);
  writePidAndTz(work);  // the message is Local and has no PID line yet: both lines
  writeTextLine(work, "");
}

void writeBody(MessageWork& work, const ReminderRecord& r, DayNumber today) {
  if (r.fileRequest || r.templateName.empty()) return;
  std::vector<std::string> lines;
  if (!readTemplateLines(work, r.templateName.view(), &lines)) return;
  for (const std::string& line : lines)
    writeTextLine(work, SubstituteReminderLine(work, line, r, today));
}

enum class Due { No, Weekly, Monthly, OnDate };

// The first test that holds decides. Calendar parts compare as signed numbers, so a
// negative value never matches.
Due dueToday(const ReminderRecord& r, const LocalDateTime& now) {
  if ((r.repeat & Repeat::Weekly) && DayOfWeek(ReminderDayNumber(r)) == now.weekday)
    return Due::Weekly;
  if ((r.repeat & Repeat::Monthly) && r.day == now.day) return Due::Monthly;
  if (r.month == now.month && r.day == now.day &&
      ((r.repeat & Repeat::Yearly) || r.year == now.year - 1900))
    return Due::OnDate;
  return Due::No;
}

}  // namespace

DayNumber ReminderDayNumber(const ReminderRecord& r) {
  // The year field wraps as the 16-bit sum it always was.
  return DateToDayNumber(r.day, r.month, int16_t(r.year + 1900));
}

std::string SubstituteReminderLine(const MessageWork& work, std::string_view line,
                                   const ReminderRecord& r, DayNumber today) {
  std::string out = SubstituteTemplateLine(work, work.texts.own, line);
  DayNumber date = ReminderDayNumber(r);
  replaceFirst(out, "%AGE%", longToText(DateDifference(date, today).years));
  replaceFirst(out, "%DAYS%",
               std::to_string(uint16_t(DateTimeDifference(date, 0, today, 0).days)));
  const char* const* names =
      work.config.germanTexts ? WeekdayNamesGerman : WeekdayNamesEnglish;
  replaceFirst(out, "%WEEKDAY%", names[DayOfWeek(date)]);
  return out;
}

bool WriteReminderMessage(MessageWork& work, const ReminderRecord& r, DayNumber today) {
  MessageInWork& m = work.msg;
  // The new message is written once, whole, when its text is done.
  MessageInWorkScope kept(work);
  const std::string what = "the reminder to " + r.toName.str() + " (" +
                           fullAddressText({r.zone, r.net, r.node, r.point}) + ")";
  const std::string area = work.config.netmailDir.str();
  switch (createMessage(work)) {
    case CreatedMessage::Next:
      break;
    case CreatedMessage::BelowTheTop:
      ReportProblem(work.console, work.log,
                    "message numbers above 2000 stop every run: " + what +
                        " took the free number " + std::to_string(m.currentMsgNo) + " (" +
                        currentMessageName(work) + ") below the highest message in " +
                        area + "; RENUM closes the gaps");
      break;
    case CreatedMessage::NoFreeNumber:
      ReportProblem(work.console, work.log,
                    "no free message number from 1 to 2000 in " + area + ": " + what +
                        " is not written");
      return false;
  }
  {
    // The header and kludges answer from the AKA; the template sees the main address
    // in %NODE%.
    OwnIdentity own = work.texts.own;
    m.current.header = reminderHeader(work, r, answerFrom(work, r, own));
    m.savedHeader = m.current.header;
    writeHeaderRecord(work);
    if (!loadMessage(work)) throwIoFault("read", currentMessageName(work), EIO);
    beginRewrite(work);
    writeHeaderBytes(work);
    writeKludgeLines(work, r, own);
  }
  writeBody(work, r, today);
  finishMessage(work);
  // Written after the stamp: its own time would make it new mail to the next run.
  commitMessage(work);
  logLine(work.log, '-',
          "Remindmessage to " + r.toName.str() + " (" +
              fullAddressText({r.zone, r.net, r.node, r.point}) + ")");
  selectColour(work.console, work.config, ColourRole::Normal);
  return true;
}

bool RunReminders(MessageWork& work) {
  Console& con = work.console;
  con.endLine();
  con.writeLine("Running REMINDER");
  con.endLine();
  std::vector<ReminderRecord> records;
  if (!readReminderFile(work, &records)) {
    con.writeLine("Error reading REMIND.SYS !!!");
    return false;
  }
  // One reading of the clock decides the whole run, across midnight too.
  const LocalDateTime now = work.clock.now();
  const DayNumber today =
      DateToDayNumber(int16_t(now.day), int16_t(now.month), int16_t(now.year));
  bool crash = false;
  for (const ReminderRecord& r : records) {
    if (!r.active) continue;
    Due due = dueToday(r, now);
    if (due == Due::No) continue;
    // The periodic ones are named before their message is written, a date after it.
    if (due == Due::Weekly) con.write("weekly ");
    if (due == Due::Monthly) con.write("monthly ");
    bool written = false;
    try {
      written = WriteReminderMessage(work, r, today);
    } catch (const MessageChanged& changed) {
      reportMessageChanged(work, changed);  // another program's file now
    }
    if (due == Due::OnDate) con.write("matching ");
    con.writeLine(r.toName.view());
    if (r.crash && written) crash = true;
  }
  return crash;
}
