// SPDX-License-Identifier: GPL-2.0-or-later
// Message files: reading the current message as a value, the changes its steps make
// to it, the commit that writes them, and creating messages.
#include "msgstore/message_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

using Access = FileHandle::Access;

// The current message as read, when it has been read and is the current number.
Message* readMessage(MessageWork& work) {
  Message& m = work.msg.current;
  return m.read() && m.number == work.msg.currentMsgNo ? &m : nullptr;
}

std::string changedText(const std::string& name) {
  return name + " changed while the run worked on it; left for the next run";
}

// Ends the message's steps unless `now`, its file as it is now, is the version of `m`
// that the run read or wrote, with no other name.
void checkUnchanged(const Message& m, const FileInfo& now) {
  if (now.links > 1) throw MessageChanged{notAMessageText(m.name, NotAMessage::HardLink)};
  if (!sameFileVersion(now, m.identity)) throw MessageChanged{changedText(m.name)};
}

// checkUnchanged for the message's entry itself; a name that is gone is left to the
// operation, which reports it.
void checkEntryUnchanged(const Message& m) {
  FileInfo now;
  if (tryGetEntryInfo(m.path, &now)) checkUnchanged(m, now);
}

// The file's version after the run's own change through `f`, which was `before` when
// opened. Only a header write into a new, empty message grows a file; a size other
// than that is another writer's, and the size kept makes the next check see it.
FileInfo versionAfterOwnChange(const FileHandle& f, const FileInfo& before,
                               uint64_t grownTo) {
  FileInfo after = f.info();
  after.size = std::max(before.size, grownTo);
  return after;
}

bool afterStamp(const NetmailArea& m, const FileTime& t) {
  return m.runStamp != FileTime{} && t > m.runStamp;
}

// A file that the run has put into BadMail or RecMail gets the stamp's time when its
// own is later (or unknown, `own` empty), so that it never looks new either.
void keepPlacedFileOld(const NetmailArea& m, const std::string& path,
                       const FileTime& own) {
  if (m.runStamp == FileTime{} || (own != FileTime{} && !afterStamp(m, own))) return;
  FileHandle f;
  f.open(path, Access::Read);
  (void)f.trySetTime(m.runStamp);  // a refused change is not a fault
  f.close();
}

// Opens the current message file for reading, never through a symlink, and sets
// `name` to its name. False, after the warning, when the name holds a symlink, no
// regular file or a hard link; other refusals throw. A name the scan found that is
// gone now (another program wrote the file anew in another case) is looked up again.
bool openMessageFile(MessageWork& work, FileHandle& f, std::string& name) {
  name = currentMessageName(work);
  bool opened = f.tryOpen(netmailPath(work.area, name), Access::Read);
  int err = errno;
  const uint16_t n = work.msg.currentMsgNo;
  if (!opened && err == ENOENT && n <= kMaxMsgNo && work.area.plainNames[n] == name) {
    work.area.plainNames[n].clear();
    name = currentMessageName(work);
    opened = f.tryOpen(netmailPath(work.area, name), Access::Read);
    err = errno;
  }
  if (opened) {
    if (f.openedInfo().links > 1) {
      f = FileHandle();
      warnMessageLeftAlone(work, notAMessageText(name, NotAMessage::HardLink));
      return false;
    }
    return true;
  }
  if (err != ELOOP && err != ENODEV)
    throwIoFault("open", netmailPath(work.area, name), err);
  warnMessageLeftAlone(work, notAMessageText(name, err == ELOOP ? NotAMessage::Symlink
                                                                : NotAMessage::Special));
  return false;
}

void setFlag(std::bitset<kMaxMsgNo + 1>& flags, uint16_t n, bool on) {
  if (n <= kMaxMsgNo) flags[n] = on;
}

