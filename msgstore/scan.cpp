// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail directory scan and the stamp file.
#include "msgstore/scan.h"

#include <cerrno>
#include <string>

#include "context/run.h"
#include "msgstore/highwater.h"
#include "msgstore/message_file.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

constexpr const char* kStampName = "VELMOR.TIM";

// The number a message file name stands for: the part before its first ".", read as a
// number; 0 when it is not one.
uint16_t nameNumber(std::string_view name, size_t maxDigits) {
  std::string_view stem = name.substr(0, name.find('.'));
  if (stem.size() > maxDigits) stem = stem.substr(0, maxDigits);
  uint16_t n = 0;
  return readNumber(stem, &n) ? n : 0;
}

// Later than the stamp; everything is, when there is no stamp.
bool newerThanStamp(const FileTime& t, const FileTime& stamp) {
  return stamp == FileTime{} || t > stamp;
}

std::string changeReason(std::string_view dirText) {
  return "Can't change to " + std::string(dirText);
}

// Why a directory could not be entered, in host terms; errno holds the reason.
std::string enterCause(std::string_view dirText, std::string_view what = "directory") {
  int err = errno;
  if (dirText.empty()) return "no " + std::string(what) + " is configured";
  return "can't enter the " + std::string(what) + " " + hostCause(dirText, err);
}

// Which of two names of one number's plain name a lookup ignoring case finds first:
// the name as written ("12.MSG"), then its lower case, then any other.
int plainNameRank(std::string_view name) {
  if (name.empty()) return 0;
  bool upper = false, lower = false;
  for (char c : name) {
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
  }
  return !lower ? 3 : !upper ? 2 : 1;
}

void repairReadOnly(Run& run, const std::string& name) {
  try {
    setReadOnly(name, false);
  } catch (const IoFault&) {
    return;  // left as it is, without a word
  }
  run.os.console.writeLine("WARNING: Have changed a READ-ONLY message to NORMAL !");
  run.os.console.endLine();
}

}  // namespace

namespace {

// nextFreeNumber, from `earlier` while it is current for the directory.
uint16_t nextFreeNumberIn(Run& run, std::string_view dirText, const DirListing& earlier) {
  std::string here = currentDir();
  if (!changeDir(resolvePath(dirText))) {
    std::string cause = enterCause(dirText);
    StopWithExternalError(run.os.console, run.log, run.state.error, kErrorOtherDir,
                          changeReason(dirText), cause);
  }
  int16_t highest = 0;
  try {
    // Names only: the scan asks for the status of each message file anyway.
    for (const std::string& name : findFileNames(".", "*.Msg", earlier)) {
      int16_t n = int16_t(nameNumber(name, 5));
      if (n > highest) highest = n;
    }
  } catch (...) {
    changeDir(here);
    throw;
  }
  if (!changeDir(here)) throwIoFault("change to", here, errno);
  return uint16_t(highest + 1);
}

}  // namespace

uint16_t nextFreeNumber(Run& run, std::string_view dirText) {
  return nextFreeNumberIn(run, dirText, DirListing{});
}

void countNextFreeNumbers(Run& run) {
  const SystemConfig& c = run.config;
  MessageStore& m = run.msg;
  if (!c.badMailDir.empty()) m.nextBadMailNo = nextFreeNumber(run, c.badMailDir.view());
  if (!c.recMailDir.empty()) m.nextRecMailNo = nextFreeNumber(run, c.recMailDir.view());
  if (!c.netmailDir.empty())
    m.nextNetmailNo = nextFreeNumberIn(run, c.netmailDir.view(), m.netmailListing);
}

void showNextFreeNumbers(Run& run) {
  const SystemConfig& c = run.config;
  const MessageStore& m = run.msg;
  Console& con = run.os.console;
  const struct {
    const char* label;
    const PathText& dir;
    uint16_t next;
  } lines[] = {{"BadMail", c.badMailDir, m.nextBadMailNo},
               {"RecMail", c.recMailDir, m.nextRecMailNo},
               {"Netmail", c.netmailDir, m.nextNetmailNo}};
  for (const auto& l : lines)
    con.writeLine(std::string("Next message in ") + l.label + ": " + l.dir.str() +
                  " is " + std::to_string(l.next));
}

