// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail directory scan and the stamp file.
#include "msgstore/scan.h"

#include <cerrno>
#include <string>

#include "context/config.h"
#include "context/stop.h"
#include "msgstore/highwater.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/console.h"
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

void repairReadOnly(Console& console, const std::string& path) {
  try {
    setReadOnly(path, false);
  } catch (const IoFault&) {
    return;  // left as it is, without a word
  }
  console.writeLine("WARNING: Have changed a READ-ONLY message to NORMAL !");
  console.endLine();
}

// nextFreeNumber, from `earlier` while it is current for the directory. Entering the
// directory is the check that it can be used, as for the scan; it is then read by its
// path.
uint16_t nextFreeNumberIn(Console& console, Log& log, ExternalError& error,
                          std::string_view dirText, const DirListing& earlier) {
  const std::string here = currentDir();
  const std::string dir = resolvePath(dirText);
  if (!changeDir(dir)) {
    std::string cause = enterCause(dirText);
    StopWithExternalError(console, log, error, kErrorOtherDir, changeReason(dirText),
                          cause);
  }
  if (!changeDir(here)) throwIoFault("change to", here, errno);
  int16_t highest = 0;
  // Names only: the scan asks for the status of each message file anyway.
  for (const std::string& name : findFileNames(dir, "*.Msg", earlier)) {
    int16_t n = int16_t(nameNumber(name, 5));
    if (n > highest) highest = n;
  }
  return uint16_t(highest + 1);
}

}  // namespace

uint16_t nextFreeNumber(Console& console, Log& log, ExternalError& error,
                        std::string_view dirText) {
  return nextFreeNumberIn(console, log, error, dirText, DirListing{});
}

void countNextFreeNumbers(NetmailArea& area, const SystemConfig& config, Console& console,
                          Log& log, ExternalError& error) {
  if (!config.badMailDir.empty())
    area.nextBadMailNo = nextFreeNumber(console, log, error, config.badMailDir.view());
  if (!config.recMailDir.empty())
    area.nextRecMailNo = nextFreeNumber(console, log, error, config.recMailDir.view());
  if (!config.netmailDir.empty())
    area.nextNetmailNo = nextFreeNumberIn(console, log, error, config.netmailDir.view(),
                                          area.netmailListing);
}

void showNextFreeNumbers(const NetmailArea& area, const SystemConfig& config,
                         Console& console) {
  const struct {
    const char* label;
    const PathText& dir;
    uint16_t next;
  } lines[] = {{"BadMail", config.badMailDir, area.nextBadMailNo},
               {"RecMail", config.recMailDir, area.nextRecMailNo},
               {"Netmail", config.netmailDir, area.nextNetmailNo}};
  for (const auto& l : lines)
    console.writeLine(std::string("Next message in ") + l.label + ": " + l.dir.str() +
                      " is " + std::to_string(l.next));
}