bool hasLowerCase(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

// The host directory of a configured directory text. An empty text names no
// directory: the root of a drive would take mail that the sysop never looks for.
std::string hostDirOf(std::string_view dirText) {
  if (dirText.empty())
    throwIoFault("open directory", "(no directory configured)", ENOENT);
  return resolvePath(dirText);
}

std::string pathTextOf(std::string_view dirText, const std::string& name) {
  if (dirText.empty()) return "\\" + name;
  return joinPath(dirText, name);
}

// The message names of `hostDir`, listed on the first placement into it in this run.
PlacementNames& placementNamesOf(NetmailArea& m, const std::string& hostDir) {
  auto [it, added] = m.placementNames.try_emplace(hostDir);
  if (added) {
    for (const std::string& name : findFileNames(hostDir, "*.MSG")) {
      (hasLowerCase(name) ? it->second.lower : it->second.upper) = true;
      it->second.folded.insert(upcaseText(name));
    }
  }
  return it->second;
}

// ".MSG" when the directory holds message names in upper case and none in lower
// case, ".msg" otherwise (an empty directory included).
std::string messageExtension(const PlacementNames& names) {
  return names.upper && !names.lower ? ".MSG" : ".msg";
}

// True when `name`, in any case, names a message of `hostDir`: one the listing found,
// or one another program has put there since in upper or lower case.
bool nameTaken(PlacementNames& names, const std::string& hostDir,
               const std::string& name) {
  std::string folded = upcaseText(name);
  if (names.folded.contains(folded)) return true;
  if (!entryExists(hostDir + "/" + folded) &&
      !entryExists(hostDir + "/" + lowcaseText(name)))
    return false;
  names.folded.insert(folded);
  return true;
}

// Puts a message into `hostDir` under `number` or the first free number after it;
// `place` gets the target host path and answers false when the name was taken
// meanwhile (it never replaces a file). `dirText` is the directory as the log names
// it.
template <typename Place>
MovedTo placeMessage(NetmailArea& m, const std::string& hostDir, std::string_view dirText,
                     uint16_t number, Place place) {
  if (!dirExists(hostDir)) throwIoFault("open directory", hostDir, ENOENT);
  PlacementNames& names = placementNamesOf(m, hostDir);
  std::string ext = messageExtension(names);
  uint16_t n = number;
  for (int tries = 0; tries <= 0xFFFF; ++tries, n = uint16_t(n + 1)) {
    std::string name = std::to_string(n) + ext;
    if (nameTaken(names, hostDir, name)) continue;
    std::string path = hostDir;
    path += '/';
    path += name;
    const bool placed = place(path);
    names.folded.insert(upcaseText(name));
    if (placed) {
      (hasLowerCase(ext) ? names.lower : names.upper) = true;
      return {n, name, pathTextOf(dirText, name)};
    }
  }
  throwIoFault("find a free message number in", hostDir, EEXIST);
}

// The run's own message `name` has left the netmail directory.
void forgetNetmailName(NetmailArea& area, uint16_t number, const std::string& name) {
  auto it = area.placementNames.find(area.netmailHostDir);
  if (it != area.placementNames.end()) it->second.folded.erase(upcaseText(name));
  if (number <= kMaxMsgNo) area.plainNames[number].clear();
}

void warnTooShort(MessageWork& work, const std::string& name, size_t got) {
  warnMessageLeftAlone(work, name + " has " + std::to_string(got) +
                                 " bytes, too short for a message header; left alone");
}

// Outside of a message in work, every change is its own commit.
void commitUnlessInWork(MessageWork& work) {
  if (!work.msg.inWork) commitMessage(work);
}

// After a change of the header or the text the time is the run's own again, until the
// steps ask for the old one back.
void forgetRestoredTime(Message& m) { m.timeRestored = false; }

void clearBit(MessageWork& work, bool wanted, uint16_t bit, std::string_view text) {
  MsgHeader& h = work.msg.current.header;
  if (!wanted || !hasAttr(h, bit)) return;
  // Written with the rewrite that follows.
  h.Attribute = uint16_t(h.Attribute & ~bit);
  work.console.write(text);
}

using DirectoryUse = CommitBatch::DirectoryUse;

// Tells the batch, when the commit is one's, what it does in `hostDir`.
void noteDirectory(MessageWork& work, const std::string& hostDir, DirectoryUse use) {
  if (work.commits) work.commits->noteDirectory(hostDir, use);
}

// The time a rewrite of `m` is staged with: its time as read when the steps asked for
// it back, else the run's stamp, and never later than the stamp; none (the time of
// writing) before a scan has taken a stamp.
std::optional<FileTime> rewriteTime(const NetmailArea& ms, const Message& m) {
  if (m.timeRestored) return afterStamp(ms, m.timeAsRead) ? ms.runStamp : m.timeAsRead;
  if (ms.runStamp != FileTime{}) return ms.runStamp;
  return std::nullopt;
}

void discardFiles(CommitBatch::Staged& s) noexcept {
  for (FileHandle& f : s.copies) discardStaged(f);
  s.copies.clear();
  discardStaged(s.rewrite);
}

// Writes the new bytes of `m` to temporary files, not synced: its copies for BadMail
// (with the stamp's time, so that they never look new) and its new version (with the
// time it is to keep). Nothing is in place yet.
CommitBatch::Staged stageChanges(MessageWork& work, Message& m) {
  const NetmailArea& ms = work.area;
  CommitBatch::Staged s;
  try {
    if (!m.badMailCopies.empty()) {
      const std::string hostDir = hostDirOf(work.config.badMailDir.view());
      if (!dirExists(hostDir)) throwIoFault("open directory", hostDir, ENOENT);
      noteDirectory(work, hostDir, DirectoryUse::StagedInto);
      const FileTime* time = ms.runStamp != FileTime{} ? &ms.runStamp : nullptr;
      for (const std::string& bytes : m.badMailCopies)
        s.copies.push_back(stageCopy(hostDir, bytes, m.path, time));
      m.badMailCopies.clear();
    }
    if (m.textChanged || m.created) {  // a new message is always written whole
      noteDirectory(work, dirName(m.path), DirectoryUse::StagedInto);
      const std::optional<FileTime> time = rewriteTime(ms, m);
      s.rewrite = stageReplacement(m.path, m.bytes(), time ? &*time : nullptr);
      s.rewriteOwnTime = !time;
    }
  } catch (...) {
    discardFiles(s);
    throw;
  }
  return s;
}

// The staged copies linked into BadMail, each under the next free number there.
void publishCopies(MessageWork& work, Message& m, std::vector<FileHandle>& copies,
                   bool& done) {
  if (copies.empty()) return;
  NetmailArea& ms = work.area;
  std::string_view dirText = work.config.badMailDir.view();
  const std::string hostDir = hostDirOf(dirText);
  for (FileHandle& copy : copies) {
    // A copy of a version that another program has changed since would be half a
    // message.
    checkEntryUnchanged(m);
    MovedTo used =
        placeMessage(ms, hostDir, dirText, ms.nextBadMailNo,
                     [&](const std::string& to) { return publishNoReplace(copy, to); });
    ms.nextBadMailNo = uint16_t(used.number + 1);
    done = true;
    noteDirectory(work, hostDir, DirectoryUse::Changed);
  }
  copies.clear();
}

// Takes the number `n` for a new message of the netmail directory unless it is taken,
// in any case or as another name the scan found for it: `place` gets its host path and
// answers false when another program has taken the name meanwhile. The name counts as
// taken from then on.
template <typename Place>
bool takeNetmailNumber(NetmailArea& m, PlacementNames& names, uint16_t n,
                       std::string* name, Place place) {
  if (m.presentFlags[n] || m.otherNames.contains(n)) return false;
  *name = std::to_string(n) + messageExtension(names);
  if (nameTaken(names, m.netmailHostDir, *name)) return false;
  const bool taken = place(netmailPath(m, *name));
  names.folded.insert(upcaseText(*name));
  if (taken) (hasLowerCase(*name) ? names.lower : names.upper) = true;
  return taken;
}

// The number a new message takes: nextNetmailNo or the next free number after it,
// never above 2000 (a higher one would stop every later run); when those are all
// taken, the highest free number below it, so that the message sorts after as much of
// the area as it can. 0 when every number is taken.
template <typename Place>
int takeFreeNetmailNumber(NetmailArea& m, std::string* name, Place place) {
  PlacementNames& names = placementNamesOf(m, m.netmailHostDir);
  const int next = std::max<int>(m.nextNetmailNo, 1);
  for (int n = next; n <= kMaxMsgNo; ++n)
    if (takeNetmailNumber(m, names, uint16_t(n), name, place)) return n;
  for (int n = std::min(next - 1, kMaxMsgNo); n >= 1; --n)
    if (takeNetmailNumber(m, names, uint16_t(n), name, place)) return n;
  return 0;
}

// The scan's tables with the new message `n` of the run's own.
void noteNewNetmail(NetmailArea& m, int n, const std::string& name) {
  m.plainNames[size_t(n)] = name;
  if (n >= std::max<int>(m.nextNetmailNo, 1)) m.nextNetmailNo = uint16_t(n + 1);
  setFlag(m.newFlags, uint16_t(n), true);
}

// Links the staged new message `m` in under its number, or, when another program has
// taken that name since, under the next free number (the tables follow it).
void linkNewMessage(MessageWork& work, Message& m, FileHandle& staged) {
  NetmailArea& area = work.area;
  const FileInfo written = staged.info();
  if (!publishNoReplace(staged, m.path)) {
    std::string name;
    const int n = takeFreeNetmailNumber(
        area, &name, [&](const std::string& to) { return publishNoReplace(staged, to); });
    if (n == 0)
      throwIoFault("find a free message number in", area.netmailHostDir, EEXIST);
    area.plainNames[m.number].clear();
    setFlag(area.newFlags, m.number, false);
    noteNewNetmail(area, n, name);
    m.number = uint16_t(n);
    m.name = name;
    m.path = netmailPath(area, name);
    if (&m == &work.msg.current) work.msg.currentMsgNo = m.number;  // the one in work
  }
  m.identity = written;
  m.created = false;
}

// Puts the staged new version in place of the message file while it is still the
// version read; the new file is that version from now on, with its time.
void replaceMessageFile(MessageWork& work, Message& m, FileHandle& staged, bool ownTime) {
  if (m.created) {
    linkNewMessage(work, m, staged);
  } else {
    checkEntryUnchanged(m);  // a hard link made since, too
    FileInfo written;
    if (!publishReplacementIfSame(staged, m.path, m.identity, &written)) {
      FileInfo now;
      if (!tryGetEntryInfo(m.path, &now)) throwIoFault("rename", m.path, ENOENT);
      checkUnchanged(m, now);
      throw MessageChanged{changedText(m.name)};
    }
    m.identity = written;
  }
  m.headerChanged = m.textChanged = false;
  m.written = true;
  m.ownTime = ownTime;  // else staged with the time it keeps
  m.timeRestored = false;
}

// The header record written in place, in one write.
void writeHeaderInPlace(Message& m) {
  FileHandle f;
  f.open(m.path, Access::Write);
  checkUnchanged(m, f.openedInfo());
  writeHeaderAt(f, m.header);
  m.identity = versionAfterOwnChange(f, f.openedInfo(), kHeaderSize);
  f.close();
  m.headerChanged = false;
  m.written = m.ownTime = true;
}

// Gives the file `time`; a refused change is not a fault.
void setMessageTime(Message& m, const FileTime& time) {
  FileHandle f;
  f.open(m.path, Access::Read);
  checkUnchanged(m, f.openedInfo());
  if (f.trySetTime(time)) m.identity = versionAfterOwnChange(f, f.openedInfo(), 0);
  f.close();
}

// The time the file keeps once the run has written it: its time as read when the
// steps asked for it back, else its own, and never later than the run's stamp.
void keepTime(const NetmailArea& ms, Message& m) {
  if (m.timeRestored) {
    const FileTime time = afterStamp(ms, m.timeAsRead) ? ms.runStamp : m.timeAsRead;
    if (m.identity.time != time) setMessageTime(m, time);
    m.timeRestored = false;
    m.ownTime = false;
  } else if (m.ownTime && afterStamp(ms, m.identity.time)) {
    setMessageTime(m, ms.runStamp);
    m.ownTime = false;
  }
}

// A message moved into BadMail or RecMail, whose time keepPlacedFileOld is to see to.
struct Placed {
  std::string path;
  FileTime time;
};

// The move or the delete, and the scan's tables after it; the message is gone from
// the area then, and `done` set. The log line that says where it went, if the steps
// asked for one.
std::string dispose(MessageWork& work, Message& m, bool& done, Placed& placed) {
  NetmailArea& ms = work.area;
  const Disposal disposal = m.disposal;
  m.disposal = Disposal::Keep;
  if (disposal == Disposal::Keep) return {};
  std::string logText = m.disposalLog;
  if (!fileExists(m.path))
    throwIoFault(disposal == Disposal::Delete ? "remove" : "rename", m.path, ENOENT);
  checkEntryUnchanged(m);
  noteDirectory(work, dirName(m.path), DirectoryUse::Changed);
  if (disposal == Disposal::Delete) {
    removeFile(m.path);
    done = true;
  } else {
    const bool bad = disposal == Disposal::MoveToBadMail;
    std::string_view dirText =
        bad ? work.config.badMailDir.view() : work.config.recMailDir.view();
    uint16_t& next = bad ? ms.nextBadMailNo : ms.nextRecMailNo;
    const std::string hostDir = hostDirOf(dirText);
    if (dirExists(hostDir)) noteDirectory(work, hostDir, DirectoryUse::Changed);
    MovedTo used = placeMessage(ms, hostDir, dirText, next, [&](const std::string& to) {
      return renameNoReplace(m.path, to);
    });
    done = true;
    next = uint16_t(used.number + 1);
    placed = {hostDir + "/" + used.name, m.identity.time};
    logText += "moved to " + used.pathText;
  }
  forgetNetmailName(ms, m.number, m.name);
  setFlag(ms.presentFlags, m.number, false);
  ms.otherNames.erase(m.number);
  m = Message{};
  return logText;
}

// Carries out the staged commit `s` of the message `m`, in the order of commitMessage,
// and writes its log lines once that is done. A stop in between leaves what is done
// (and its lines, unless the message changed meanwhile); the rest of `s` is
// discarded.
void publishStaged(MessageWork& work, Message& m, CommitBatch::Staged& s) {
  Log& log = work.log;
  if (!m.read()) {
    releaseHeldLog(log);
    writeLogEntries(log, s.logLines);
    return;
  }
  NetmailArea& ms = work.area;
  // Whether the commit has changed anything on disk yet: a stop before that leaves the
  // message as it was, and the lines of its steps go; after it, they stay.
  bool done = false;
  try {
    publishCopies(work, m, s.copies, done);
    if (s.rewrite.isOpen()) {
      replaceMessageFile(work, m, s.rewrite, s.rewriteOwnTime);
      done = true;
      noteDirectory(work, dirName(m.path), DirectoryUse::Changed);
    } else if (m.changed()) {
      writeHeaderInPlace(m);
      done = true;
      noteDirectory(work, dirName(m.path), DirectoryUse::WrittenInPlace);
    }
    if (m.written) keepTime(ms, m);
    const char marker = m.disposalMarker;
    Placed placed;
    const std::string where = dispose(work, m, done, placed);
    releaseHeldLog(log);
    writeLogEntries(log, std::exchange(s.logLines, {}));
    if (marker) logLine(log, marker, where);
    if (!placed.path.empty()) keepPlacedFileOld(ms, placed.path, placed.time);
  } catch (const MessageChanged&) {
    discardFiles(s);
    dropHeldLog(log);
    throw;
  } catch (...) {
    discardFiles(s);
    if (done) {
      releaseHeldLog(log);
      writeLogEntries(log, s.logLines);
    } else {
      dropHeldLog(log);
    }
    throw;
  }
}

}  // namespace