void scanNetmailDir(Run& run) {
  MessageStore& m = run.msg;
  std::string_view dirText = run.config.netmailDir.view();
  if (dirText.find(':') != std::string_view::npos) run.state.SavedDriveDir = currentDir();
  if (!changeDir(resolvePath(dirText))) {
    std::string cause = enterCause(dirText, "netmail directory");
    StopWithExternalError(run.os.console, run.log, run.state.error, kErrorNetmailDir,
                          changeReason(dirText), cause);
  }
  m.netmailHostDir = currentDir();

  m.timStamp = FileTime{};
  std::string stamp = resolveCase(kStampName);
  // A symlink is no stamp: the time of what it names would hide mail for good. The
  // run's end puts a real stamp in its place.
  if (!fileExists(stamp) || isSymlink(stamp) || !tryGetFileTime(stamp, &m.timStamp))
    run.os.console.writeLine("Can't find VELMOR.TIM");
  m.firstNew = m.lastNew = m.highestPresent = 0;
  if (run.state.GoldEdMode) m.timStamp = FileTime{};

  m.presentFlags.reset();
  m.newFlags.reset();
  m.otherNames.clear();
  for (std::string& name : m.plainNames) name.clear();
  m.placementNames.clear();
  m.highwaterMark = false;
  // Before the directory is read: whatever is written after this moment, while the run
  // works, is newer than the stamp, so the next run takes it. (The start-up's reading
  // serves only when the directory is found unchanged since, which is asked after
  // this.)
  const FileTime clock = fileClockNow();
  m.runStamp = clock.nsec > 0 ? FileTime{clock.sec, clock.nsec - 1}
                              : FileTime{clock.sec - 1, 999999999};
  for (const FoundFile& f : findFiles(".", "*.MSG", m.netmailListing)) {
    if (f.isDir) continue;
    uint16_t n = nameNumber(f.name, std::string::npos);
    if (n > kMaxMsgNo)
      StopWithExternalError(run.os.console, run.log, run.state.error, kErrorHighMsgNo,
                            "highest msg # in your netmailarea is greater that 2000.",
                            "the message file " + f.name + " in " + m.netmailHostDir +
                                " is numbered above 2000");
    if (n >= 1) {
      if (!sameNameNoCase(f.name, std::to_string(n) + ".MSG")) {
        if (!m.presentFlags[n]) m.otherNames[n] = f.name;
      } else if (plainNameRank(f.name) > plainNameRank(m.plainNames[n])) {
        m.plainNames[n] = f.name;
      }
      m.presentFlags[n] = true;
    }
    if (f.isLink || !f.isRegular || f.links > 1) {
      // Another program's symlink, FIFO or hard link is no message: its number stays
      // taken, so nothing is created or renumbered onto it, but it is never opened or
      // changed (a change, a mode repair included, would reach the file's other name).
      warnMessageLeftAlone(
          run, notAMessageText(f.name, f.isLink       ? NotAMessage::Symlink
                                       : !f.isRegular ? NotAMessage::Special
                                                      : NotAMessage::HardLink));
      continue;
    }
    if (n >= 1) {
      // A tosser's highwater mark stays present, so the next free numbers and the
      // renumbering count it, but it is never mail to work on. Only a file that can
      // hold a header is read, so a FIFO of that name is never opened.
      const bool fitsBuffer = f.size < uint64_t(kMessageLoadLimit);
      if (n == 1 && fitsBuffer && f.size >= uint64_t(kHeaderSize) &&
          fileIsHighwaterMark(f.name))
        m.highwaterMark = true;
      else if (fitsBuffer && newerThanStamp(f.time, m.timStamp))
        m.newFlags[n] = true;
    }
    if (f.readOnly) repairReadOnly(run, f.name);
  }
  m.netmailListing = DirListing{};  // read for the start only
  // A second name for number 1 ("01.MSG") does not make the mark mail.
  if (m.highwaterMark) m.newFlags[1] = false;
  for (int n = 1; n <= kMaxMsgNo; ++n) {
    if (m.newFlags[size_t(n)]) {
      if (m.firstNew == 0) m.firstNew = uint16_t(n);
      m.lastNew = uint16_t(n);
    }
    if (m.presentFlags[size_t(n)]) m.highestPresent = uint16_t(n);
  }
}

void touchTimeStamp(Run& run) {
  const MessageStore& m = run.msg;
  std::string dir = m.netmailHostDir.empty() ? resolvePath(run.config.netmailDir.view())
                                             : m.netmailHostDir;
  std::string path =
      resolveCase(dir.empty() ? std::string(kStampName) : dir + "/" + kStampName);
  // The time the scan took, or now when there was no scan (PROTECT).
  touchEmptyFile(path, m.runStamp == FileTime{} ? nullptr : &m.runStamp);
}
