// SPDX-License-Identifier: GPL-2.0-or-later
// Message files: the header and text paths of the current message, and the
// operations that create, move, copy and delete messages.
#include "msgstore/message_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "context/run.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/netmail_area.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

using Access = FileHandle::Access;

// The version of the current message file that the run last read or wrote, if it
// knows one.
const MessageFileState* knownState(const Run& run) {
  const MessageFileState& s = run.msg.fileState;
  return s.known && s.number == run.msg.currentMsgNo ? &s : nullptr;
}

void rememberState(Run& run, const FileInfo& info, bool ownTime) {
  run.msg.fileState = {true, run.msg.currentMsgNo, info, ownTime};
}

std::string changedText(const std::string& name) {
  return name + " changed while the run worked on it; left for the next run";
}

// Ends the message's steps unless `now`, the file called `name` as it is now, is the
// version the run last read or wrote, with no other name.
void checkUnchanged(const Run& run, const std::string& name, const FileInfo& now) {
  if (now.links > 1) throw MessageChanged{notAMessageText(name, NotAMessage::HardLink)};
  const MessageFileState* s = knownState(run);
  if (s && !sameFileVersion(now, s->info)) throw MessageChanged{changedText(name)};
}

// checkUnchanged for the entry `name` of the netmail directory itself; a name that is
// gone is left to the operation, which reports it.
void checkEntryUnchanged(const Run& run, const std::string& name) {
  FileInfo now;
  if (tryGetEntryInfo(netmailPath(run.area, name), &now)) checkUnchanged(run, name, now);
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
// The version opened is the one the run knows from now on; while one message is worked
// through, a version read before must be this one.
bool openMessageFile(Run& run, FileHandle& f, std::string& name) {
  name = currentMessageName(run);
  bool opened = f.tryOpen(netmailPath(run.area, name), Access::Read);
  int err = errno;
  const uint16_t n = run.msg.currentMsgNo;
  if (!opened && err == ENOENT && n <= kMaxMsgNo && run.area.plainNames[n] == name) {
    run.area.plainNames[n].clear();
    name = currentMessageName(run);
    opened = f.tryOpen(netmailPath(run.area, name), Access::Read);
    err = errno;
  }
  if (opened) {
    const FileInfo& info = f.openedInfo();
    if (info.links > 1) {
      f = FileHandle();
      warnMessageLeftAlone(run, notAMessageText(name, NotAMessage::HardLink));
      return false;
    }
    if (run.msg.fileCopy.kept && knownState(run))
      checkUnchanged(run, name, info);
    else
      rememberState(run, info, false);
    return true;
  }
  if (err != ELOOP && err != ENODEV)
    throwIoFault("open", netmailPath(run.area, name), err);
  warnMessageLeftAlone(run, notAMessageText(name, err == ELOOP ? NotAMessage::Symlink
                                                               : NotAMessage::Special));
  return false;
}

// Puts `data` in place of the current message file `name` while it is still the
// version the run knows; the new file is that version from now on.
void replaceMessageFile(Run& run, const std::string& name, std::string_view data) {
  checkEntryUnchanged(run, name);  // a hard link made since, too
  const std::string path = netmailPath(run.area, name);
  const MessageFileState* s = knownState(run);
  if (!s) {
    writeFileAtomic(path, data);
    return;
  }
  FileInfo written;
  if (!writeFileAtomicIfSame(path, data, s->info, &written)) {
    FileInfo now;
    if (!tryGetEntryInfo(path, &now)) throwIoFault("rename", path, ENOENT);
    checkUnchanged(run, name, now);
    throw MessageChanged{changedText(name)};
  }
  rememberState(run, written, true);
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
  auto [it, added] =
      m.placementNames.try_emplace(hostDir == "." ? currentDir() : hostDir);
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
    const bool placed = place(hostDir + "/" + name);
    names.folded.insert(upcaseText(name));
    if (placed) {
      (hasLowerCase(ext) ? names.lower : names.upper) = true;
      return {n, name, pathTextOf(dirText, name)};
    }
  }
  throwIoFault("find a free message number in", hostDir, EEXIST);
}

