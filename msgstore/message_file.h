// SPDX-License-Identifier: GPL-2.0-or-later
// Message files: the message in work as a value (read once, changed by its steps),
// the commit that writes its changes, and creating messages.
//
// The current message is work.msg.currentMsgNo, its file "N.MSG" in the netmail
// directory (work.area.netmailHostDir, from the scan on), found ignoring case; the
// texts name it by that name alone. Every write is safe against a failure or a kill: a
// rewrite or a copy is written to a temporary file in the target directory and renamed
// into place, the header record is one write in place, and no create, move or copy ever
// replaces an existing file (a number that is taken is skipped for the next free one). A
// new name takes the case that its directory already uses ("N.MSG" where only upper-case
// message names exist, "N.msg" otherwise). A failing file operation throws IoFault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/msg_header.h"
#include "msgstore/commit_batch.h"
#include "msgstore/message.h"
#include "platform/files.h"

class Console;
struct Log;
struct MessageWork;
struct SystemConfig;

// The current message's file name in the netmail directory as it is called on disk:
// "N.MSG" in any case, or the name the scan found for the number ("05.MSG"); "N.MSG"
// when none exists. A name, not a path (messageName of netmail_area.h).
std::string currentMessageName(const MessageWork& work);

// One message in work. While it lives, the current message (work.msg.current) is a
// value: it is read once, the steps change it, and commitMessage writes every change
// in one go. Outside of it, every change is written at once, as a commit of its own.
class MessageInWorkScope {
 public:
  explicit MessageInWorkScope(MessageWork& work);
  ~MessageInWorkScope();
  MessageInWorkScope(const MessageInWorkScope&) = delete;
  MessageInWorkScope& operator=(const MessageInWorkScope&) = delete;

 private:
  MessageWork& work_;
};

// A message file left alone: "WARNING: " + `what` on the console in the warning
// colour, and `what` as a "!" line in the log.
void warnMessageLeftAlone(Console& console, const SystemConfig& config, Log& log,
                          const std::string& what);
void warnMessageLeftAlone(MessageWork& work, const std::string& what);

// The *.MSG entries that are no message, whatever they hold: a symlink, no regular
// file (a FIFO, a device, a socket), a file with another name elsewhere (a hard link).
// None is ever read, written, moved or deleted.
enum class NotAMessage { Symlink, Special, HardLink };
// The text of that warning for such an entry.
std::string notAMessageText(const std::string& name, NotAMessage kind);

// Thrown when the current message file is no longer the version that the run read
// (another program has written, replaced or linked it meanwhile): nothing more is
// done to it, the file stays as it is now, and the next run takes it, as it is newer
// than this run's stamp. `what` is the warning's text.
struct MessageChanged {
  std::string what;
};
// The warning for MessageChanged. The log lines of the message's steps are dropped:
// what they said was not done. A log entry left unfinished is ended first.
void reportMessageChanged(MessageWork& work, const MessageChanged& changed);

// Carries out the changes of the current message, in this order:
//  1. the copies to BadMail, each a new file under the next free number there;
//  2. the new version of the file: rewritten whole (a temporary file renamed over it)
//     when its text changed, else the header record written in place (one write);
//  3. its time: the time as read (never later than the run's stamp) when the steps
//     asked for it back, else the stamp, so that mail the run wrote never looks new;
//  4. its move to RecMail or BadMail, or its delete;
//  5. the log lines of the message's steps, then the line that says where it went.
// The new bytes (the rewrite, the copies) are written first, to temporary files with
// their owner, mode and time; that is the staging. Alone, the commit syncs each of them
// and puts them in place at once (2 and 3 are then one rename). In the scan loop
// (work.commits set) it only stages: the loop's CommitBatch makes the staged files of
// many messages durable with one flush and then carries out 1 to 5 for each message,
// in message order.
//
// Just before each rename, link, in-place write, time change, move or delete of the
// message it checks that the file is still the version read (inode, size, time, one
// name), and throws MessageChanged when it is not (in the batch: reports it and goes
// on with the next message). What is done stays, the rest is not done, the lines of
// its steps are dropped. A kill at any point leaves the message as read (with perhaps
// a copy in BadMail already, which the next run makes again) or as the steps made it,
// never cut: every new version is put in place by a rename or a no-overwrite link, and
// in the batch only once its data is durable, so that after a power loss too no name
// points at data the disk has not got. The next run treats the message again from
// what it finds, and the marks of the header keep it from being treated twice.
// Without a change, nothing is written.
void commitMessage(MessageWork& work);

