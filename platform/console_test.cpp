// SPDX-License-Identifier: GPL-2.0-or-later
// The console without a terminal, with ANSI, and the code page 437 conversion.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, PlainProgressStartsNewLinesAtTheColumn) {
  std::string out;
  Console con(&out, "");
  con.setColour(0x1E);
  con.write("Scanning : ");
  for (const char* n : {"   1 ", "   2 "}) {
    // The 11 characters written leave the column at 12, so the first pass moves nothing. The next
    // finds it at 17, ends the line and pads with 11 spaces.
    con.gotoColumn(12);
    con.write(n);
    con.clearEol();
  }
  con.endLine();
  EXPECT_EQ("Scanning :    1 \n              2 \n", out);
  EXPECT_EQ(std::string::npos, out.find('\x1b'));
}

TEST(Console, AnsiColoursAndCursor) {
  std::string out;
  Console con(&out, "", true, false);
  con.setColour(0x1E);  // yellow on blue
  con.write("x");
  con.gotoColumn(12);
  con.endLine();
  // In 0x1E the text colour 14 is bright 6, giving 90 + 3, and the background 1 gives 40 + 4.
  EXPECT_EQ("\x1b[0;93;44mx\r\x1b[11C\x1b[0m\n", out);
}

TEST(Console, Cp437AsUtf8OnlyInAUtf8Locale) {
  std::string utf, raw;
  Console a(&utf, "", false, true), b(&raw, "", false, false);
  // The literals are split because a hex escape would take the following "e" as another digit.
  a.write(
      "Gr\x81\xE1"
      "e\xC9");
  b.write(
      "Gr\x81\xE1"
      "e");
  EXPECT_EQ("Grüße╔", utf);
  EXPECT_EQ(
      "Gr\x81\xE1"
      "e",
      raw);
}

TEST(Console, ReadLineEndsAtEndOfInput) {
  std::string out, line;
  Console con(&out, "2:2448/400\r\n0:\n");
  ASSERT_TRUE(con.readLine(&line));
  EXPECT_EQ("2:2448/400", line);
  ASSERT_TRUE(con.readLine(&line));
  EXPECT_EQ("0:", line);
  // The final line feed ends "0:" and leaves no empty third line.
  EXPECT_FALSE(con.readLine(&line));
}

}  // namespace