// The run's own message `name` has left the netmail directory.
void forgetNetmailName(Run& run, const std::string& name) {
  NetmailArea& area = run.area;
  run.msg.fileCopy.valid = false;
  auto it = area.placementNames.find(area.netmailHostDir);
  if (it != area.placementNames.end()) it->second.folded.erase(upcaseText(name));
  if (run.msg.currentMsgNo <= kMaxMsgNo) area.plainNames[run.msg.currentMsgNo].clear();
}

void warnTooShort(Run& run, const std::string& name, size_t got) {
  warnMessageLeftAlone(run, name + " has " + std::to_string(got) +
                                " bytes, too short for a message header; left alone");
}

// The copy of the current message file, when one is kept and still tells its bytes
// (and, with `needTime`, its time).
const MessageFileCopy* currentCopy(const Run& run, bool needTime) {
  const MessageFileCopy& copy = run.msg.fileCopy;
  if (!copy.kept || !copy.valid || copy.number != run.msg.currentMsgNo) return nullptr;
  if (needTime && !copy.timeKnown) return nullptr;
  if (copy.name != currentMessageName(run)) return nullptr;
  return &copy;
}

// Reads the open message file `f` into the copy, as much as the message buffer holds.
const MessageFileCopy& readCopy(Run& run, FileHandle& f, const std::string& name) {
  MessageFileCopy& copy = run.msg.fileCopy;
  copy.valid = false;
  copy.bytes.resize(kMessageBufferSize);
  copy.bytes.resize(f.readAt(0, copy.bytes.data(), copy.bytes.size()));
  copy.size = f.openedInfo().size;
  copy.time = f.openedInfo().time;
  FileInfo info;
  // A file that fills the buffer is named with its size now in the warning.
  if (copy.bytes.size() >= size_t(kMessageBufferSize) && f.tryGetInfo(&info))
    copy.size = info.size;
  f.close();
  copy.number = run.msg.currentMsgNo;
  copy.name = name;
  copy.timeKnown = copy.valid = true;
  return copy;
}

void commitText(Run& run) {
  MessageStore& m = run.msg;
  MessageTextFile& f = m.messageTextFile;
  if (!f.open) throwIoFault("write", f.path, EBADF);
  f.open = false;
  const std::string name = baseName(f.path);  // bound in the netmail directory
  const bool known = name == currentMessageName(run) && currentCopy(run, false);
  m.fileCopy.valid = false;
  if (f.data.size() >= size_t(kHeaderSize))
    keepBelowHighwaterMark(run.area, run.log, m.currentMsgNo,
                           decodeHeader(reinterpret_cast<const uint8_t*>(f.data.data())));
  replaceMessageFile(run, name, f.data);
  if (known) {
    // The new file's time is the time of its writing, unknown here until it is set.
    // All its bytes are kept, even past the load limit: a copy to BadMail of a
    // message that the run itself has grown takes them.
    m.fileCopy.bytes = f.data;
    m.fileCopy.size = f.data.size();
    m.fileCopy.valid = true;
    m.fileCopy.timeKnown = false;
  }
  f.data.clear();
  f.data.shrink_to_fit();
}

void clearBit(Run& run, bool wanted, uint16_t bit, std::string_view text) {
  MessageStore& m = run.msg;
  if (!wanted || !hasAttr(m.MsgHeader, bit)) return;
  m.MsgHeader.Attribute = uint16_t(m.MsgHeader.Attribute & ~bit);
  // Both bits live in the low byte of the stored word.
  m.MessageBuffer[kOffAttribute] = uint8_t(m.MessageBuffer[kOffAttribute] & ~bit);
  run.os.console.write(text);
}

}  // namespace

