// Message files: the header and text paths of the current message, and the
// operations that create, move, copy and delete messages.
#include "msgstore/message_file.h"

#include <cerrno>
#include <cstring>

#include "context/run.h"
#include "msgstore/header.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

using Access = FileHandle::Access;

// Opens a message file for reading, never through a symlink. False, after the
// warning, when the name holds a symlink or no regular file; other refusals throw.
bool openMessageFile(Run& run, FileHandle& f, const std::string& name) {
  if (f.tryOpen(name, Access::Read)) return true;
  int err = errno;
  if (err != ELOOP && err != ENODEV) throwIoFault("open", name, err);
  warnMessageLeftAlone(run, notAMessageText(name, err == ELOOP));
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

// ".MSG" when the directory holds message names in upper case and none in lower
// case, ".msg" otherwise (an empty directory included).
std::string messageExtension(const std::string& hostDir) {
  bool upper = false, lower = false;
  // Names only: asking for the status of every file made each new message cost a
  // call per message of the area.
  for (const std::string& name : findFileNames(hostDir, "*.MSG"))
    (hasLowerCase(name) ? lower : upper) = true;
  return upper && !lower ? ".MSG" : ".msg";
}

// The host directory of a configured directory text. An empty text names the root
// directory of the current drive, as "\" + name did: the root of the netmail
// directory's drive when its path names one, else "/".
std::string hostDirOf(const Run& run, std::string_view dirText) {
  if (!dirText.empty()) return resolvePath(dirText);
  std::string_view netmail = run.config.netmailDir.view();
  if (netmail.size() >= 2 && netmail[1] == ':')
    return resolvePath(std::string(netmail.substr(0, 2)) + "\\");
  return "/";
}

std::string pathTextOf(std::string_view dirText, const std::string& name) {
  if (dirText.empty()) return "\\" + name;
  return joinPath(dirText, name);
}

// True when `name`, in any case, already names an entry of `hostDir`.
bool nameTaken(const std::string& hostDir, const std::string& name) {
  return entryExists(resolveCase(hostDir + "/" + name));
}

// Puts a message into `hostDir` under `number` or the first free number after it;
// `place` gets the target host path and answers false when the name was taken
// meanwhile. `dirText` is the directory as the log names it.
template <typename Place>
MovedTo placeMessage(const std::string& hostDir, std::string_view dirText,
                     uint16_t number, Place place) {
  if (!dirExists(hostDir)) throwIoFault("open directory", hostDir, ENOENT);
  std::string ext = messageExtension(hostDir);
  uint16_t n = number;
  for (int tries = 0; tries <= 0xFFFF; ++tries, n = uint16_t(n + 1)) {
    std::string name = std::to_string(n) + ext;
    if (nameTaken(hostDir, name)) continue;
    if (place(hostDir + "/" + name)) return {n, name, pathTextOf(dirText, name)};
  }
  throwIoFault("find a free message number in", hostDir, EEXIST);
}

void commitText(Run& run) {
  MessageTextFile& f = run.msg.messageTextFile;
  if (!f.open) throwIoFault("write", f.path, EBADF);
  f.open = false;
  writeFileAtomic(f.path, f.data);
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

void warnMessageLeftAlone(Run& run, const std::string& what) {
  Console& con = run.os.console;
  uint8_t colour = con.colour();
  con.endLine();
  selectColour(run, ColourRole::Warning);
  con.writeLine("WARNING: " + what);
  con.setColour(colour);
  logLine(run, '!', what);
}

std::string notAMessageText(const std::string& name, bool isLink) {
  return name + (isLink ? " is a symbolic link" : " is a FIFO, a device or a socket") +
         ", not a message; left alone";
}

std::string currentMessageName(const Run& run) {
  const MessageStore& m = run.msg;
  std::string plain = resolveCase(std::to_string(m.currentMsgNo) + ".MSG");
  auto other = m.otherNames.find(m.currentMsgNo);
  if (other == m.otherNames.end() || fileExists(plain)) return plain;
  return other->second;
}

bool openHeader(Run& run) {
  MessageStore& m = run.msg;
  std::string name = currentMessageName(run);
  FileHandle f;
  if (!openMessageFile(run, f, name)) return false;
  m.savedFileTime = f.info().time;
  uint8_t rec[kHeaderSize];
  size_t got = f.readAt(0, rec, kHeaderSize);
  f.close();
  if (got < size_t(kHeaderSize)) {
    warnMessageLeftAlone(run, name + " has " + std::to_string(got) +
                                  " bytes, too short for a message header; left alone");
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
  FileHandle f;
  f.open(currentMessageName(run), Access::Write);
  writeHeaderAt(f, run.msg.MsgHeader);
  f.close();
}

void restoreFileTime(Run& run) {
  FileHandle f;
  f.open(currentMessageName(run), Access::Read);
  (void)f.trySetTime(run.msg.savedFileTime);  // a refused time change is not a fault
  f.close();
}

bool loadMessage(Run& run) {
  MessageStore& m = run.msg;
  // Until this file is loaded whole, the buffer holds no message and nothing is bound
  // to the rewrite stream.
  m.msgLength = 0;
  m.messageTextFile = MessageTextFile{};
  std::string name = currentMessageName(run);
  FileHandle f;
  if (!openMessageFile(run, f, name)) return false;
  // Never more than the buffer holds: a file that fills it is too large anyway.
  size_t got = f.readAt(0, m.MessageBuffer.data(), m.MessageBuffer.size());
  FileInfo info;
  uint64_t size = f.tryGetInfo(&info) ? info.size : got;
  f.close();
  if (got >= m.MessageBuffer.size()) {
    if (size < got) size = got;
    warnMessageLeftAlone(run, name + " has grown to " + std::to_string(size) +
                                  " bytes, too large to load; left alone");
    return false;
  }
  if (got < size_t(kHeaderSize)) {
    warnMessageLeftAlone(run, name + " has " + std::to_string(got) +
                                  " bytes, too short for a message header; left alone");
    return false;
  }
  m.msgLength = uint16_t(got);
  m.messageTextFile = MessageTextFile{name, {}, false};
  return true;
}

void beginRewrite(Run& run) {
  MessageTextFile& f = run.msg.messageTextFile;
  if (f.path.empty()) throwIoFault("rewrite", currentMessageName(run), EBADF);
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
  for (int i = kHeaderSize; i < m.msgLength; ++i)
    if (m.MessageBuffer[size_t(i)] != 0) text += char(m.MessageBuffer[size_t(i)]);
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

void createMessage(Run& run) {
  MessageStore& m = run.msg;
  MovedTo used = placeMessage(".", "", m.nextNetmailNo, [](const std::string& path) {
    return createFileNoReplace(path, {});
  });
  m.currentMsgNo = used.number;
  m.nextNetmailNo = uint16_t(used.number + 1);
  setFlag(m.newFlags, used.number, true);
  m.messageTextFile = MessageTextFile{};
}

MovedTo moveMessageTo(Run& run, std::string_view dirText, uint16_t number) {
  MessageStore& m = run.msg;
  std::string from = currentMessageName(run);
  if (!fileExists(from)) throwIoFault("rename", from, ENOENT);
  MovedTo used =
      placeMessage(hostDirOf(run, dirText), dirText, number,
                   [&](const std::string& to) { return renameNoReplace(from, to); });
  setFlag(m.presentFlags, m.currentMsgNo, false);
  m.otherNames.erase(m.currentMsgNo);
  return used;
}

MovedTo moveToBadMail(Run& run) {
  MovedTo used = moveMessageTo(run, run.config.badMailDir.view(), run.msg.nextBadMailNo);
  run.msg.nextBadMailNo = uint16_t(used.number + 1);
  return used;
}

std::optional<MovedTo> copyToBadMail(Run& run) {
  MessageStore& m = run.msg;
  if (!loadMessage(run)) return std::nullopt;
  std::string_view bytes(reinterpret_cast<const char*>(m.MessageBuffer.data()),
                         m.msgLength);
  std::string_view dirText = run.config.badMailDir.view();
  MovedTo used =
      placeMessage(hostDirOf(run, dirText), dirText, m.nextBadMailNo,
                   [&](const std::string& to) { return createFileNoReplace(to, bytes); });
  m.nextBadMailNo = uint16_t(used.number + 1);
  return used;
}

void deleteMessage(Run& run) {
  removeFile(currentMessageName(run));
  setFlag(run.msg.presentFlags, run.msg.currentMsgNo, false);
  run.msg.otherNames.erase(run.msg.currentMsgNo);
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