std::string Message::bytes() const {
  std::string out(size_t(kHeaderSize), '\0');
  encodeHeader(header, reinterpret_cast<uint8_t*>(out.data()));
  return out + text;
}

MessageInWorkScope::MessageInWorkScope(MessageWork& work) : work_(work) {
  work_.msg.current = Message{};
  work_.msg.working.clear();
  work_.msg.inWork = true;
  work_.msg.rewriteOpen = false;
  holdLog(work_.log);
}

MessageInWorkScope::~MessageInWorkScope() {
  work_.msg.inWork = false;
  work_.msg.current = Message{};
  work_.msg.rewriting.clear();
  work_.msg.rewriting.shrink_to_fit();
  work_.msg.working.clear();
  work_.msg.working.shrink_to_fit();
  work_.msg.rewriteOpen = false;
  // A step that stopped the run changed nothing of the message: what its steps logged
  // was not done. (The commit has written or dropped the lines otherwise.)
  dropHeldLog(work_.log);
}

void warnMessageLeftAlone(Console& console, const SystemConfig& config, Log& log,
                          const std::string& what) {
  uint8_t colour = console.colour();
  console.endLine();
  selectColour(console, config, ColourRole::Warning);
  console.writeLine("WARNING: " + what);
  console.setColour(colour);
  logLine(log, '!', what);
}

