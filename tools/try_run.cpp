// SPDX-License-Identifier: GPL-2.0-or-later
// The trial run of velmorcfg try.
#include "tools/try_run.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "context/config.h"
#include "context/msg_header.h"
#include "msgstore/header.h"
#include "msgstore/message.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tools/msg_list.h"
#include "tools/places.h"

extern char** environ;

namespace {

// A failure that ends the trial before velmor runs.
struct TrySetupError {
  std::string text;
};

// One message of the area before the run.
struct Before {
  std::string name;
  std::string bytes;
};

// What the run did while it worked on one message: its log lines and the files that
// appeared meanwhile.
struct Worked {
  std::vector<std::string> log;
  std::vector<std::string> rec, bad, net;
};

// Message files of a directory by name; empty for an empty path.
std::set<std::string> messageNames(const std::string& dir) {
  std::set<std::string> out;
  if (dir.empty()) return out;
  for (const FoundFile& f : findFiles(dir, "*.MSG"))
    if (!f.isDir) out.insert(f.name);
  return out;
}

int messageNumber(const std::string& name) {
  int n = 0;
  for (char c : name.substr(0, name.find('.'))) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Copies a regular file of `size` bytes with its time and its read-only attribute. A
// file beyond the bound of a whole read gets a stand-in of its size instead: velmor
// reads none of such a file (a message past its buffer is never scanned, a nodelist
// past the bound never compiled), so size, time and attribute are all that count,
// and a sparse file carries them without the bytes.
void copyFile(const std::string& from, const std::string& to, uint64_t size) {
  const bool standIn = size > kReadLimit;
  if (!createFileNoReplace(to, standIn ? std::string() : readFile(from)))
    throwIoFault("create", to, EEXIST);
  if (standIn) {
    std::error_code ec;
    std::filesystem::resize_file(to, size, ec);
    if (ec) throwIoFault("write", to, ec.value());
  }
  setFileTime(to, getFileTime(from));
  if (isReadOnly(from)) setReadOnly(to, true);
}

// Copies the regular files of `from` that match `pattern` into `to`; a symlink or a
// hard link only when `followLinks` (a nodelist may be one; in the area it is no
// message, and velmor leaves it alone).
void copyMatching(const std::string& from, const std::string& to,
                  std::string_view pattern, bool followLinks = false) {
  for (const FoundFile& f : findFiles(from, pattern))
    if (f.isRegular && (followLinks || (!f.isLink && f.links <= 1)) &&
        !fileExists(to + "/" + f.name))
      copyFile(from + "/" + f.name, to + "/" + f.name, f.size);
}

std::string hostDir(std::string_view text, const char* what) {
  std::string host = resolvePath(text);
  if (!dirExists(host))
    throw TrySetupError{std::string(what) + " " + std::string(text) +
                        " is not a directory here (host path " + host + ")"};
  return host;
}

// A directory for the copy whose paths fit VELMOR.SYS's 40 characters.
std::string makeTrialDir() {
  std::string base = envValue("TMPDIR");
  if (base.empty() || base.size() > 16) base = "/tmp";
  std::string pattern = base + "/velmor-try.XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw TrySetupError{"cannot create " + pattern + ": " + std::strerror(errno)};
  return pattern;
}

// The log line without its time: marker, blank, text.
std::string withoutTime(const std::string& line) {
  if (line.size() > 12 && line[1] == ' ' && line[4] == ':' && line[7] == ':')
    return line.substr(0, 2) + line.substr(12);
  return line;
}

std::vector<std::string> logLines(const std::string& bytes) {
  std::vector<std::string> out;
  for (const std::string& l : splitTextLines(bytes))
    if (!l.empty()) out.push_back(withoutTime(l));
  return out;
}

// Lines of the run's start: its header and the nodelist compilation (marker 0x1E).
bool startUpLine(const std::string& line) {
  return line.starts_with("----------") || line.starts_with("\x1E");
}

// Runs velmor in `dir` and follows it through its step channel: velmor names each
// message before it works on it and waits, so the log lines and the files that
// appeared since the last step are the last message's. Returns velmor's exit code;
// `*startLog` and `*endLog` get the lines written before the first message and after
// the last.
class TrialRun {
 public:
  TrialRun(std::string root, std::string recDir, std::string badDir)
      : root_(std::move(root)), rec_(std::move(recDir)), bad_(std::move(badDir)) {
    seenRec_ = messageNames(rec_);
    seenBad_ = messageNames(bad_);
    seenNet_ = messageNames(root_ + "/net");
  }

  int execute(const std::string& velmor) {
    int channel[2], failed[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0 ||
        pipe2(failed, O_CLOEXEC) != 0)
      throw TrySetupError{std::string("cannot make a pipe: ") + std::strerror(errno)};
    std::vector<std::string> env = environment(channel[1]);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = velmor;
    char* argv[] = {exe.data(), nullptr};
    const std::string errPath = root_ + "/stderr";
    const std::string cwd = root_ + "/sys";
    pid_t pid = fork();
    if (pid < 0)
      throw TrySetupError{std::string("cannot start velmor: ") + std::strerror(errno)};
    if (pid == 0) execInChild(argv, envp.data(), errPath, cwd, channel[1], failed[1]);
    ::close(channel[1]);
    ::close(failed[1]);
    const int current = followSteps(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int why = 0;
    const bool execFailed = ::read(failed[0], &why, sizeof why) == sizeof why;
    ::close(failed[0]);
    if (execFailed)
      throw TrySetupError{"cannot run " + velmor + ": " + std::strerror(why)};
    // A run that stopped inside a message: what it logged to its end is that message's.
    if (current != 0) worked_[current] = takeWorked();
    if (steps_ == 0) startLog_ = takeLog();
    endLog_ = takeLog();
    std::string errText;
    tryReadFile(errPath, &errText);
    stderr_ = errText;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::map<int, Worked> worked_;
  std::vector<std::string> startLog_, endLog_;
  std::string stderr_;
  int steps_ = 0;  // steps velmor reported; none from a velmor without the channel

 private:
  // velmor's environment: this one without the variables that name its system, its
  // step channel or a mailer's semaphores, then those for the copy (whose semaphore
  // directories it makes).
  std::vector<std::string> environment(int stepFd) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view v = *e;
      if (v.starts_with("VELMOR=") || v.starts_with("FD=") || v.starts_with("DBRIDGE=") ||
          v.starts_with("VELMOR_STEP_FD="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("VELMOR=" + root_ + "/sys");
    env.push_back("VELMOR_STEP_FD=" + std::to_string(stepFd));
    // The mailer modes stay as they are, but their semaphores go to the copy.
    for (const char* var : {"FD", "DBRIDGE"})
      if (!envValue(var).empty()) {
        makeDir(root_ + "/" + var);
        env.push_back(std::string(var) + "=" + root_ + "/" + var);
      }
    return env;
  }
  // In the child: velmor with the step channel `stepFd` kept open over the exec; when
  // it cannot start, errno goes to `failedFd`.
  [[noreturn]] static void execInChild(char** argv, char** envp,
                                       const std::string& errPath, const std::string& cwd,
                                       int stepFd, int failedFd) {
    // The console is not read: what the run did is in its log and its files.
    int nul = ::open("/dev/null", O_RDWR);
    int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (nul >= 0 && errFd >= 0 && dup2(nul, 0) >= 0 && dup2(nul, 1) >= 0 &&
        dup2(errFd, 2) >= 0 && fcntl(stepFd, F_SETFD, 0) == 0 && chdir(cwd.c_str()) == 0)
      execve(argv[0], argv, envp);
    const int why = errno;
    const ssize_t told = ::write(failedFd, &why, sizeof why);
    _exit(told == sizeof why ? 127 : 126);
  }
  // Reads the steps from the channel until velmor closes it, each answered so that
  // velmor goes on; what appeared before a step is the message named before it.
  // Returns the message of the last step, 0 when that was "end" or none came.
  int followSteps(int fd) {
    int current = 0;
    std::string pending;
    char buf[256];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, size_t(n));
      takeSteps(fd, &pending, &current);
    }
    return current;
  }
  // The whole lines of `pending`, each a step: a message number or "end". An answer
  // that cannot be sent leaves the rest for the next read.
  void takeSteps(int fd, std::string* pending, int* current) {
    for (size_t eol; (eol = pending->find('\n')) != std::string::npos;) {
      const std::string step = pending->substr(0, eol);
      pending->erase(0, eol + 1);
      if (*current != 0)
        worked_[*current] = takeWorked();
      else if (steps_ == 0)
        startLog_ = takeLog();
      *current = step == "end" ? 0 : std::atoi(step.c_str());
      ++steps_;
      if (send(fd, "", 1, MSG_NOSIGNAL) != 1) return;
    }
  }
  static void makeDir(const std::string& d) {
    std::error_code ec;
    std::filesystem::create_directory(d, ec);
  }
  std::vector<std::string> takeLog() {
    std::string log;
    if (!tryReadFile(root_ + "/sys/VELMOR.LOG", &log) || log.size() <= logRead_)
      return {};
    std::string fresh = log.substr(logRead_);
    logRead_ = log.size();
    return logLines(fresh);
  }
  static std::vector<std::string> appeared(const std::string& dir,
                                           std::set<std::string>* seen) {
    std::vector<std::string> out;
    for (const std::string& n : messageNames(dir))
      if (seen->insert(n).second) out.push_back(n);
    return out;
  }
  Worked takeWorked() {
    Worked w;
    // The run's header comes with its first log entry, which may be a later message's.
    for (std::string& l : takeLog())
      (startUpLine(l) ? startLog_ : w.log).push_back(std::move(l));
    w.rec = appeared(rec_, &seenRec_);
    w.bad = appeared(bad_, &seenBad_);
    w.net = appeared(root_ + "/net", &seenNet_);
    return w;
  }

  std::string root_, rec_, bad_;
  size_t logRead_ = 0;
  std::set<std::string> seenRec_, seenBad_, seenNet_;
};

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

// What a run changed in a message without a log line that says so: the marks and
// attribute bits set and cleared, and whether the rest of the header or the text
// changed.
std::string silentChange(const std::string& before, const std::string& now) {
  if (before.size() < size_t(kHeaderSize) || now.size() < size_t(kHeaderSize))
    return "rewritten";
  const MsgHeader a = decodeHeader(reinterpret_cast<const uint8_t*>(before.data()));
  MsgHeader b = decodeHeader(reinterpret_cast<const uint8_t*>(now.data()));
  std::vector<std::string> parts;
  auto bits = [&](uint16_t was, uint16_t is, std::string (*names)(uint16_t),
                  const char* what) {
    if (const uint16_t set = uint16_t(is & ~was))
      parts.push_back(std::string(what) + " " + names(set) + " set");
    if (const uint16_t cleared = uint16_t(was & ~is))
      parts.push_back(std::string(what) + " " + names(cleared) + " cleared");
  };
  bits(trackFlagsOf(a), trackFlagsOf(b), markNames, "marks");
  bits(a.Attribute, b.Attribute, attributeNames, "attributes");
  // The rest of the header: compared with the marks and bits taken back.
  b.Attribute = a.Attribute;
  if (trackFlagsReadable(a) && trackFlagsReadable(b)) b.trackFlags = a.trackFlags;
  uint8_t was[kHeaderSize], is[kHeaderSize];
  encodeHeader(a, was);
  encodeHeader(b, is);
  if (std::memcmp(was, is, sizeof was) != 0) parts.push_back("header changed");
  if (before.substr(size_t(kHeaderSize)) != now.substr(size_t(kHeaderSize)))
    parts.push_back("text changed");
  return parts.empty() ? "rewritten" : joined(parts, ", ");
}

// What a transit cleaning line ("*") says happened.
std::string cleaningOutcome(const std::string& l) {
  if (contains(l, "highwater mark"))
    return "the tosser's highwater mark lowered below it";
  if (contains(l, "bad org & dest")) return "both ends unlisted";
  return "transit mail cleaned";
}

// What a warning line ("!") says happened.
std::string warningOutcome(const std::string& l) {
  if (contains(l, "unknown dest.")) return "returned to its sender: unknown destination";
  if (contains(l, "unknown origin")) return "warned: unknown origin";
  if (contains(l, "EchoMail")) return "echomail returned to its sender";
  return l.substr(2);
}

// What a line of mail to the sysop or a robot ("?") says happened.
std::string robotOutcome(const std::string& l, const SystemConfig& c) {
  if (contains(l, "rename to sysop")) return "readdressed to the sysop";
  if (contains(l, "to AreaFix"))
    return "AreaFix mail: the run ends with exit code " +
           std::to_string(c.areaFixExitCode);
  if (contains(l, "to Raid") || contains(l, "to Tick"))
    return "Raid mail: the run ends with exit code " + std::to_string(c.raidExitCode);
  return l.substr(2);
}

// What one log line of a message says happened to it; none for the other markers.
std::optional<std::string> lineOutcome(const std::string& l, const SystemConfig& c) {
  switch (l.empty() ? ' ' : l[0]) {
    case '+':
      return "tracked";
    case '-':
      return "remapped (" + l.substr(2) + ")";
    case '*':
      return cleaningOutcome(l);
    case '!':
      return warningOutcome(l);
    case '?':
      return robotOutcome(l, c);
    default:
      return std::nullopt;
  }
}

// What the files tell of one message: where it went, what the run wrote beside it,
// and what it changed without a word when the log said nothing.
void fileOutcomes(const Before& before, const Worked& w, const std::string& netDir,
                  std::vector<std::string>* out) {
  for (const std::string& r : w.rec) out->push_back("moved to RecMail as " + r);
  std::string now;
  const bool stays = tryReadFile(resolveCase(netDir + "/" + before.name), &now);
  for (const std::string& b : w.bad)
    out->push_back((stays ? "copied to BadMail as " : "moved to BadMail as ") + b);
  for (const std::string& n : w.net) out->push_back("new message " + n);
  if (!stays && w.rec.empty() && w.bad.empty()) out->push_back("deleted");
  if (stays && out->empty())
    out->push_back(now == before.bytes ? "left as it is"
                                       : "changed without a log line: " +
                                             silentChange(before.bytes, now));
}

// What happened to one message, in a few words each, from its log lines and files.
std::vector<std::string> outcomes(const Before& before, const Worked& w,
                                  const std::string& netDir, const SystemConfig& c) {
  std::vector<std::string> out;
  for (const std::string& l : w.log)
    if (std::optional<std::string> o = lineOutcome(l, c)) out.push_back(std::move(*o));
  fileOutcomes(before, w, netDir, &out);
  std::vector<std::string> once;  // each outcome once, in the order of the run
  for (std::string& o : out)
    if (std::find(once.begin(), once.end(), o) == once.end())
      once.push_back(std::move(o));
  return once;
}

// The copy's directories in a log line named as the real ones are configured.
struct PathNames {
  std::vector<std::pair<std::string, std::string>> copyToReal;
  std::string operator()(std::string line) const {
    for (const auto& [copy, real] : copyToReal)
      for (size_t at; (at = line.find(copy)) != std::string::npos;)
        line.replace(at, copy.size(), real);
    std::string text = cp437ToUtf8(line);
    if (text.starts_with("\x1E")) text.replace(0, 1, "\xE2\x96\xB2");  // as DOS showed it
    return text;
  }
};

void writeReport(const std::map<int, Before>& before, const TrialRun& t,
                 const std::string& netDir, const SystemConfig& c, const PathNames& shown,
                 std::string* out) {
  std::vector<int> untouched;
  for (const auto& [n, b] : before) {
    auto it = t.worked_.find(n);
    if (it == t.worked_.end()) {
      untouched.push_back(n);
      continue;
    }
    MsgHeader h{};
    if (b.bytes.size() >= size_t(kHeaderSize))
      h = decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()));
    *out += "\n" + b.name + "  " + shownField(h.fromUserName, kNameSize) + " -> " +
            shownField(h.toUserName, kNameSize) + "  \"" + shownSubject(h) + "\"\n";
    *out += "  " + joined(outcomes(b, it->second, netDir, c), "; ") + "\n";
    for (const std::string& l : it->second.log) *out += "    log: " + shown(l) + "\n";
  }
  // Created by the run without a message of the area behind it (reminders).
  for (const auto& [n, w] : t.worked_)
    if (!before.count(n)) {
      *out += "\n" + std::to_string(n) + ": a message the run wrote\n";
      for (const std::string& l : w.log) *out += "    log: " + shown(l) + "\n";
    }
  if (!untouched.empty()) {
    std::vector<std::string> names;
    names.reserve(untouched.size());
    for (int n : untouched) names.push_back(before.at(n).name);
    *out += "\nNot worked on (not new, too large, or a tosser's highwater mark): " +
            joined(names, ", ") + "\n";
  }
}

// The record velmor reads, a short file read as if zeros followed.
SystemConfig readRecord(const std::string& sysPath) {
  std::string rec;
  if (!tryReadFile(sysPath, &rec))
    throw TrySetupError{"cannot read " + sysPath + ", the VELMOR.SYS that velmor reads"};
  rec.resize(size_t(kConfigSize), '\0');
  return decodeConfig(reinterpret_cast<const uint8_t*>(rec.data()));
}

// The copy's RecMail and BadMail directories; empty where none is configured.
struct TrialCopy {
  std::string recDir, badDir;
};

// Copies the system of `real` (its record at `sysPath`, its netmail area the host
// directory `area`) into `root`, with a record of its own that names the copy.
TrialCopy copySystem(const SystemConfig& real, const std::string& sysPath,
                     const std::string& area, const std::string& root) {
  SystemConfig c = real;
  for (const char* sub : {"sys", "net", "nl", "rec", "bad"})
    std::filesystem::create_directory(root + "/" + sub);
  // The area with its stamp and the reader's pointer, times kept, so the same
  // messages are new.
  copyMatching(area, root + "/net", "*.MSG");
  copyMatching(area, root + "/net", "VELMOR.TIM");
  copyMatching(area, root + "/net", "LASTREAD");
  c.netmailDir.assign(root + "/net");
  TrialCopy copy;
  if (!real.recMailDir.empty()) {
    copyMatching(hostDir(real.recMailDir.view(), "RecMailDir"), root + "/rec", "*.MSG");
    c.recMailDir.assign(copy.recDir = root + "/rec");
  }
  if (!real.badMailDir.empty()) {
    copyMatching(hostDir(real.badMailDir.view(), "BadMailDir"), root + "/bad", "*.MSG");
    c.badMailDir.assign(copy.badDir = root + "/bad");
  }
  // The nodelists and the index, times kept: a compile, if due, writes the copy.
  const std::string lists = hostDir(real.nodelistDir.view(), "NodelistDir");
  for (int i = 0; i < real.nodelistCount; ++i)
    copyMatching(lists, root + "/nl", real.nodelists[i].name.view(), true);
  copyMatching(lists, root + "/nl", "VELMOR.IDX", true);
  c.nodelistDir.assign(root + "/nl");
  // Language file and templates; the log is the copy's own.
  const std::string sysDir =
      real.systemDir.empty() ? dirName(sysPath) : resolvePath(real.systemDir.view());
  if (dirExists(sysDir))
    for (const char* name : {"VELMOR.LNG", "VELMOR.WDT", "VELMOR.ORG"})
      copyMatching(sysDir, root + "/sys", name, true);
  c.systemDir.assign(root + "/sys");
  c.logPath.assign("");
  uint8_t trial[kConfigSize];
  encodeConfig(c, trial);
  writeFileAtomic(root + "/sys/VELMOR.SYS",
                  std::string(reinterpret_cast<const char*>(trial), kConfigSize));
  return copy;
}

// The messages of the copy's area before the run, one for each number.
std::map<int, Before> messagesBefore(const std::string& root) {
  std::map<int, Before> before;
  const std::string netDir = root + "/net/";
  for (const std::string& name : messageNames(root + "/net"))
    if (int n = messageNumber(name); n > 0 && !before.count(n)) {
      // As much as velmor reads: a message it works on fits its buffer.
      const std::string path = netDir + name;
      std::string bytes;
      if (!tryReadFileStart(path, &bytes, kMessageLoadLimit + 1))
        throwIoFault("read", path, errno);
      before[n] = {name, std::move(bytes)};
    }
  return before;
}

// The copy's directories under `root` as the real ones are named. A configured text
// is joined as velmor joins it; the area `typed` on the command line is a host path.
PathNames realNames(const std::string& root, const SystemConfig& real,
                    const std::string& areaShown, bool typed) {
  auto realName = [](std::string_view text, bool hostText = false) {
    const bool slash = hostText ? text.find('\\') == std::string_view::npos
                                : text.find('/') != std::string_view::npos;
    return std::string(text) + (slash ? "/" : "\\");
  };
  PathNames shown;
  shown.copyToReal = {{root + "/net/", realName(areaShown, typed)},
                      {root + "/rec/", realName(real.recMailDir.view())},
                      {root + "/bad/", realName(real.badMailDir.view())},
                      {root + "/nl/", realName(real.nodelistDir.view())},
                      {root + "/", "(the copy)/"}};
  return shown;
}

// The lines the run logged after its last message, its VELMOR.ERR and what it wrote
// to standard error.
void writeRunEnd(const TrialRun& t, const std::string& velmor, const std::string& root,
                 const PathNames& shown, std::string* out) {
  if (!t.endLog_.empty()) *out += "\n";
  // Lines of work on messages, with no message named: a velmor from before the
  // step channel.
  if (t.steps_ == 0 && std::any_of(t.endLog_.begin(), t.endLog_.end(), [](auto& l) {
        return !l.empty() && std::string_view("+-*~?").find(l[0]) != std::string::npos;
      }))
    *out += "  (" + velmor +
            " named none of its messages to velmorcfg, so these lines are not "
            "told apart by message)\n";
  for (const std::string& l : t.endLog_) *out += "  log: " + shown(l) + "\n";
  std::string errFile;
  if (tryReadFile(resolveCase(root + "/sys/VELMOR.ERR"), &errFile))
    *out += "\nVELMOR.ERR:\n" + shown(errFile);
  if (!t.stderr_.empty()) *out += "\nvelmor on standard error:\n" + shown(t.stderr_);
}

// What velmor's exit code says, after a ": "; empty for a code of no meaning here.
std::string exitCodeMeaning(int code, const SystemConfig& real) {
  const int fix = real.areaFixExitCode, raid = real.raidExitCode;
  if (code == 0) return ": a normal end";
  if (fix != 0 && code == ((fix + raid) & 0xFF) && raid != 0)
    return ": AreaFix and Raid mail";
  if (fix != 0 && code == fix) return ": AreaFix mail";
  if (raid != 0 && code == raid) return ": Raid mail";
  return "";
}

}  // namespace

