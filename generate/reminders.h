// SPDX-License-Identifier: GPL-2.0-or-later
// Reminders: the REMIND run at the end of a velmor run, which writes a new netmail
// message for every record of REMIND.SYS that is due today (birthday greetings,
// weekly or monthly messages, periodic file requests).
#pragma once

#include <string>
#include <string_view>

#include "dates/dates.h"

struct MessageWork;
struct ReminderRecord;

// Reads REMIND.SYS (found ignoring case in the system directory; at most 501 records)
// and writes one message for each active record whose first test holds: weekly (the
// weekday of its date and repeat bit 2), monthly (its day and bit 4), or its day and
// month (with bit 1 or its exact year). Shows "weekly ", "monthly " or "matching " and
// the name for each. A file that can't be read shows "Error reading REMIND.SYS !!!"
// and writes nothing. True when a crash message was written: the caller then tells
// the mailer to rescan.
bool RunReminders(MessageWork& work);

// Writes the message of `r` as a new netmail message under nextNetmailNo: from the
// sysop at the main address (or the last AKA of the record's zone and net, with the
// multi-net switch on and the record outside the main net), Private and Local, with
// FileRequest and Crash as the record says, marked Handled; the kludge lines FLAGS
// IMM, TOPT, INTL, MSGID, PID and TZ as they apply, and the body from the record's
// template (none for a file request, a missing template or a name that is not a plain
// file name; of a template, its first kMaxTemplateBytes). Logs "-" "Remindmessage to ".
// Never above 2000: under a free number below nextNetmailNo when the numbers up to 2000
// are taken, and not at all, false, when every one is; both said on standard error
// and in a "!" log line. `today` is the run's date.
bool WriteReminderMessage(MessageWork& work, const ReminderRecord& r, DayNumber today);

// A template line of `r` on `today`: SubstituteTemplateLine, then %AGE% (whole years
// from the record's date), %DAYS% (days from it, as an unsigned 16-bit number) and
// %WEEKDAY% (the name of its weekday, German with German texts), each at its first
// occurrence; cut to 255 characters. A date that is not valid counts as a Friday.
std::string SubstituteReminderLine(const MessageWork& work, std::string_view line,
                                   const ReminderRecord& r, DayNumber today);

// The record's date as a day number (its year plus 1900); kNoDay when not valid.
DayNumber ReminderDayNumber(const ReminderRecord& r);
