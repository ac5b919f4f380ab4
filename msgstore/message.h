// SPDX-License-Identifier: GPL-2.0-or-later
// One message of a netmail area as a value: read and decoded once, changed by the
// steps that work on it, and written back once, by the commit, with every change the
// steps asked for (the copies to BadMail, the new version of the file, its time, and
// its move or delete).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/msg_header.h"
#include "platform/files.h"

// A message file of this size or larger is never loaded whole, so never rewritten;
// the scan never selects one, a run may grow one past it.
constexpr int kMessageLoadLimit = 32000;

// What becomes of the message file once the message's steps are done.
enum class Disposal {
  Keep,           // it stays in the netmail area
  MoveToRecMail,  // moved to the RecMail directory under its next free number
  MoveToBadMail,  // moved to the BadMail directory under its next free number
  Delete,
};

struct Message {
  uint16_t number = 0;
  std::string name;   // its name on disk ("2.msg", "05.MSG"); empty until read
  std::string path;   // its host path: the netmail directory's joined with the name
  FileInfo identity;  // the file as read: a change by another program since shows here
  MsgHeader header;   // decoded once when read, encoded once when written
  // The bytes after the header, as read or as the steps rewrote them; at most as many
  // as a file below the load limit holds.
  std::string text;
  bool whole = false;       // `text` is the whole rest of the file
  FileTime timeAsRead;      // its modification time when read
  uint64_t sizeAsRead = 0;  // its size when read (or since, for one too large to load)
  bool loaded = false;  // loadMessage took it: the rewrite stream may replace its text

  // The changes, carried out by the commit.
  bool headerChanged = false;  // the header differs from the file's
  bool textChanged = false;    // the text differs: the file is rewritten whole
  // After a change, the file gets its time as read back (never later than the run's
  // stamp); otherwise a changed file gets the stamp, so that it never looks new to the
  // next run.
  bool timeRestored = false;
  bool written = false;  // the run has written the file since it was read
  // A new message of the run's own: no file has its name until the commit links the
  // whole message in (under the next free number, should another program have taken
  // this one meanwhile).
  bool created = false;
  bool ownTime = false;                    // its time is that of the run's own write
  std::vector<std::string> badMailCopies;  // whole files, put into BadMail first
  Disposal disposal = Disposal::Keep;
  // The log entry that says where the message went: written once the move or delete is
  // done, "moved to " and the path for a move.
  char disposalMarker = 0;  // 0 = none
  std::string disposalLog;

  bool read() const { return !name.empty(); }
  bool changed() const { return headerChanged || textChanged; }
  // The size of the file the message makes.
  uint64_t size() const { return uint64_t(kHeaderSize) + text.size(); }
  // The header's bytes as they stand, then the text: the file the commit writes.
  std::string bytes() const;
};
