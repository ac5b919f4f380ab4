// SPDX-License-Identifier: GPL-2.0-or-later
// Template substitution: a template file copied into a rewrite with its variables
// filled in. The input's first 190 bytes are the saved header (the names and the
// subject the variables take; a shorter input is followed by zeros), the rest is the
// template file. Checked, besides the sanitizers, against a plain second reading of
// the rules:
// - the file is read as lines (CR LF, LF or CR end a line, ^Z ends the text, no more
//   than 64 KB are read, an empty file is one empty line), each written with CR LF;
// - each line is cut to 255 characters, then %NODE%, %SYSOP%, %TIME%, %DATE%,
//   %MYNAME%, %FIRSTNAME%, %LASTNAME% and %SUBJECT% are replaced at their first
//   occurrence, in that order, each result cut to 255 again;
// - the names and the subject give their text up to the first NUL only, so no NUL
//   reaches a line that the template did not hold;
// - the template file is unchanged and nothing else appears.
#include <unistd.h>

#include <memory>

#include "fuzz/harness.h"
#include "generate/templates.h"
#include "msgstore/header.h"
#include "platform/io_fault.h"
#include "run/run.h"
#include "run/startup.h"

namespace {

using namespace fuzz;

Sandbox* box;
Tree base;

std::string cut(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

void replaceFirst(std::string& s, std::string_view key, std::string_view value) {
  size_t at = s.find(key);
  if (at != std::string::npos)
    s = cut(s.substr(0, at) + std::string(value) + s.substr(at + key.size()));
}

// A field's text: up to its first NUL; `whole` says whether it held one.
std::string upToNul(std::string_view field, bool* hadNul = nullptr) {
  size_t nul = field.find('\0');
  if (hadNul) *hadNul = nul != std::string_view::npos;
  return std::string(field.substr(0, nul));
}

std::string firstWord(std::string_view field) {
  std::string name = upToNul(field);
  size_t blank = name.find(' ');
  return blank == std::string::npos ? "" : name.substr(0, blank);
}

std::string lastWords(std::string_view field) {
  bool hadNul = false;
  std::string name = upToNul(field, &hadNul);
  if (!hadNul) return "";
  size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

std::string substituted(std::string line, std::string_view header) {
  std::string_view from = header.substr(0, 36), to = header.substr(36, 36),
                   subject = header.substr(72, 70);
  bool subjectNul = false;
  std::string subjectText = upToNul(subject, &subjectNul);
  if (!subjectNul) subjectText.clear();
  line = cut(line);
  replaceFirst(line, "%NODE%", "2:2448/400.0");
  replaceFirst(line, "%SYSOP%", "Erika Mustermann");
  replaceFirst(line, "%TIME%", "13:38");
  replaceFirst(line, "%DATE%", "06/15/91");
  replaceFirst(line, "%MYNAME%", firstWord(from));
  replaceFirst(line, "%FIRSTNAME%", firstWord(to));
  replaceFirst(line, "%LASTNAME%", lastWords(to));
  replaceFirst(line, "%SUBJECT%", subjectText);
  return line;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t eof = text.find('\x1A');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::string line;
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) out.push_back(line);
  if (out.empty()) out.emplace_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  keepReportChannel();
  box = new Sandbox();
  putDir(base, "sys");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string header = bytesOf(data, std::min<size_t>(size, 190));
  header.resize(190, '\0');
  const std::string templ = size > 190 ? bytesOf(data + 190, size - 190) : "";
  Tree input;
  putFile(input, "sys/T.TXT", templ);
  box->reset(base, input);

  auto fuzzRun = std::make_unique<FuzzRun>();
  Run* run = &fuzzRun->run;
  InitialiseRun(*run);
  run->state.systemDir = box->sysPath("sys");
  run->texts.own.addressText = "2:2448/400.0";
  run->texts.own.domainText = "@fidonet";
  run->config.sysopName = "Erika Mustermann";
  run->msg.savedHeader = decodeHeader(reinterpret_cast<const uint8_t*>(header.data()));
  run->msg.rewriting.clear();
  run->msg.rewriteOpen = true;
  bool copied = false;
  try {
    MessageWork work = run->work();
    copied = CopyTemplateFile(work, run->texts.own, "T.TXT");
  } catch (const IoFault& fault) {
    fail("I/O fault " + fault.operation + " " + fault.path + ": " + fault.reason);
  }
  FUZZ_CHECK(copied, "the template was not copied");

  std::string want;
  for (const std::string& line : lines(std::string_view(templ).substr(0, 65536)))
    want += substituted(line, header) + "\r\n";
  const std::string& got = run->msg.rewriting;
  if (got != want) {
    size_t diff = 0;
    while (diff < got.size() && diff < want.size() && got[diff] == want[diff]) ++diff;
    fail("the copy differs at byte " + std::to_string(diff) + ": " +
         shown(got.substr(diff > 20 ? diff - 20 : 0, 60)) + " | wanted " +
         shown(want.substr(diff > 20 ? diff - 20 : 0, 60)));
  }
  if (templ.find('\0') == std::string::npos)
    FUZZ_CHECK(got.find('\0') == std::string::npos, "a NUL reached the copy");

  Tree after = box->readSystem();
  box->checkOutside();
  FUZZ_CHECK(after.size() == 2 && after.at("sys/T.TXT").untouched,
             "the system directory changed");
  return 0;
}
