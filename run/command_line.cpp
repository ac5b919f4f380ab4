// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: help, SET, UNSET, PROTECT, UNPROT and the switches.
#include "run/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include "context/log.h"
#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "msgstore/scan.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "run/run.h"
#include "textutil/text.h"

namespace {

constexpr uint8_t kCyan = 3, kYellow = 14;

const char* const kHelpLines[] = {
    "",
    "",
    "Help on commandline switches:",
    "",
    "-m<msgdir>           take another mail directory",
    "-n<msgdir>           take another nodelist directory",
    "-l                   work also on local message",
    "-r                   toggle pointremapping",
    "",
    "SET <#>              unprotect message",
    "UNSET <#>            protect message",
    "PROTECT              protect ALL message",
    "UNPROT               unprotect ALL message",
    "RENUM                renumber messages",
    "REMIND               invoke reminder",
    "",
    "COMPILE              force compilation of IDX-file",
    "CHKIDX               check IDX-file",
    "",
    "LOOKREQ              show contents of outstanding request",
    "LOOKHIS              show request history",
    "",
};

using Access = FileHandle::Access;

[[noreturn]] void stopRun() { throw RunStop{kExitNormal}; }

// The run lock for a maintenance command: the netmail directory's lock and the log's,
// held while the command changes the area. A log made only to take it goes again, so
// the command leaves no log behind.
struct CommandLock {
  FileHandle area;
  FileHandle log;
  std::string made;  // the log's path when this lock created it
  explicit CommandLock(Run& run) {
    Console& con = run.os.console;
    area = lockNetmailArea(con, run.log, run.config);
    std::string path = logFilePath(run.config, run.state.systemDir);
    bool existed = entryExists(path);
    log = lockLog(con, run.log, run.config, run.state.systemDir);
    if (!existed) made = path;
  }
  ~CommandLock() {
    if (made.empty()) return;
    try {
      removeFile(made);  // still ours: nothing writes to a locked log but its holder
    } catch (const IoFault&) {
    }
  }
};

// A path in the netmail directory, found ignoring case.
std::string netmailFile(const Run& run, std::string_view name) {
  return resolvePath(joinPath(run.config.netmailDir.view(), name));
}

// A directory switch longer than a configured directory may be is cut to its 40
// characters. When the cut path still names the directory given, the run goes on with
// a warning; otherwise it would work on another directory, so the run stops with the
// error of a directory that can't be entered.
void cutDirectorySwitch(Run& run, const std::string& word, PathText* dir,
                        const char* what, uint8_t error) {
  std::string given = word.substr(2);
  *dir = given;
  if (given.size() <= dir->view().size()) return;
  std::string cut = dir->str();
  Console& con = run.os.console;
  con.writeLine("WARNING: " + word.substr(0, 2) + " directory cut to " +
                std::to_string(cut.size()) + " characters: " + given + " -> " + cut);
  if (sameDirectory(resolvePath(given), resolvePath(cut))) return;
  run.state.PendingError.code = error;
  run.state.PendingError.reason = "Can't change to " + cut;
  run.state.PendingError.cause =
      std::string("the ") + what + " " + given + " is " + std::to_string(given.size()) +
      " characters long; cut to " + std::to_string(cut.size()) +
      " it would name another directory, " + cut;
}

void setDirectorySwitches(Run& run) {
  const std::string* netmail = nullptr;
  const std::string* nodelist = nullptr;
  for (const std::string& w : run.os.args) {
    if (w.size() < 2) continue;
    std::string head = upcaseText(w.substr(0, 2));
    if (head == "-M") netmail = &w;
    if (head == "-N") nodelist = &w;
  }
  run.state.PendingError = {};
  // The last of each counts; the nodelist's error is checked after the netmail's.
  if (nodelist)
    cutDirectorySwitch(run, *nodelist, &run.config.nodelistDir, "nodelist directory",
                       kErrorIndexMissing);
  if (netmail)
    cutDirectorySwitch(run, *netmail, &run.config.netmailDir, "netmail directory",
                       kErrorNetmailDir);
}

// The message number of SET and UNSET; a missing or non-numeric word ends the run.
uint16_t readMessageNumber(Run& run, std::string_view command) {
  uint16_t n = 0;
  if (run.os.args.size() >= 2 && readNumber(run.os.args[1], &n)) return n;
  Console& con = run.os.console;
  con.endLine();
  con.setColour(kCyan);
  con.writeLine("Syntax error " + std::string(command) + " : # is not a numeric value");
  con.setColour(kYellow);
  stopRun();
}

[[noreturn]] void stopForMissingMessage(Run& run, const std::string& word) {
  run.os.console.writeLine("No " + word + ".MSG");
  stopRun();
}

// A hard link is no message, as for the run: SET and UNSET would change the file of
// its other name too.
void refuseHardLink(Run& run, FileHandle& f, const std::string& word) {
  if (f.openedInfo().links <= 1) return;
  f.close();
  run.os.console.writeLine("WARNING: " +
                           notAMessageText(word + ".MSG", NotAMessage::HardLink));
  stopRun();
}

// SET n: clears the tracking flags in the header; the file's new time makes the next
// run scan it again.
void unprotectMessage(Run& run) {
  uint16_t n = readMessageNumber(run, "SET");
  const std::string& word = run.os.args[1];
  CommandLock lock(run);
  run.os.console.endLine();
  FileHandle f;
  if (!f.tryOpen(netmailFile(run, word + ".MSG"), Access::ReadWrite))
    stopForMissingMessage(run, word);
  refuseHardLink(run, f, word);
  uint8_t header[kHeaderSize];
  if (f.readAt(0, header, kHeaderSize) < size_t(kHeaderSize))
    throw IoFault("read", f.path(), "shorter than a message header");
  MsgHeader h = decodeHeader(header);
  // A subject that fills its field holds no marks: its bytes stay as they are, and
  // only the new time makes the next run take the message.
  if (clearTrackFlags(h))
    writeHeaderAt(f, h);
  else
    f.setTimeNow();
  f.close();
  run.os.console.writeLine("unprotect message # " + std::to_string(n));
  stopRun();
}

// UNSET n: gives the message the time of VELMOR.TIM, so the next run passes it over.
void protectMessage(Run& run) {
  uint16_t n = readMessageNumber(run, "UNSET");
  const std::string& word = run.os.args[1];
  CommandLock lock(run);
  Console& con = run.os.console;
  con.endLine();
  FileHandle f;
  if (!f.tryOpen(netmailFile(run, word + ".MSG"), Access::Read))
    stopForMissingMessage(run, word);
  refuseHardLink(run, f, word);
  FileTime stamp;
  // A stamp that is a symlink is no stamp, as the scan sees it: its target's time
  // could hide the message for good.
  std::string stampPath = netmailFile(run, "VELMOR.TIM");
  if (isSymlink(stampPath) || !tryGetFileTime(stampPath, &stamp)) {
    // Without the stamp every message is scanned anyway; there is no time to give.
    f.close();
    con.writeLine("Can't find VELMOR.TIM: message # " + std::to_string(n) +
                  " left as it is");
    stopRun();
  }
  f.setTime(stamp);
  f.close();
  con.writeLine("protect Message # " + std::to_string(n));
  stopRun();
}

// PROTECT: a new, empty VELMOR.TIM stamped now protects every message there is.
void protectAll(Run& run) {
  CommandLock lock(run);
  touchTimeStamp(run.area, run.config);
  run.os.console.endLine();
  run.os.console.writeLine("All OLD mail is protected !");
  stopRun();
}

// UNPROT: without VELMOR.TIM and in GoldED mode this run's scan takes every message
// and clears its tracking flags. The stamp goes once the run holds its log
// (RemoveStampForUnprot).
void unprotectAll(Run& run) {
  run.state.UnprotectAllMode = true;
  run.state.GoldEdMode = true;
  run.os.console.endLine();
  run.os.console.writeLine("Next run will scan ALL mail !");
}

void writeHelp(Run& run) {
  for (const char* line : kHelpLines) run.os.console.writeLine(line);
}

void showHelp(Run& run) {
  writeHelp(run);
  stopRun();
}

// The switches that count wherever they stand (the directory switches aside).
const char* const kSwitchWords[] = {"-Q",     "-G",      "-L",     "-R",
                                    "RENUM",  "REMIND",  "DEBUG",  "COMPILE",
                                    "CHKIDX", "LOOKREQ", "LOOKHIS"};
// The commands, which count only as the first word.
const char* const kCommandWords[] = {"SET", "UNSET", "PROTECT", "UNPROT"};

template <size_t N>
bool isOneOf(std::string_view upper, const char* const (&words)[N]) {
  for (const char* w : words)
    if (upper == w) return true;
  return false;
}

// Old batch files pass words of their own; they stay ignored, and standard error says
// which, so a typing error does not pass unseen.
void warnUnknownWords(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    std::string upper = upcaseText(word);
    if (isOneOf(upper, kSwitchWords)) continue;
    if (upper.starts_with("-M") || upper.starts_with("-N")) continue;
    if (i == 0 && (word == "?" || isOneOf(upper, kCommandWords))) continue;
    // The number of SET and UNSET: a wrong one gets the syntax error instead.
    if (i == 1 && (upcaseText(args[0]) == "SET" || upcaseText(args[0]) == "UNSET"))
      continue;
    if (word == "?" || isOneOf(upper, kCommandWords))
      std::fprintf(stderr, "velmor: ignoring \"%s\": it counts only as the first word\n",
                   word.c_str());
    else
      std::fprintf(stderr, "velmor: ignoring unknown word \"%s\"\n", word.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

void StopForPendingError(Run& run) {
  const auto& e = run.state.PendingError;
  if (e.code != 0)
    StopWithExternalError(run.os.console, run.log, run.state.error, e.code, e.reason,
                          e.cause);
}

void RemoveStampForUnprot(Run& run) {
  if (!run.state.UnprotectAllMode) return;
  std::string path = netmailFile(run, "VELMOR.TIM");
  if (entryExists(path)) removeFile(path);
}

bool ShowHelpOrVersion(Run& run) {
  for (const std::string& word : run.os.args) {
    std::string lower = word;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (lower == "--version") {
      run.os.console.writeLine(std::string("velmor ") + kVersion);
      return true;
    }
    if (lower == "--help" || lower == "-h") {
      run.os.console.writeLine("Usage: velmor [command] [switch ...]");
      writeHelp(run);
      return true;
    }
  }
  return false;
}

void ParseCommandLine(Run& run) {
  const std::vector<std::string>& args = run.os.args;
  warnUnknownWords(args);
  if (!args.empty() && args[0] == "?") showHelp(run);
  setDirectorySwitches(run);
  std::string command = args.empty() ? std::string() : upcaseText(args[0]);
  if (command == "SET" || command == "UNSET" || command == "PROTECT")
    StopForPendingError(run);  // these commands end before the exit handling
  if (command == "SET") unprotectMessage(run);
  if (command == "UNSET") protectMessage(run);
  if (command == "PROTECT") protectAll(run);
  if (command == "UNPROT") unprotectAll(run);

  RunState& s = run.state;
  SystemConfig& c = run.config;
  if (argPresent(args, "-Q")) s.Verbose = false;
  if (argPresent(args, "CHKIDX")) s.Verbose = false;
  if (argPresent(args, "-G")) {
    c.germanTexts = 1;
    c.languageMarker = 0;
    c.secondLanguageMarker = 0;
  }
  // -L: local messages are tracked in every run; the word is accepted for old scripts.
  if (argPresent(args, "-R")) c.pointRemapping = c.pointRemapping ? 0 : 1;
  if (argPresent(args, "RENUM")) s.RenumRequested = true;
  if (argPresent(args, "DEBUG")) s.Debug = true;
  if (argPresent(args, "REMIND")) s.RemindRequested = true;
  // COMPILE is read by the index check; LOOKREQ and LOOKHIS do nothing.
}
