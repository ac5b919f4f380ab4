// SPDX-License-Identifier: GPL-2.0-or-later
// LoadConfig and the whole run on an arbitrary VELMOR.SYS, in the fixed system with a
// small netmail area. The record is the input, except that its directory and log
// fields, where they lie within the input, name places of the system: the field's
// length byte picks one of a few forms (empty, the right place, a DOS drive path, a
// %VARIABLE% path, a missing directory, a file, a directory all of them share, a
// relative path), so every place a run can reach stays inside the sandbox. Byte 0
// (unused by the record) picks the command line, byte 1 the mailer environment.
//
// Checked after each run, besides the sanitizers:
// - nothing outside the system changed, the log is closed, no temporary file is
//   left, and only names a run writes appeared;
// - the record, the nodelist, the templates and REMIND.SYS are unchanged;
// - every message file is an area message as it was, changed in its header only, or
//   a whole message;
// - the message buffer's length stayed within the buffer;
// - the log ends with a whole line;
// - an exit with code 12 to 19 (no robot code configured) leaves VELMOR.ERR in the
//   start directory, and no other exit does.
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "fuzz/harness.h"
#include "fuzz/system.h"
#include "run/program.h"
#include "run/run.h"
#include "tests/testutil/message_builder.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;
std::vector<std::string> areaMessages;
std::string startCwd;

struct Field {
  int offset;
  const char* place;  // below the system
};
// The directory fields and the log, with the place each names in a sound system.
const Field kFields[] = {{428, "net"}, {469, "n/n/n/n"},        {510, "sys"},
                         {551, "rec"}, {592, "sys/VELMOR.LOG"}, {674, "bad"}};

