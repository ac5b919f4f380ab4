// SPDX-License-Identifier: GPL-2.0-or-later
// The whole run of velmor on one arbitrary message file, 1.MSG, in the fixed system.
// The message's timesRead word (header offset 164) picks one of the four system
// variants, a field the run never reads, so a mutation of the message keeps its
// system.
//
// Checked after each run, besides the sanitizers:
// - nothing outside the system changed, the current directory is restored, no
//   temporary file is left and no unexpected name appeared in the system;
// - the configuration, templates, nodelist and index are unchanged;
// - the run ends normally (0 or a robot code): the system is healthy;
// - the message buffer's length stayed within the buffer;
// - a file the run can't take (shorter than a header, 32000 bytes or more) is left
//   byte for byte; any other message is unchanged, changed in its header only,
//   rewritten as a whole message (header, text, one NUL at the end; AreaFix mail
//   given CR LF line ends keeps the end its text came with), or gone;
// - VELMOR.TIM is renewed later than every message left (reminders aside), so the
//   next run takes none of them again;
// - a message that is gone was deleted as the log says, or went to BadMail or
//   RecMail; every other message file in the three areas is whole;
// - a move the log reports names a file that holds the message.
#include <unistd.h>

#include <memory>

#include "fuzz/harness.h"
#include "fuzz/system.h"
#include "run/program.h"
#include "run/run.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
std::string startCwd;

constexpr const char* kInput = "net/1.MSG";

int variantOf(const std::string& msg) {
  return msg.size() >= 166 ? uint8_t(msg[164]) % kVariants : 0;
}

bool contains(const std::string& s, std::string_view what) {
  return s.find(what) != std::string::npos;
}

// The name a log line "moved to DIR/N.msg" gives, as a path below the system.
std::vector<std::string> movedTargets(const std::string& log, const std::string& sys) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = log.find("moved to ", at)) != std::string::npos;) {
    at += 9;
    size_t end = log.find("\r\n", at);
    std::string path = log.substr(at, end - at);
    if (path.rfind(sys + "/", 0) == 0) out.push_back(path.substr(sys.size() + 1));
  }
  return out;
}

// Names: every entry is one the run may make, in its place; the sysop's files and the
// nodelist stay as they are, and nothing of them vanished.
void checkNames(const Tree& after) {
  for (const auto& [rel, e] : after) {
    std::string dir = dirName(rel), name = baseName(rel);
    FUZZ_CHECK(!isTemporaryName(name), "temporary file left: " + rel);
    if (e.dir) {
      FUZZ_CHECK(base.count(rel) && base.at(rel).dir, "new directory " + rel);
      continue;
    }
    bool ok = false;
    if (dir == "net")
      ok = isMessageName(name) || name == "VELMOR.TIM";
    else if (dir == "bad" || dir == "rec")
      ok = isMessageName(name);
    else if (dir == "sys")
      ok = base.count(rel) || name == "VELMOR.LOG";
    else if (dir == "fd")
      ok = name == "FDRESCAN.NOW";
    else
      ok = base.count(rel) != 0;
    FUZZ_CHECK(ok, "unexpected file " + rel);
    if (base.count(rel)) FUZZ_CHECK(e.untouched, "changed: " + rel);
  }
  for (const auto& [rel, e] : base)
    if (rel != kInput) FUZZ_CHECK(after.count(rel), "vanished: " + rel);
}

// Whatever a message holds, the log's lines are the run's own: CR LF ends each line,
// and no other control byte stands in one but the marker at its start (a sender's
// CR, LF or escape would start a line of his own or reach a terminal). Matching the
// message's texts against the log would not do: a name may copy a real line. That
// every logged text has its control bytes in caret form is the log's unit test.
void checkLogLines(const std::string& log) {
  FUZZ_CHECK(log.empty() || log.ends_with("\r\n"), "the log ends in a partial line");
  for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    for (size_t i = at; i < end; ++i) {
      unsigned char b = static_cast<unsigned char>(log[i]);
      FUZZ_CHECK((b >= 0x20 && b != 0x7F) || i == at,
                 "a control byte inside a log line: " + shown(log.substr(at, end - at)));
    }
  }
}

// What the input message allows the run to leave of it.
// The text of `msg` with the line ends that the CR LF rewrite of AreaFix mail gives
// it: a leading LF taken for a CR, one LF after every CR. The rest of the text stays,
// a missing final NUL too.
std::string crLfText(const std::string& msg) {
  std::string b = msg.size() > 190 ? msg.substr(190) : std::string();
  if (!b.empty() && b[0] == '\n') b[0] = '\r';
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    text += b[i];
    if (b[i] != '\r') continue;
    text += '\n';
    if (i + 1 < b.size() && b[i + 1] == '\n') ++i;
  }
  return text;
}

struct InputMessage {
  explicit InputMessage(const std::string& m)
      : msg(m),
        takeable(m.size() >= 190 && m.size() < kMessageLoadLimit),
        inputNul(m.size() > 191 && m.find('\0', 190) < m.size() - 1),
        renumbers(variantOf(m) == 2),
        crLf(crLfText(m)) {}

  const std::string& msg;
  const bool takeable;  // a message the run may change at all
  // A text that holds a NUL before its end is kept so by a rewrite: the bytes after
  // it were the file's own (readers stop at the NUL, as they did before). What the run
  // adds itself never holds one.
  const bool inputNul;
  const bool renumbers;  // RENUM may give the message another number
  // The text as AreaFix mail rewritten with CR LF line ends holds it: as it came but
  // for the line ends, so one without a final NUL keeps going without.
  const std::string crLf;