KeptMessageFile::KeptMessageFile(Run& run) : run_(run) {
  run_.msg.fileCopy = MessageFileCopy{};
  run_.msg.fileCopy.kept = true;
  run_.msg.fileState = MessageFileState{};
}

KeptMessageFile::~KeptMessageFile() { run_.msg.fileCopy = MessageFileCopy{}; }

void warnMessageLeftAlone(Console& console, const SystemConfig& config, Log& log,
                          const std::string& what) {
  uint8_t colour = console.colour();
  console.endLine();
  selectColour(console, config, ColourRole::Warning);
  console.writeLine("WARNING: " + what);
  console.setColour(colour);
  logLine(log, '!', what);
}

void warnMessageLeftAlone(Run& run, const std::string& what) {
  warnMessageLeftAlone(run.os.console, run.config, run.log, what);
}

std::string notAMessageText(const std::string& name, NotAMessage kind) {
  const char* what = kind == NotAMessage::Symlink   ? " is a symbolic link"
                     : kind == NotAMessage::Special ? " is a FIFO, a device or a socket"
                                                    : " is a hard link";
  return name + what + ", not a message; left alone";
}

void reportMessageChanged(Run& run, const MessageChanged& changed) {
  if (!run.log.pending.empty()) logEndLine(run.log);
  warnMessageLeftAlone(run, changed.what);
}

void keepOwnWriteOld(Run& run) {
  MessageStore& m = run.msg;
  const MessageFileState* s = knownState(run);
  if (!s || !s->ownTime || !afterStamp(run.area, s->info.time)) return;
  const std::string name = currentMessageName(run);
  const bool known = currentCopy(run, false) != nullptr;
  m.fileCopy.valid = false;
  FileHandle f;
  f.open(netmailPath(run.area, name), Access::Read);
  checkUnchanged(run, name, f.openedInfo());
  if (f.trySetTime(run.area.runStamp)) {
    rememberState(run, versionAfterOwnChange(f, f.openedInfo(), 0), false);
    if (known) {
      m.fileCopy.time = m.fileState.info.time;
      m.fileCopy.timeKnown = m.fileCopy.valid = true;
    }
  }
  f.close();
}

std::string currentMessageName(const Run& run) {
  return messageName(run.area, run.msg.currentMsgNo);
}

bool openHeader(Run& run) {
  MessageStore& m = run.msg;
  std::string name;
  if (const MessageFileCopy* copy = currentCopy(run, true)) {
    name = copy->name;
    m.savedFileTime = copy->time;
    if (copy->bytes.size() >= size_t(kHeaderSize)) {
      m.MsgHeader = decodeHeader(reinterpret_cast<const uint8_t*>(copy->bytes.data()));
      return true;
    }
    warnTooShort(run, name, copy->bytes.size());
    return false;
  }
  FileHandle f;
  if (!openMessageFile(run, f, name)) return false;
  m.savedFileTime = f.openedInfo().time;
  if (m.fileCopy.kept) {
    // The whole file while it is open anyway: the next steps read it again.
    const MessageFileCopy& copy = readCopy(run, f, name);
    if (copy.bytes.size() < size_t(kHeaderSize)) {
      warnTooShort(run, name, copy.bytes.size());
      return false;
    }
    m.MsgHeader = decodeHeader(reinterpret_cast<const uint8_t*>(copy.bytes.data()));
    return true;
  }
  uint8_t rec[kHeaderSize];
  size_t got = f.readAt(0, rec, kHeaderSize);
  f.close();
  if (got < size_t(kHeaderSize)) {
    warnTooShort(run, name, got);
    return false;
  }
  m.MsgHeader = decodeHeader(rec);
  return true;
}

void writeHeaderAt(FileHandle& file, const MsgHeader& header) {
  uint8_t rec[kHeaderSize];
  encodeHeader(header, rec);
  file.writeAt(0, rec, kHeaderSize);
}