// Reads the current message: its header, its identity, and its text when the file
// is below the load limit. False, after a warning on the console and in the log, when
// the file is shorter than a header, or is a symlink, no regular file or a hard link
// (put there after the scan): it is not a message and is left as it is. While a
// message is in work, it is read once; a second call takes the value as it stands.
bool openHeader(MessageWork& work);
// The header of the current message has changed.
void writeHeaderRecord(MessageWork& work);
// Writes `header` over the first 190 bytes of an open message file, in one write: the
// one way a header record is written in place.
void writeHeaderAt(FileHandle& file, const MsgHeader& header);
// The current message is to get its time as read back after its changes (the run's
// stamp when that is earlier: mail the run has worked on must not look new to the
// next run).
void restoreFileTime(MessageWork& work);
// The current message must be whole for a rewrite: false, after a warning on the
// console and in the log, when the file is shorter than a header or has 32000 bytes or
// more (the run's own rewrite may have grown it so far), or is a symlink or no regular
// file: it is left as it is and never cut. A file that has vanished is an I/O fault.
bool loadMessage(MessageWork& work);

// The rewrite stream. beginRewrite starts an empty new version of the message; it
// becomes the message's text only when finishMessage (or closeMessageText) ends it.
void beginRewrite(MessageWork& work);
// The header as it stands.
void writeHeaderBytes(MessageWork& work);
// The text without its NUL bytes, then an LF when the byte before its last is not
// one.
void writeMessageText(MessageWork& work);
// Bytes as they are; a line and CR LF.
void writeText(MessageWork& work, std::string_view bytes);
void writeTextLine(MessageWork& work, std::string_view line);
// One NUL, then the new version is the message's text.
void finishMessage(MessageWork& work);
// The new version is the message's text, no NUL added.
void closeMessageText(MessageWork& work);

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
// Makes a new, empty message of the netmail directory current, under nextNetmailNo or
// the next free number after it, never above 2000, the highest number a scan accepts;
// when those are all taken, under the highest free number below nextNetmailNo. Marks it
// new; nextNetmailNo goes one past a number at or after it. A number is taken by a file
// of any case and by every number the scan found present. No file has its name until
// the commit links the whole message in, never over a file: should another program
// have taken the number meanwhile, the message takes the next free one then.
CreatedMessage createMessage(MessageWork& work);
// The current message is to go to the BadMail directory under nextBadMailNo (or the
// next free number), keeping contents and time; once moved, nextBadMailNo goes one
// past the number used, and the message is no longer present.
void moveToBadMail(MessageWork& work);
// The current message is to go to the RecMail directory, likewise; once moved, the
// log gets `marker` and `logText` + "moved to " + where it went.
void moveToRecMail(MessageWork& work, char marker, std::string_view logText);
// The current message as it now stands is to be copied into the BadMail directory
// under nextBadMailNo (or the next free number), which goes one past the number used;
// the copy gets the run's stamp time once the scan has taken it, the time of writing
// before. The message stays. False, and nothing is copied, when loadMessage refuses
// the message (its warning says why). The caller makes sure a BadMail directory is
// configured: an empty one is an I/O fault, never the root of a drive.
bool copyToBadMail(MessageWork& work);
// The current message is to be erased; the message is no longer present.
void deleteMessage(MessageWork& work);
// When the configuration asks for it and the bit is set: clears InTransit (Orphan) in
// the header and writes " del Trans" (" del Orph") to the console.
void clearTransitBit(MessageWork& work);
void clearOrphanBit(MessageWork& work);
// Rewrites the current message so that every text line ends in CR LF; it gets the
// run's stamp time, not its own. False when loadMessage refused it.
bool rewriteWithCrLf(MessageWork& work);