std::string backslashed(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

std::string pathChoice(uint8_t pick, const Field& f, const std::string& sys) {
  bool isLog = f.offset == 592;
  switch (pick % 8) {
    case 0:
      return "";
    case 1:
      return sys + "/" + f.place;
    case 2:
      return "C:\\" + upper(backslashed(f.place));
    case 3:
      return "%VFZ%/" + std::string(f.place);
    case 4:
      return sys + "/missing" + (isLog ? "/VELMOR.LOG" : "");
    case 5:
      return isLog ? sys + "/net" : sys + "/v0/VELMOR.SYS";
    case 6:
      return sys + "/shared" + (isLog ? "/VELMOR.LOG" : "");
    default:
      return "../" + std::string(f.place);  // from the start directory
  }
}

std::string patchedRecord(std::string rec, const std::string& sys) {
  for (const Field& f : kFields) {
    size_t off = size_t(f.offset);
    if (rec.size() <= off) continue;
    if (rec.size() < off + 41) rec.resize(off + 41, '\0');
    std::string path = pathChoice(uint8_t(rec[off]), f, sys);
    rec[off] = char(path.size());
    rec.replace(off + 1, path.size(), path);
  }
  return rec;
}

struct Command {
  std::vector<std::string> args;
  const char* input = "";
};
const Command kCommands[] = {
    {{}},
    {{"-Q"}},
    {{"COMPILE"}},
    {{"RENUM"}},
    {{"REMIND", "-Q"}},
    {{"UNPROT"}},
    {{"PROTECT"}},
    {{"SET", "2"}},
    {{"UNSET", "3"}},
    {{"DEBUG"}, "\n\n\n"},
    {{"-R", "-G", "-L"}},
    {{"CHKIDX"}, "2:2448/400\n1:100/7\n21:1/999\n0:\n"},
    {{"-mC:\\NET", "-n..\\n\\n\\n\\n"}},
    {{"?"}},
    {{"--version"}},
    {{"LOOKREQ", "COMPILE", "RENUM", "REMIND", "UNPROT"}},
};

void setEnvironment(uint8_t pick, const std::string& sys) {
  for (const char* name : {"FD", "DBRIDGE", "VLMROPT", "VLSERVER", "POINTNET", "TZ"})
    ::unsetenv(name);
  ::setenv("VELMOR", (sys + "/v0").c_str(), 1);
  ::setenv("VELMOR_DRIVE_C", sys.c_str(), 1);
  ::setenv("VFZ", sys.c_str(), 1);
  switch (pick % 6) {
    case 1:
      ::setenv("FD", (sys + "/fd").c_str(), 1);
      break;
    case 2:
      ::setenv("DBRIDGE", (sys + "/fd").c_str(), 1);
      break;
    case 3:
      ::setenv("VLMROPT", "GOLDED", 1);
      break;
    case 4:
      ::setenv("VLMROPT", "FRODO DBRIDGE", 1);
      ::setenv("VLSERVER", (sys + "/").c_str(), 1);
      break;
    case 5:
      ::setenv("POINTNET", "32448", 1);
      ::setenv("TZ", "CET", 1);
      break;
    default:
      break;
  }
}

std::string message(const MsgFileBuilder& b, std::string_view body) {
  return b.file(body);
}

void addArea(Tree& t) {
  MsgFileBuilder transit = fromHans().to("Eva Weber").toNode(240, 5).attribute(0x0022);
  MsgFileBuilder unlisted;
  unlisted.from("Nemo").to("Test Sysop").subject("Hi");
  unlisted.route(39999, 1, 2448, 400).attribute(0x0001);
  MsgFileBuilder areafix;
  areafix.from("Bob Point").to("AreaFix").subject("pass");
  areafix.route(32448, 1, 2448, 400);
  MsgFileBuilder received;
  received.from("Hans Muster").to("Test Sysop").subject("Re: Hello");
  received.route(246, 1020, 2448, 400).attribute(0x0004);
  areaMessages = {
      message(transit.kludge("INTL 2:240/5 2:246/1020").kludge("MSGID: 2:246/1020 1"),
              "Hi\r"),
      message(unlisted, "AREA:FIDO\rEcho in the netmail\r"),
      message(areafix.kludge("FMPT 1"), "%LIST\r"),
      message(received, "Thanks\r"),
  };
  putFile(t, "net/2.MSG", areaMessages[0], 1000000200);
  putFile(t, "net/3.MSG", areaMessages[1], 1000000200);
  putFile(t, "net/5.MSG", areaMessages[2], 1000000200);
  putFile(t, "net/6.MSG", areaMessages[3], 1000000200);
  putFile(t, "net/LASTREAD", std::string("\x05\x00", 2), 1000000000);
  putFile(t, "net/VELMOR.TIM", "", 1000000100);
  putDir(t, "shared");
}

bool allowedName(const std::string& name) {
  static const char* const kNames[] = {"VELMOR.TIM", "VELMOR.LOG", "VELMOR.ERR",
                                       "VELMOR.IDX", "LASTREAD",   "FDRESCAN.NOW",
                                       "DBRIDGE.RSN"};
  for (const char* n : kNames)
    if (name == n) return true;
  return isMessageName(name);
}

// Every entry is one the run may make; a message file is one of the area's or whole,
// the log ends with its line, and the sysop's other files stay as they are.
void checkFiles(const Tree& after) {
  for (const auto& [rel, e] : after) {
    const std::string name = baseName(rel);
    FUZZ_CHECK(!isTemporaryName(name), "temporary file left: " + rel);
    if (e.dir) {
      FUZZ_CHECK(base.count(rel), "new directory " + rel);
      continue;
    }
    FUZZ_CHECK(base.count(rel) || allowedName(name), "unexpected file " + rel);
    const std::string& f = box->bytes(rel, e);
    if (name == "VELMOR.LOG")
      FUZZ_CHECK(f.empty() || f.ends_with("\r\n"), "the log ends in a partial line");
    if (isMessageName(name)) {
      bool ok = isWholeMessage(f);
      for (const std::string& m : areaMessages) ok = ok || f == m || sameTextPart(f, m);
      FUZZ_CHECK(ok, "not a message of the area, nor a whole message: " + rel);
    } else if (base.count(rel) && dirName(rel) != "net" && name != "VELMOR.IDX") {
      FUZZ_CHECK(e.untouched, "changed: " + rel);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  base = systemTree(box->sys());
  addArea(base);
  char cwd[4096];
  startCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string rec = patchedRecord(bytesOf(data, size), box->sys());
  const Command& cmd =
      kCommands[size > 0 ? data[0] % (sizeof kCommands / sizeof kCommands[0]) : 0];
  Tree input;
  putFile(input, "v0/VELMOR.SYS", rec);
  box->reset(base, input);
  setEnvironment(size > 1 ? data[1] : 0, box->sys());

  auto fuzzRun = std::make_unique<FuzzRun>(cmd.args, cmd.input);
  Run* run = &fuzzRun->run;
  const std::string& out = fuzzRun->out;
  if (chdir(box->sysPath("start").c_str()) != 0) fail("can't enter the start directory");
  int code = VelmorMain(*run);
  if (run->log.file.isOpen()) fail("the log is still open after the run");
  if (chdir(startCwd.c_str()) != 0) fail("can't return to " + startCwd);

  Tree after = box->readSystem();
  setFailureContext([&] {
    std::string text =
        "exit code " + std::to_string(code) + "\n--- console:\n" + out + "\n--- files:\n";
    for (const auto& [rel, e] : after)
      text += rel + (e.dir ? "/" : " " + std::to_string(e.size)) + "\n";
    return text;
  });
  box->checkOutside();
  FUZZ_CHECK(run->msg.working.size() < size_t(kMessageLoadLimit),
             "message length " + std::to_string(run->msg.working.size()));
  checkFiles(after);
  const bool robots = rec.size() > 841 && (rec[840] != 0 || rec[841] != 0);
  if (!robots) {
    bool err = after.count("start/VELMOR.ERR") != 0;
    FUZZ_CHECK(err == (code >= 12 && code <= 19),
               std::string(err ? "VELMOR.ERR" : "no VELMOR.ERR") + " after exit code " +
                   std::to_string(code));
  }
  showContextWhenAsked();
  setFailureContext(nullptr);
  return 0;
}