void writeHeaderRecord(Run& run) {
  keepBelowHighwaterMark(run.area, run.log, run.msg.currentMsgNo, run.msg.MsgHeader);
  MessageFileCopy& copy = run.msg.fileCopy;
  const std::string name = currentMessageName(run);
  const bool known = currentCopy(run, false) != nullptr;
  copy.valid = false;
  FileHandle f;
  f.open(netmailPath(run.area, name), Access::Write);
  checkUnchanged(run, name, f.openedInfo());
  writeHeaderAt(f, run.msg.MsgHeader);
  const FileInfo info = versionAfterOwnChange(f, f.openedInfo(), kHeaderSize);
  rememberState(run, info, true);
  if (known && copy.bytes.size() >= size_t(kHeaderSize)) {
    uint8_t rec[kHeaderSize];
    encodeHeader(run.msg.MsgHeader, rec);
    copy.bytes.replace(0, kHeaderSize, reinterpret_cast<const char*>(rec), kHeaderSize);
    copy.size = info.size;
    copy.time = info.time;
    copy.timeKnown = copy.valid = true;
  }
  f.close();
}

void restoreFileTime(Run& run) {
  MessageStore& m = run.msg;
  MessageFileCopy& copy = m.fileCopy;
  const FileTime time =
      afterStamp(run.area, m.savedFileTime) ? run.area.runStamp : m.savedFileTime;
  // Nothing has written to the file since it was read or given this time.
  if (currentCopy(run, true) && (copy.time == time || copy.time == m.savedFileTime))
    return;
  const std::string name = currentMessageName(run);
  const bool known = currentCopy(run, false) != nullptr;
  copy.valid = false;
  FileHandle f;
  f.open(netmailPath(run.area, name), Access::Read);
  checkUnchanged(run, name, f.openedInfo());
  // A refused time change is not a fault.
  if (f.trySetTime(time)) {
    rememberState(run, versionAfterOwnChange(f, f.openedInfo(), 0), false);
    if (known) {
      copy.time = m.fileState.info.time;
      copy.timeKnown = copy.valid = true;
    }
  }
  f.close();
}

bool loadMessage(Run& run) {
  MessageStore& m = run.msg;
  // Until this file is loaded whole, the buffer holds no message and nothing is bound
  // to the rewrite stream.
  m.msgLength = 0;
  m.messageTextFile = MessageTextFile{};
  std::string name;
  size_t got = 0;
  uint64_t size = 0;
  if (const MessageFileCopy* copy = currentCopy(run, false)) {
    name = copy->name;
    got = std::min(copy->bytes.size(), m.MessageBuffer.size());
    std::memcpy(m.MessageBuffer.data(), copy->bytes.data(), got);
    size = copy->size;
  } else {
    FileHandle f;
    if (!openMessageFile(run, f, name)) return false;
    if (m.fileCopy.kept) {
      const MessageFileCopy& fresh = readCopy(run, f, name);
      got = fresh.bytes.size();
      std::memcpy(m.MessageBuffer.data(), fresh.bytes.data(), got);
      size = fresh.size;
    } else {
      // Never more than the buffer holds: a file that fills it is too large anyway.
      got = f.readAt(0, m.MessageBuffer.data(), m.MessageBuffer.size());
      FileInfo info;
      size = f.tryGetInfo(&info) ? info.size : got;
      f.close();
    }
  }
  if (got >= m.MessageBuffer.size()) {
    if (size < got) size = got;
    warnMessageLeftAlone(run, name + " has grown to " + std::to_string(size) +
                                  " bytes, too large to load; left alone");
    return false;
  }
  if (got < size_t(kHeaderSize)) {
    warnTooShort(run, name, got);
    return false;
  }
  m.msgLength = uint16_t(got);
  m.messageTextFile = MessageTextFile{netmailPath(run.area, name), {}, false};
  return true;
}