void warnMessageLeftAlone(MessageWork& work, const std::string& what) {
  warnMessageLeftAlone(work.console, work.config, work.log, what);
}

std::string notAMessageText(const std::string& name, NotAMessage kind) {
  const char* what = kind == NotAMessage::Symlink   ? " is a symbolic link"
                     : kind == NotAMessage::Special ? " is a FIFO, a device or a socket"
                                                    : " is a hard link";
  return name + what + ", not a message; left alone";
}

void reportMessageChanged(MessageWork& work, const MessageChanged& changed) {
  dropHeldLog(work.log);
  if (!work.log.pending.empty()) logEndLine(work.log);
  warnMessageLeftAlone(work, changed.what);
}

void commitMessage(MessageWork& work) {
  Message* m = readMessage(work);
  CommitBatch* batch = work.commits;
  if (!m) {
    // Lines alone: after those of the messages staged before.
    if (batch) {
      CommitBatch::Staged s;
      s.logLines = takeHeldLog(work.log);
      batch->add(std::move(s));
    } else {
      releaseHeldLog(work.log);
    }
    return;
  }
  CommitBatch::Staged s;
  try {
    s = stageChanges(work, *m);
    if (!batch) {
      // Alone: each new file durable before it is put in place.
      for (FileHandle& f : s.copies) f.sync();
      if (s.rewrite.isOpen()) s.rewrite.sync();
    }
  } catch (...) {
    // Nothing is changed: what the steps logged was not done.
    discardFiles(s);
    dropHeldLog(work.log);
    throw;
  }
  s.logLines = takeHeldLog(work.log);
  if (!batch) {
    publishStaged(work, *m, s);
    return;
  }
  s.m = std::move(*m);
  *m = Message{};
  s.m.text.clear();
  s.m.text.shrink_to_fit();
  batch->add(std::move(s));
}