namespace {

// Makes the netmail directory current, or stops with external error 14.
void enterNetmailDir(NetmailArea& area, std::string_view dirText,
                     std::string& savedDriveDir, Console& console, Log& log,
                     ExternalError& error) {
  if (dirText.find(':') != std::string_view::npos) savedDriveDir = currentDir();
  // The area's files are reached by netmailHostDir; the directory stays current for the
  // configured relative paths of the other directories, which name places from here.
  if (!changeDir(resolvePath(dirText))) {
    std::string cause = enterCause(dirText, "netmail directory");
    StopWithExternalError(console, log, error, kErrorNetmailDir, changeReason(dirText),
                          cause);
  }
  area.netmailHostDir = currentDir();
}

// area.timStamp from VELMOR.TIM, none when there is no stamp (said so) or in GoldEd
// mode, where every message is new.
void readTimeStamp(NetmailArea& area, bool goldEdMode, Console& console) {
  area.timStamp = FileTime{};
  std::string stamp = resolveCase(netmailPath(area, kStampName));
  // A symlink is no stamp: the time of what it names would hide mail for good. The
  // run's end puts a real stamp in its place.
  if (!fileExists(stamp) || isSymlink(stamp) || !tryGetFileTime(stamp, &area.timStamp))
    console.writeLine("Can't find VELMOR.TIM");
  area.firstNew = area.lastNew = area.highestPresent = 0;
  if (goldEdMode) area.timStamp = FileTime{};
}

void clearScanTables(NetmailArea& area) {
  area.presentFlags.reset();
  area.newFlags.reset();
  area.otherNames.clear();
  for (std::string& name : area.plainNames) name.clear();
  area.placementNames.clear();
  area.highwaterMark = false;
}

// Marks number n present under the file name `name`: the plain name ("12.MSG") of the
// kind a lookup finds first, or the first other name ("012.MSG") of a number without
// a plain one seen before it.
void notePresent(NetmailArea& area, uint16_t n, const std::string& name) {
  if (!sameNameNoCase(name, std::to_string(n) + ".MSG")) {
    if (!area.presentFlags[n]) area.otherNames[n] = name;
  } else if (plainNameRank(name) > plainNameRank(area.plainNames[n])) {
    area.plainNames[n] = name;
  }
  area.presentFlags[n] = true;
}

// Another program's symlink, FIFO or hard link is no message.
bool isNoMessageFile(const FoundFile& f) {
  return f.isLink || !f.isRegular || f.links > 1;
}

// Message n, a regular file of its own: new when it fits the buffer and is newer than
// the stamp, unless it is a tosser's highwater mark.
void noteNewOrHighwater(NetmailArea& area, uint16_t n, const FoundFile& f) {
  // A tosser's highwater mark stays present, so the next free numbers and the
  // renumbering count it, but it is never mail to work on. Only a file that can
  // hold a header is read, so a FIFO of that name is never opened.
  const bool fitsBuffer = f.size < uint64_t(kMessageLoadLimit);
  if (n == 1 && fitsBuffer && f.size >= uint64_t(kHeaderSize) &&
      fileIsHighwaterMark(netmailPath(area, f.name)))
    area.highwaterMark = true;
  else if (fitsBuffer && newerThanStamp(f.time, area.timStamp))
    area.newFlags[n] = true;
}

// One entry of the netmail directory that the search for *.MSG found.
void scanEntry(NetmailArea& area, const SystemConfig& config, const FoundFile& f,
               Console& console, Log& log, ExternalError& error) {
  if (f.isDir) return;
  uint16_t n = nameNumber(f.name, std::string::npos);
  if (n > kMaxMsgNo)
    StopWithExternalError(console, log, error, kErrorHighMsgNo,
                          "highest msg # in your netmailarea is greater that 2000.",
                          "the message file " + f.name + " in " + area.netmailHostDir +
                              " is numbered above 2000");
  if (n >= 1) notePresent(area, n, f.name);
  if (isNoMessageFile(f)) {
    // Its number stays taken, so nothing is created or renumbered onto it, but it is
    // never opened or changed (a change, a mode repair included, would reach the
    // file's other name).
    warnMessageLeftAlone(console, config, log,
                         notAMessageText(f.name, f.isLink       ? NotAMessage::Symlink
                                                 : !f.isRegular ? NotAMessage::Special
                                                                : NotAMessage::HardLink));
    return;
  }
  if (n >= 1) noteNewOrHighwater(area, n, f);
  if (f.readOnly) repairReadOnly(console, netmailPath(area, f.name));
}

// firstNew, lastNew and highestPresent from the flags.
void findNewRange(NetmailArea& area) {
  for (int n = 1; n <= kMaxMsgNo; ++n) {
    if (area.newFlags[size_t(n)]) {
      if (area.firstNew == 0) area.firstNew = uint16_t(n);
      area.lastNew = uint16_t(n);
    }
    if (area.presentFlags[size_t(n)]) area.highestPresent = uint16_t(n);
  }
}

}  // namespace

void scanNetmailDir(NetmailArea& area, const SystemConfig& config, bool goldEdMode,
                    std::string& savedDriveDir, Console& console, Log& log,
                    ExternalError& error) {
  enterNetmailDir(area, config.netmailDir.view(), savedDriveDir, console, log, error);
  readTimeStamp(area, goldEdMode, console);
  clearScanTables(area);
  // Before the directory is read: whatever is written after this moment, while the run
  // works, is newer than the stamp, so the next run takes it. (The start-up's reading
  // serves only when the directory is found unchanged since, which is asked after
  // this.)
  const FileTime clock = fileClockNow();
  area.runStamp = clock.nsec > 0 ? FileTime{clock.sec, clock.nsec - 1}
                                 : FileTime{clock.sec - 1, 999999999};
  for (const FoundFile& f : findFiles(area.netmailHostDir, "*.MSG", area.netmailListing))
    scanEntry(area, config, f, console, log, error);
  area.netmailListing = DirListing{};  // read for the start only
  // A second name for number 1 ("01.MSG") does not make the mark mail.
  if (area.highwaterMark) area.newFlags[1] = false;
  findNewRange(area);
}

void touchTimeStamp(const NetmailArea& area, const SystemConfig& config) {
  std::string dir = area.netmailHostDir.empty() ? resolvePath(config.netmailDir.view())
                                                : area.netmailHostDir;
  std::string path =
      resolveCase(dir.empty() ? std::string(kStampName) : dir + "/" + kStampName);
  // The time the scan took, or now when there was no scan (PROTECT).
  touchEmptyFile(path, area.runStamp == FileTime{} ? nullptr : &area.runStamp);
}