void beginRewrite(Run& run) {
  MessageTextFile& f = run.msg.messageTextFile;
  if (f.path.empty())
    throwIoFault("rewrite", netmailPath(run.area, currentMessageName(run)), EBADF);
  f.data.clear();
  f.open = true;
}

void writeText(Run& run, std::string_view bytes) {
  MessageTextFile& f = run.msg.messageTextFile;
  if (!f.open) throwIoFault("write", f.path, EBADF);
  f.data.append(bytes);
}

void writeTextLine(Run& run, std::string_view line) {
  writeText(run, line);
  writeText(run, "\r\n");
}

void writeHeaderBytes(Run& run) {
  const uint8_t* b = run.msg.MessageBuffer.data();
  writeText(run, std::string_view(reinterpret_cast<const char*>(b), kHeaderSize));
}

void writeMessageText(Run& run) {
  const MessageStore& m = run.msg;
  std::string text;
  text.reserve(m.msgLength);
  const char* p = reinterpret_cast<const char*>(m.MessageBuffer.data()) + kHeaderSize;
  const char* end = reinterpret_cast<const char*>(m.MessageBuffer.data()) + m.msgLength;
  while (p < end) {  // the text without its NUL bytes
    const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
    text.append(p, nul ? nul : end);
    if (!nul) break;
    p = nul + 1;
  }
  // The byte before the terminating NUL decides; a message without a last line end
  // gets one.
  if (m.msgLength < 2 || m.MessageBuffer[size_t(m.msgLength - 2)] != '\n') text += '\n';
  writeText(run, text);
}

void finishMessage(Run& run) {
  writeText(run, std::string_view("\0", 1));
  commitText(run);
}

void closeMessageText(Run& run) { commitText(run); }

namespace {

// Creates an empty file under `n` in the netmail directory; false when the number is
// taken, in any case or as another name the scan found for it.
bool createNetmailFile(NetmailArea& m, PlacementNames& names, uint16_t n,
                       std::string* name) {
  if (m.presentFlags[n] || m.otherNames.contains(n)) return false;
  *name = std::to_string(n) + messageExtension(names);
  if (nameTaken(names, m.netmailHostDir, *name)) return false;
  const bool created = createFileNoReplace(netmailPath(m, *name), {});
  names.folded.insert(upcaseText(*name));
  if (created) (hasLowerCase(*name) ? names.lower : names.upper) = true;
  return created;
}

}  // namespace

CreatedMessage createMessage(Run& run) {
  NetmailArea& m = run.area;
  PlacementNames& names = placementNamesOf(m, m.netmailHostDir);
  const int next = std::max<int>(m.nextNetmailNo, 1);
  std::string name;
  int used = 0;
  // A number above 2000 would stop every later run: past the top, the highest free
  // number below it, so that the message sorts after as much of the area as it can.
  for (int n = next; n <= kMaxMsgNo && used == 0; ++n)
    if (createNetmailFile(m, names, uint16_t(n), &name)) used = n;
  for (int n = std::min(next - 1, kMaxMsgNo); n >= 1 && used == 0; --n)
    if (createNetmailFile(m, names, uint16_t(n), &name)) used = n;
  if (used == 0) return CreatedMessage::NoFreeNumber;
  run.msg.currentMsgNo = uint16_t(used);
  run.msg.fileCopy.valid = false;
  m.plainNames[size_t(used)] = name;
  FileInfo created;
  const std::string path = netmailPath(m, name);
  if (!tryGetEntryInfo(path, &created)) throwIoFault("stat", path, errno);
  rememberState(run, created, true);
  if (used >= next) m.nextNetmailNo = uint16_t(used + 1);
  setFlag(m.newFlags, uint16_t(used), true);
  run.msg.messageTextFile = MessageTextFile{};
  return used >= next ? CreatedMessage::Next : CreatedMessage::BelowTheTop;
}