void publishStagedCommit(MessageWork& work, Message& m, CommitBatch::Staged& s) {
  publishStaged(work, m, s);
}

void discardStagedCommit(CommitBatch::Staged& s) noexcept { discardFiles(s); }

std::string currentMessageName(const MessageWork& work) {
  return messageName(work.area, work.msg.currentMsgNo);
}

bool openHeader(MessageWork& work) {
  MessageInWork& ms = work.msg;
  if (ms.inWork && readMessage(work)) return true;
  std::string name;
  FileHandle f;
  if (!openMessageFile(work, f, name)) return false;
  std::string data(size_t(kMessageLoadLimit), '\0');
  data.resize(f.readAt(0, data.data(), data.size()));
  FileInfo info = f.openedInfo();
  FileInfo now;
  // A file that fills the buffer is named with its size now in the warning.
  uint64_t size = info.size;
  if (data.size() >= size_t(kMessageLoadLimit) && f.tryGetInfo(&now)) size = now.size;
  f.close();
  if (data.size() < size_t(kHeaderSize)) {
    warnTooShort(work, name, data.size());
    return false;
  }
  Message& m = ms.current;
  m = Message{};
  m.number = ms.currentMsgNo;
  m.name = name;
  m.path = netmailPath(work.area, name);
  m.identity = info;
  m.timeAsRead = info.time;
  m.sizeAsRead = size;
  m.header = decodeHeader(reinterpret_cast<const uint8_t*>(data.data()));
  m.whole = data.size() < size_t(kMessageLoadLimit);
  m.text = data.substr(size_t(kHeaderSize));
  ms.rewriteOpen = false;
  return true;
}

