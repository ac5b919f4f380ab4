// SPDX-License-Identifier: GPL-2.0-or-later
// The console: colours, cursor moves, clearing and text output for velmor. On a
// terminal it speaks ANSI; otherwise (a pipe, a file, NO_COLOR, TERM=dumb) it writes
// plain lines with no escape sequences, so a batch log stays readable. Texts are code
// page 437 bytes; they are shown as UTF-8 when the locale's character set is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Console {
 public:
  // The process's console on standard output and standard input.
  Console();
  // A test console: output goes to `*sink`, input lines come from `input`.
  Console(std::string* sink, std::string_view input, bool ansi = false,
          bool utf8 = false);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text attribute: low four bits the text colour, high four bits the background.
  void setColour(uint8_t attr);
  uint8_t colour() const { return attr_; }
  void write(std::string_view cp437);
  void endLine();
  void writeLine(std::string_view cp437) {
    write(cp437);
    endLine();
  }
  // Cursor to column `col` (from 1) of the current line. Without a terminal a move to
  // another column than the current one starts a new line, padded to that column.
  void gotoColumn(int col);
  // Cursor to a column and row (from 1); without a terminal: a new line.
  void gotoXY(int col, int row);
  void clearScreen();
  void clearEol();
  // Eight two-tone beeps, on a terminal only; elsewhere nothing and no time taken.
  void soundAlarm();
  // Waits `ms` milliseconds on a terminal; elsewhere returns at once.
  void delay(int ms);
  // One line of input without its line end; false at end of input.
  bool readLine(std::string* line);
  void flush();
  bool isTerminal() const { return ansi_; }
  int column() const { return column_; }

 private:
  void emit(std::string_view bytes);
  void applyColour();

  std::string* sink_ = nullptr;  // null: standard output
  std::string input_;
  size_t inputPos_ = 0;
  bool ansi_ = false;
  bool utf8_ = false;
  uint8_t attr_ = 7;
  bool attrShown_ = false;
  int column_ = 1;
  std::string buffer_;
};