MovedTo moveMessageTo(Run& run, std::string_view dirText, uint16_t number) {
  NetmailArea& m = run.area;
  std::string from = currentMessageName(run);
  const std::string fromPath = netmailPath(m, from);
  if (!fileExists(fromPath)) throwIoFault("rename", fromPath, ENOENT);
  checkEntryUnchanged(run, from);
  const MessageFileState* s = knownState(run);
  const FileTime own = s ? s->info.time : FileTime{};
  const std::string hostDir = hostDirOf(dirText);
  MovedTo used = placeMessage(m, hostDir, dirText, number, [&](const std::string& to) {
    return renameNoReplace(fromPath, to);
  });
  run.msg.fileState = MessageFileState{};
  keepPlacedFileOld(m, hostDir + "/" + used.name, own);
  setFlag(m.presentFlags, run.msg.currentMsgNo, false);
  forgetNetmailName(run, from);
  m.otherNames.erase(run.msg.currentMsgNo);
  return used;
}

MovedTo moveToBadMail(Run& run) {
  MovedTo used = moveMessageTo(run, run.config.badMailDir.view(), run.area.nextBadMailNo);
  run.area.nextBadMailNo = uint16_t(used.number + 1);
  return used;
}

std::optional<MovedTo> copyToBadMail(Run& run) {
  MessageStore& m = run.msg;
  std::string bytes;
  const MessageFileCopy* copy = currentCopy(run, false);
  if (copy && copy->bytes.size() == copy->size) {
    // The whole file as the run last read or wrote it; one that the run itself has
    // grown past the load limit is copied all the same.
    bytes = copy->bytes;
  } else {
    if (!loadMessage(run)) return std::nullopt;
    bytes.assign(reinterpret_cast<const char*>(m.MessageBuffer.data()), m.msgLength);
  }
  // A copy of a version that another program has changed since would be half a
  // message.
  checkEntryUnchanged(run, currentMessageName(run));
  std::string_view dirText = run.config.badMailDir.view();
  NetmailArea& area = run.area;
  const std::string from = netmailPath(area, currentMessageName(run));
  const std::string hostDir = hostDirOf(dirText);
  MovedTo used = placeMessage(
      area, hostDir, dirText, area.nextBadMailNo,
      [&](const std::string& to) { return createCopyNoReplace(to, bytes, from); });
  area.nextBadMailNo = uint16_t(used.number + 1);
  keepPlacedFileOld(area, hostDir + "/" + used.name, FileTime{});
  return used;
}

void deleteMessage(Run& run) {
  std::string name = currentMessageName(run);
  checkEntryUnchanged(run, name);
  removeFile(netmailPath(run.area, name));
  run.msg.fileState = MessageFileState{};
  forgetNetmailName(run, name);
  setFlag(run.area.presentFlags, run.msg.currentMsgNo, false);
  run.area.otherNames.erase(run.msg.currentMsgNo);
}

void clearTransitBit(Run& run) {
  clearBit(run, run.config.clearInTransit != 0, Attr::InTransit, " del Trans");
}

void clearOrphanBit(Run& run) {
  clearBit(run, run.config.clearOrphan != 0, Attr::Orphan, " del Orph");
}

bool rewriteWithCrLf(Run& run) {
  MessageStore& m = run.msg;
  if (!loadMessage(run)) return false;
  beginRewrite(run);
  writeHeaderBytes(run);
  uint8_t* b = m.MessageBuffer.data();
  if (m.msgLength > kHeaderSize && b[kHeaderSize] == '\n') b[kHeaderSize] = '\r';
  std::string text;
  for (int i = kHeaderSize; i < m.msgLength; ++i) {
    text += char(b[i]);
    if (b[i] != '\r') continue;
    text += '\n';
    if (i + 1 < m.msgLength && b[i + 1] == '\n') ++i;
  }
  writeText(run, text);
  closeMessageText(run);
  return true;
}