void writeHeaderAt(FileHandle& file, const MsgHeader& header) {
  uint8_t rec[kHeaderSize];
  encodeHeader(header, rec);
  file.writeAt(0, rec, kHeaderSize);
}

void writeHeaderRecord(MessageWork& work) {
  Message* m = readMessage(work);
  if (!m) throwIoFault("write", currentMessageName(work), EBADF);
  keepBelowHighwaterMark(work.area, work.log, m->number, m->header);
  m->headerChanged = true;
  forgetRestoredTime(*m);
  commitUnlessInWork(work);
}

void restoreFileTime(MessageWork& work) {
  Message* m = readMessage(work);
  if (!m) throwIoFault("set the time of", currentMessageName(work), EBADF);
  if (!m->changed() && !m->written) return;
  m->timeRestored = true;
  commitUnlessInWork(work);
}

bool loadMessage(MessageWork& work) {
  MessageInWork& ms = work.msg;
  ms.rewriteOpen = false;
  ms.working.clear();
  if (!readMessage(work) && !openHeader(work)) return false;
  Message& m = ms.current;
  if (!m.whole || m.size() >= uint64_t(kMessageLoadLimit)) {
    const uint64_t size =
        m.whole ? m.size() : std::max<uint64_t>(m.sizeAsRead, kMessageLoadLimit);
    warnMessageLeftAlone(work, m.name + " has grown to " + std::to_string(size) +
                                   " bytes, too large to load; left alone");
    return false;
  }
  m.loaded = true;
  ms.working = m.text;
  return true;
}