int TryRun(const std::string& areaText, std::string* out, std::string* err) {
  std::string root;
  try {
    const std::string velmor = findVelmor();
    if (velmor.empty()) throw TrySetupError{"no velmor beside velmorcfg or on PATH"};
    const std::string sysPath = resolveCase(velmorRecordDir(velmor) + "/VELMOR.SYS");
    const SystemConfig real = readRecord(sysPath);
    const std::string areaShown = areaText.empty() ? real.netmailDir.str() : areaText;
    const std::string area = hostDir(areaShown, "the netmail area");
    root = makeTrialDir();
    const TrialCopy copy = copySystem(real, sysPath, area, root);
    const std::map<int, Before> before = messagesBefore(root);

    *out += "velmorcfg try: " + velmor + " on a copy of " + areaShown + " (" +
            std::to_string(before.size()) +
            (before.size() == 1 ? " message" : " messages") + "), with " + sysPath + "\n";
    *out +=
        "The area, its VELMOR.TIM, RecMail, BadMail, the index and the log stay as "
        "they are.\n";
    TrialRun t(root, copy.recDir, copy.badDir);
    const int code = t.execute(velmor);
    const PathNames shown = realNames(root, real, areaShown, !areaText.empty());
    for (const std::string& l : t.startLog_) *out += "  log: " + shown(l) + "\n";
    writeReport(before, t, root + "/net", real, shown, out);
    writeRunEnd(t, velmor, root, shown, out);
    *out += "\nvelmor would end with exit code " + std::to_string(code) +
            exitCodeMeaning(code, real) + "\n";
    std::filesystem::remove_all(root);
    return 0;
  } catch (const TrySetupError& e) {
    *err += "velmorcfg: try: " + e.text + "\n";
  } catch (const IoFault& fault) {
    *err += "velmorcfg: try: cannot " + fault.operation + " " + fault.path + ": " +
            fault.reason + "\n";
  }
  if (!root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return 1;
}