  bool rewritten(const std::string& f) const {
    return isWholeMessage(f) || (inputNul && f.size() > 190 && f.back() == '\0') ||
           (f.size() >= 190 && f.compare(190, std::string::npos, crLf) == 0);
  }
  bool isInput(const std::string& f) const { return f == msg || sameTextPart(f, msg); }
};

const std::string& bytesAfter(const Tree& after, const std::string& rel) {
  return box->bytes(rel, after.at(rel));
}

// Every message file of the three areas is the input as it came or whole; BadMail and
// RecMail start empty, so what lies there came from this message. True when one does.
bool checkMessageFiles(const InputMessage& in, const Tree& after) {
  bool movedAway = false;
  for (const auto& [rel, e] : after) {
    std::string dir = dirName(rel);
    if (e.dir || !isMessageName(baseName(rel))) continue;
    if (dir != "net" && dir != "bad" && dir != "rec") continue;
    if (dir != "net") movedAway = true;
    const std::string& f = bytesAfter(after, rel);
    if (in.isInput(f)) continue;
    if (rel == kInput || in.renumbers)
      FUZZ_CHECK(in.takeable, "a message the run can't take was changed: " + rel);
    FUZZ_CHECK(in.rewritten(f), "not a whole message: " + rel + " (" +
                                    std::to_string(f.size()) + " bytes) ending " +
                                    shown(f.substr(f.size() > 40 ? f.size() - 40 : 0)));
  }
  return movedAway;
}

// The stamp is the time just before the run read the area, and what the run wrote
// gets no later time, so the next run takes none of it again; but for the reminders
// (the variant with REMIND). A message left byte for byte as it came may have been
// written in the very tick the stamp was taken: the next run takes it again, as it
// must take mail that arrived while this one worked.
void checkStamp(const InputMessage& in, const Tree& after) {
  FUZZ_CHECK(after.count("net/VELMOR.TIM"), "no VELMOR.TIM after the run");
  if (variantOf(in.msg) == 1) return;
  for (const auto& [rel, e] : after)
    if (dirName(rel) == "net" && isMessageName(baseName(rel)) &&
        bytesAfter(after, rel) != in.msg)
      FUZZ_CHECK(e.mtimeNs <= after.at("net/VELMOR.TIM").mtimeNs,
                 rel + " is newer than VELMOR.TIM");
}

// A message that is gone was deleted as the log says, or went to BadMail or RecMail;
// a move the log reports names a file that holds the message.
void checkGoneAndMoved(const InputMessage& in, const Tree& after, const std::string& log,
                       bool movedAway) {
  if (!after.count(kInput) && !in.renumbers) {
    FUZZ_CHECK(in.takeable, "a message the run can't take is gone");
    bool deleted = contains(log, "deleted") || contains(log, "del freq") ||
                   contains(log, "bad org & dest");
    FUZZ_CHECK(deleted || movedAway,
               "the message is gone: the log says no delete, and no area has it");
  }
  for (const std::string& target : movedTargets(log, box->sys())) {
    FUZZ_CHECK(after.count(target), "the log names a move to " + target + ", not there");
    const std::string& moved = bytesAfter(after, target);
    FUZZ_CHECK(moved == in.msg || in.rewritten(moved),
               "the move to " + target + " holds another file");
  }
}

void checkRun(const std::string& msg, int code, const Run& run, const Tree& after) {
  FUZZ_CHECK(code == 0 || code == 5 || code == 6 || code == 11,
             "exit code " + std::to_string(code) + " on a healthy system");
  FUZZ_CHECK(run.msg.working.size() < size_t(kMessageLoadLimit),
             "message length " + std::to_string(run.msg.working.size()));
  checkNames(after);
  const std::string log =
      after.count("sys/VELMOR.LOG") ? after.at("sys/VELMOR.LOG").bytes : "";
  checkLogLines(log);
  const InputMessage in(msg);
  const bool movedAway = checkMessageFiles(in, after);
  checkStamp(in, after);
  checkGoneAndMoved(in, after, log, movedAway);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  base = systemTree(box->sys());
  char cwd[4096];
  startCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string msg = bytesOf(data, size);
  const int v = variantOf(msg);
  Tree input;
  putFile(input, kInput, msg);
  box->reset(base, input);
  setVariantEnvironment(v, box->sys());

  std::vector<std::string> args = pickVariant(v).args;
  auto fuzzRun = std::make_unique<FuzzRun>(args);
  Run* run = &fuzzRun->run;
  const std::string& out = fuzzRun->out;
  if (chdir(box->sysPath("start").c_str()) != 0) fail("can't enter the start directory");
  int code = VelmorMain(*run);
  if (run->log.file.isOpen()) fail("the log is still open after the run");
  checkCurrentDir(box->sysPath("start"));
  if (chdir(startCwd.c_str()) != 0) fail("can't return to " + startCwd);

  Tree after = box->readSystem();
  setFailureContext([&] {
    std::string text = "exit code " + std::to_string(code) + ", variant " +
                       std::to_string(v) + "\n--- console:\n" + out + "\n--- files:\n";
    for (const auto& [rel, e] : after)
      text += rel + (e.dir ? "/" : " " + std::to_string(e.size)) + "\n";
    if (after.count("sys/VELMOR.LOG"))
      text += "--- log:\n" + after.at("sys/VELMOR.LOG").bytes;
    return text;
  });
  box->checkOutside();
  checkRun(msg, code, *run, after);
  showContextWhenAsked();
  setFailureContext(nullptr);
  return 0;
}