void beginRewrite(MessageWork& work) {
  Message* m = readMessage(work);
  if (!m || !m->loaded) throwIoFault("rewrite", currentMessageName(work), EBADF);
  work.msg.rewriting.clear();
  work.msg.rewriteOpen = true;
}

void writeText(MessageWork& work, std::string_view bytes) {
  if (!work.msg.rewriteOpen) throwIoFault("write", currentMessageName(work), EBADF);
  work.msg.rewriting.append(bytes);
}

void writeTextLine(MessageWork& work, std::string_view line) {
  writeText(work, line);
  writeText(work, "\r\n");
}

void writeHeaderBytes(MessageWork& work) {
  uint8_t rec[kHeaderSize];
  encodeHeader(work.msg.current.header, rec);
  writeText(work, std::string_view(reinterpret_cast<const char*>(rec), kHeaderSize));
}

void writeMessageText(MessageWork& work) {
  const std::string& working = work.msg.working;
  std::string text;
  text.reserve(working.size() + 1);
  for (char c : working)  // the text without its NUL bytes
    if (c != '\0') text += c;
  // The byte before the terminating NUL decides (a header byte, for a text of one byte
  // or none); a message without a last line end gets one.
  const size_t size = size_t(kHeaderSize) + working.size();
  uint8_t before = 0;
  if (working.size() >= 2) {
    before = uint8_t(working[working.size() - 2]);
  } else {
    uint8_t rec[kHeaderSize];
    encodeHeader(work.msg.current.header, rec);
    before = rec[size - 2];
  }
  if (before != '\n') text += '\n';
  writeText(work, text);
}

void finishMessage(MessageWork& work) {
  writeText(work, std::string_view("\0", 1));
  closeMessageText(work);
}

