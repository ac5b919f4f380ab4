// SPDX-License-Identifier: GPL-2.0-or-later
// The console on ANSI terminals and plain output.
#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/cp437.h"

namespace {

// PC colour numbers 0 to 7 in ANSI order.
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool wantAnsi() {
  if (!isatty(STDOUT_FILENO)) return false;
  if (std::getenv("NO_COLOR")) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::strcmp(term, "dumb") == 0);
}

bool localeIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

Console::Console() : ansi_(wantAnsi()), utf8_(localeIsUtf8()) {}

Console::Console(std::string* sink, std::string_view input, bool ansi, bool utf8)
    : sink_(sink), input_(input), ansi_(ansi), utf8_(utf8) {}

Console::~Console() {
  if (ansi_ && attrShown_) emit("\x1b[0m");
  flush();
}

void Console::setColour(uint8_t attr) {
  if (attr != attr_) attrShown_ = false;
  attr_ = attr;
}

void Console::applyColour() {
  if (!ansi_ || attrShown_) return;
  int fg = attr_ & 0x0F, bg = (attr_ >> 4) & 0x07;
  // Black stands for the terminal's own background, whatever its theme.
  char seq[32];
  std::snprintf(seq, sizeof seq, "\x1b[0;%d;%dm",
                (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7],
                bg == 0 ? 49 : 40 + kAnsiColour[bg]);
  emit(seq);
  attrShown_ = true;
}

void Console::emit(std::string_view bytes) {
  if (sink_)
    sink_->append(bytes);
  else
    buffer_.append(bytes);
}

void Console::write(std::string_view text) {
  if (text.empty()) return;
  applyColour();
  for (unsigned char c : text) {
    std::string_view byte(reinterpret_cast<const char*>(&c), 1);
    if (c >= 0x80 && utf8_)
      emit(cp437ToUtf8(byte));
    else
      emit(byte);
    if (c >= 0x20 || c == '\t') ++column_;
  }
}

void Console::endLine() {
  if (ansi_ && attrShown_ && (attr_ >> 4) != 0) {
    emit("\x1b[0m");  // a coloured background must not run on into the next line
    attrShown_ = false;
  }
  emit("\n");
  column_ = 1;
  flush();
}

void Console::gotoColumn(int col) {
  if (col < 1) col = 1;
  if (ansi_) {
    emit("\r");
    if (col > 1) emit("\x1b[" + std::to_string(col - 1) + "C");
    column_ = col;
    flush();
    return;
  }
  if (col == column_) return;
  if (column_ > 1) endLine();
  emit(std::string(size_t(col - 1), ' '));
  column_ = col;
}

void Console::gotoXY(int col, int row) {
  if (ansi_) {
    emit("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
    column_ = col;
    return;
  }
  if (column_ > 1) endLine();
  gotoColumn(col);
}

void Console::clearScreen() {
  if (ansi_) {
    applyColour();
    emit("\x1b[2J\x1b[H");
    column_ = 1;
    return;
  }
  if (column_ > 1) endLine();
}

void Console::clearEol() {
  if (ansi_) {
    applyColour();
    emit("\x1b[K");
  }
}

void Console::delay(int ms) {
  if (!ansi_ || sink_) return;
  flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Console::soundAlarm() {
  if (!ansi_ || sink_) return;
  // A terminal has one bell: it stands for each tone, the pauses keep their timing.
  for (int i = 0; i < 8; ++i) {
    emit("\a");
    delay(300 + 200);
    emit("\a");
    delay(200);
  }
}

bool Console::readLine(std::string* line) {
  flush();
  if (sink_) {
    if (inputPos_ >= input_.size()) return false;
    size_t nl = input_.find('\n', inputPos_);
    if (nl == std::string::npos) nl = input_.size();
    *line = input_.substr(inputPos_, nl - inputPos_);
    inputPos_ = nl + 1;
  } else {
    // Standard input through stdio, as the standard streams would read it, without
    // their start-up cost in every run.
    char* text = nullptr;
    size_t room = 0;
    ssize_t n = ::getline(&text, &room, stdin);
    if (n < 0) {
      std::free(text);
      return false;
    }
    line->assign(text, size_t(n));
    std::free(text);
    if (!line->empty() && line->back() == '\n') line->pop_back();
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  column_ = 1;
  return true;
}

void Console::flush() {
  if (sink_ || buffer_.empty()) return;
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n <= 0) break;  // a closed console is no reason to stop the run
    rest.remove_prefix(size_t(n));
  }
  buffer_.clear();
}
