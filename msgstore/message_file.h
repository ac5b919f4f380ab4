// SPDX-License-Identifier: GPL-2.0-or-later
// Message files: reading the header and the whole file of the current message,
// rewriting it in place, creating, moving, copying and deleting messages.
//
// The current message is run.msg.currentMsgNo, its file "N.MSG" in the netmail
// directory (run.area.netmailHostDir, from the scan on), found ignoring case; the texts
// name it by that name alone. Every write
// is safe against a failure or a kill: a rewrite or a copy is written to a temporary
// file in the target directory and renamed into place, the header record is one write
// in place, and no create, move or copy ever replaces an existing file (a number that
// is taken is skipped for the next free one). A new name takes the case that its
// directory already uses ("N.MSG" where only upper-case message names exist, "N.msg"
// otherwise). A failing file operation throws IoFault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/msg_header.h"
#include "platform/files.h"

class Console;
struct Log;
struct Run;
struct SystemConfig;

// The current message's file name in the netmail directory as it is called on disk:
// "N.MSG" in any case, or the name the scan found for the number ("05.MSG"); "N.MSG"
// when none exists. A name, not a path (messageName of netmail_area.h).
std::string currentMessageName(const Run& run);

// While it lives, the reads of the current message take the bytes and the time that
// the run last read from its file or wrote to it, instead of reading the file again:
// for the steps of one message. Another program's change to the file meanwhile is
// seen by the next write, move or delete (MessageChanged).
class KeptMessageFile {
 public:
  explicit KeptMessageFile(Run& run);
  ~KeptMessageFile();
  KeptMessageFile(const KeptMessageFile&) = delete;
  KeptMessageFile& operator=(const KeptMessageFile&) = delete;

 private:
  Run& run_;
};

// A message file left alone: "WARNING: " + `what` on the console in the warning
// colour, and `what` as a "!" line in the log.
void warnMessageLeftAlone(Console& console, const SystemConfig& config, Log& log,
                          const std::string& what);
void warnMessageLeftAlone(Run& run, const std::string& what);
// The *.MSG entries that are no message, whatever they hold: a symlink, no regular
// file (a FIFO, a device, a socket), a file with another name elsewhere (a hard link).
// None is ever read, written, moved or deleted.
enum class NotAMessage { Symlink, Special, HardLink };
// The text of that warning for such an entry.
std::string notAMessageText(const std::string& name, NotAMessage kind);

// Thrown when the current message file is no longer the version that the run last
// read or wrote (another program has written, replaced or linked it meanwhile): the
// message's steps end, the file stays as it is now, and the next run takes it, as it
// is newer than this run's stamp. `what` is the warning's text.
struct MessageChanged {
  std::string what;
};
// The warning for MessageChanged: a log entry left unfinished is ended first.
void reportMessageChanged(Run& run, const MessageChanged& changed);
// Gives the current message file the run's stamp time (runStamp) when the run has
// written it, has not given it an old time back, and its time is later: it must not
// look new to the next run. A refused time change is ignored.
void keepOwnWriteOld(Run& run);

// Every write, move and delete of the current message below first checks that the
// file is still the version the run last read or wrote (inode, size and time), and
// throws MessageChanged when it is not or has more than one name; a file read again
// while one message is worked through must be that version too.

// Reads the header of the current message into MsgHeader and its modification time
// into savedFileTime. Nothing stays open. False, after a warning on the console and in
// the log, when the file is shorter than a header, or is a symlink, no regular file or
// a hard link (put there after the scan): it is not a message and is left as it is.
bool openHeader(Run& run);
// Writes MsgHeader over the first 190 bytes of the current message file, in one write.
void writeHeaderRecord(Run& run);
// Writes `header` over the first 190 bytes of an open message file, in one write: the
// one way a header record is written in place.
void writeHeaderAt(FileHandle& file, const MsgHeader& header);
// Gives the current message file the time in savedFileTime again, or the run's stamp
// time when that is earlier (mail the run has worked on must not look new to the
// next run); a refused time change is ignored, a missing file is an I/O fault.
void restoreFileTime(Run& run);
// Reads the whole current message file into MessageBuffer, sets msgLength and binds
// messageTextFile to the file. False, after a warning on the console and in the log,
// when the file is shorter than a header or has 32000 bytes or more, or is a symlink
// or no regular file: it is left as it is and never cut. A file that has vanished is an
// I/O fault.
bool loadMessage(Run& run);