void closeMessageText(MessageWork& work) {
  MessageInWork& ms = work.msg;
  if (!ms.rewriteOpen) throwIoFault("write", currentMessageName(work), EBADF);
  ms.rewriteOpen = false;
  Message* m = readMessage(work);
  if (!m) throwIoFault("write", currentMessageName(work), EBADF);
  std::string data = std::move(ms.rewriting);
  ms.rewriting.clear();
  if (data.size() < size_t(kHeaderSize)) data.resize(size_t(kHeaderSize), '\0');
  m->header = decodeHeader(reinterpret_cast<const uint8_t*>(data.data()));
  m->text = data.substr(size_t(kHeaderSize));
  m->whole = true;
  keepBelowHighwaterMark(work.area, work.log, m->number, m->header);
  m->textChanged = true;
  forgetRestoredTime(*m);
  commitUnlessInWork(work);
}

CreatedMessage createMessage(MessageWork& work) {
  NetmailArea& m = work.area;
  const int next = std::max<int>(m.nextNetmailNo, 1);
  std::string name;
  // Only free for now: the file appears when the commit links the whole message in.
  const int used =
      takeFreeNetmailNumber(m, &name, [](const std::string&) { return true; });
  if (used == 0) return CreatedMessage::NoFreeNumber;
  MessageInWork& ms = work.msg;
  ms.currentMsgNo = uint16_t(used);
  noteNewNetmail(m, used, name);
  // An empty message of the run's own: its header and text are the changes to come.
  ms.current = Message{};
  ms.current.number = uint16_t(used);
  ms.current.name = name;
  ms.current.path = netmailPath(m, name);
  ms.current.whole = true;
  ms.current.created = true;
  ms.current.written = ms.current.ownTime = true;
  ms.rewriteOpen = false;
  return used >= next ? CreatedMessage::Next : CreatedMessage::BelowTheTop;
}

namespace {

// The current message, read now if it has not been: a file that is no message is
// never moved, copied or deleted.
Message& messageToDispose(MessageWork& work, const char* operation) {
  if (!readMessage(work) && !openHeader(work))
    throwIoFault(operation, currentMessageName(work), ENOENT);
  return work.msg.current;
}

}  // namespace

void moveToBadMail(MessageWork& work) {
  messageToDispose(work, "rename").disposal = Disposal::MoveToBadMail;
  commitUnlessInWork(work);
}

void moveToRecMail(MessageWork& work, char marker, std::string_view logText) {
  Message& m = messageToDispose(work, "rename");
  m.disposal = Disposal::MoveToRecMail;
  m.disposalMarker = marker;
  m.disposalLog = logText;
  commitUnlessInWork(work);
}

bool copyToBadMail(MessageWork& work) {
  Message* m = readMessage(work);
  if (!m) {
    if (!loadMessage(work)) return false;
    m = readMessage(work);
  }
  // A message that the run itself has grown past the load limit is copied all the
  // same; one too large as read is not loaded, so not copied.
  if (!m->whole) {
    loadMessage(work);
    return false;
  }
  m->badMailCopies.push_back(m->bytes());
  commitUnlessInWork(work);
  return true;
}

void deleteMessage(MessageWork& work) {
  messageToDispose(work, "remove").disposal = Disposal::Delete;
  commitUnlessInWork(work);
}

void clearTransitBit(MessageWork& work) {
  clearBit(work, work.config.clearInTransit != 0, Attr::InTransit, " del Trans");
}

void clearOrphanBit(MessageWork& work) {
  clearBit(work, work.config.clearOrphan != 0, Attr::Orphan, " del Orph");
}

bool rewriteWithCrLf(MessageWork& work) {
  if (!loadMessage(work)) return false;
  beginRewrite(work);
  writeHeaderBytes(work);
  std::string b = work.msg.working;
  if (!b.empty() && b[0] == '\n') b[0] = '\r';
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    text += b[i];
    if (b[i] != '\r') continue;
    text += '\n';
    if (i + 1 < b.size() && b[i + 1] == '\n') ++i;
  }
  writeText(work, text);
  closeMessageText(work);
  return true;
}