// The rewrite stream. beginRewrite starts an empty new version of the bound file;
// the bytes go to the file only when finishMessage (or closeMessageText) puts the new
// version in place in one rename, so the old one stays whole until then.
void beginRewrite(Run& run);
// Buffer offsets 0-189 as they stand.
void writeHeaderBytes(Run& run);
// Buffer offsets 190 to msgLength - 1 without their NUL bytes, then an LF when the
// byte at msgLength - 2 is not one.
void writeMessageText(Run& run);
// Bytes as they are; a line and CR LF.
void writeText(Run& run, std::string_view bytes);
void writeTextLine(Run& run, std::string_view line);
// One NUL, then the new version takes the place of the file.
void finishMessage(Run& run);
// The new version takes the place of the file, no NUL added.
void closeMessageText(Run& run);

// Where a message went: its new number and name, and the path text for the log (the
// directory as configured, a separator and the name).
struct MovedTo {
  uint16_t number = 0;
  std::string name;
  std::string pathText;
};

// How createMessage numbered the new message.
enum class CreatedMessage {
  Next,          // nextNetmailNo or the next free number after it
  BelowTheTop,   // those are taken up to 2000: the highest free number below them
  NoFreeNumber,  // every number from 1 to 2000 is taken: nothing was created
};
// Creates an empty message in the netmail directory under nextNetmailNo or the next
// free number after it, never above 2000, the highest number a scan accepts; when
// those are all taken, under the highest free number below nextNetmailNo. Makes it
// current and marks it new; nextNetmailNo goes one past a number at or after it. A
// number is taken by a file of any case and by every number the scan found present.
CreatedMessage createMessage(Run& run);
// Moves the current message to the BadMail directory under nextBadMailNo (or the next
// free number), keeping contents and time; nextBadMailNo goes one past the number
// used, and the message is no longer present.
MovedTo moveToBadMail(Run& run);
// Moves the current message to `dirText` under `number` (or the next free number);
// the message is no longer present. A time later than the run's stamp becomes the
// stamp's. The caller sets its counter one past the number used. An empty `dirText`
// is an I/O fault: no message goes to the root of a drive.
MovedTo moveMessageTo(Run& run, std::string_view dirText, uint16_t number);
// Writes a copy of the current message file into the BadMail directory under
// nextBadMailNo (or the next free number), which goes one past the number used; the
// copy gets the run's stamp time once the scan has taken it, the time of writing
// before. The message stays. A file that the run itself wrote is copied whole whatever
// its size;
// any other is loaded, and nothing is copied when loadMessage refused it (its warning
// says why). The caller makes sure a BadMail directory is configured: an empty one
// is an I/O fault, never the root of a drive.
std::optional<MovedTo> copyToBadMail(Run& run);
// Erases the current message file; the message is no longer present.
void deleteMessage(Run& run);
// When the configuration asks for it and the bit is set: clears InTransit (Orphan) in
// MsgHeader and in the header bytes of MessageBuffer, and writes " del Trans"
// (" del Orph") to the console.
void clearTransitBit(Run& run);
void clearOrphanBit(Run& run);
// Rewrites the current message so that every text line ends in CR LF; its time becomes
// the time of writing (keepOwnWriteOld makes it the stamp's at the end of the
// message's steps). False when loadMessage refused the file.
bool rewriteWithCrLf(Run& run);
