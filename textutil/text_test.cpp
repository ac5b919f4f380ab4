// SPDX-License-Identifier: GPL-2.0-or-later
// Text helper cases.
#include "textutil/text.h"

#include <gtest/gtest.h>

#include "textutil/fixed_text.h"

namespace {

TEST(HexWord, AlwaysFourUpperCaseDigits) {
  EXPECT_EQ("00AB", hexWord(0x00AB));
  // Lower-case hexadecimal is had by passing the result through lowcaseText, which leaves the
  // digits alone.
  EXPECT_EQ("00ab", lowcaseText(hexWord(0x00AB)));
  EXPECT_EQ("FFFF", hexWord(0xFFFF));
  EXPECT_EQ("0000", hexWord(0));
}

TEST(LongToText, SignAndNoPadding) {
  EXPECT_EQ("0", longToText(0));
  // The smallest value, whose positive counterpart doesn't fit in 32 bits.
  EXPECT_EQ("-2147483648", longToText(INT32_MIN));
  EXPECT_EQ("12346", longToText(12346));
}

TEST(PadRight, Cases) {
  // Twelve characters against a length of 10: padding never shortens a text.
  EXPECT_EQ("twelve chars", padRight("twelve chars", 10));
  EXPECT_EQ("ab   ", padRight("ab", 5));
  EXPECT_EQ("ab...", padRightWith("ab", '.', 5));
  // The length itself is limited, so 300 yields 255 characters.
  EXPECT_EQ(255u, padRight("x", 300).size());
}

// The literals are split after \xE1 because a hexadecimal escape takes in every hex digit that
// follows, and the "E" or "e" would become part of it.
TEST(CaseMapping, GermanGreeting) {
  // G r ü ß e: ü becomes Ü, ß lies outside both tables.
  EXPECT_EQ(
      "GR\x9A\xE1"
      "E",
      upcaseText("Gr\x81\xE1"
                 "e"));
  EXPECT_EQ(
      "gr\x81\xE1"
      "e",
      lowcaseText("GR\x9A\xE1"
                  "E"));
}

// The ranges start right behind the mapped letters and end at the borders of the tables. 0x80 is
// in the upper-case range since it is already a capital; lowcaseChar does change it, so its range
// stops at 0x7F.
TEST(CaseMapping, BytesOutsideTheTablesStay) {
  for (int c = 0x7B; c <= 0x80; ++c) EXPECT_EQ(c, upcaseChar(uint8_t(c))) << c;
  for (int c = 0xA8; c <= 0xFF; ++c) EXPECT_EQ(c, upcaseChar(uint8_t(c))) << c;
  for (int c = 0x5B; c <= 0x7F; ++c) EXPECT_EQ(c, lowcaseChar(uint8_t(c))) << c;
  for (int c = 0xA6; c <= 0xFF; ++c) EXPECT_EQ(c, lowcaseChar(uint8_t(c))) << c;
}

TEST(CaseMapping, AccentsWithoutCapitalAreDroppedAndNotRestored) {
  EXPECT_EQ('A', upcaseChar(0x83));  // â
  // The way back gives a plain "a", not 0x83: the mapping loses the accent for good.
  EXPECT_EQ('a', lowcaseChar(upcaseChar(0x83)));
  EXPECT_EQ(0xA5, upcaseChar(0xA4));  // ñ
  EXPECT_EQ(0x80, upcaseChar(0x87));  // ç
  EXPECT_EQ(0x87, lowcaseChar(0x80));
  EXPECT_EQ('O', upcaseChar(0xA7));  // º
}

TEST(SearchBytes, Cases) {
  const uint8_t buf[] = {'a', 'b', 'a', 'b', 'c'};
  const uint8_t abc[] = {'a', 'b', 'c'};
  const uint8_t whole[] = {'a', 'b', 'a', 'b', 'c'};
  const uint8_t longer[] = {'a', 'b', 'a', 'b', 'c', 'd'};
  // Offset 0 also starts with "a" but goes on with "ba" instead of "bc", so the search has to move
  // on to offset 2.
  EXPECT_EQ(2, searchBytes(buf, 5, abc, 3));    // the first match wins
  EXPECT_EQ(0, searchBytes(buf, 5, whole, 5));  // the whole buffer
  EXPECT_EQ(kNotFound, searchBytes(buf, 5, longer, 6));
  EXPECT_EQ(kNotFound, searchBytes(buf, 5, abc, 0));  // empty pattern
  EXPECT_EQ(kNotFound, searchBytes(buf, 2, abc, 3));
  const uint8_t nul[] = {0, 1, 0, 2};
  const uint8_t pat[] = {0, 2};
  EXPECT_EQ(2, searchBytes(nul, 4, pat, 2));  // NUL bytes compare as bytes
}

// One row: the text, the expected return value, and the expected number, which is 0 in each
// failing row. 70000 gives 4464 because only the low 16 bits are kept (70000 - 65536).
struct ReadNumberCase {
  const char* text;
  bool ok;
  uint16_t value;
};
const ReadNumberCase kReadNumberCases[] = {
    {"  42", true, 42},
    {"42 ", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"70000", true, 4464},
    {"-1", true, 0xFFFF},
    {"+7", true, 7},
    {"$ff", true, 255},
    {"$FFFF", true, 0xFFFF},
    {"$1g", false, 0},
    {"2147483647", true, 0xFFFF},
    {"2147483648", false, 0},
    {"99999999999", false, 0},
    {"12a", false, 0},
    {"0012", true, 12},
    {"- 1", false, 0},
};

TEST(ReadNumber, Cases) {
  for (const auto& c : kReadNumberCases) {
    // Starts at a value no row expects, so a failing call that left it alone would be noticed.
    uint16_t value = 99;
    EXPECT_EQ(c.ok, readNumber(c.text, &value)) << '"' << c.text << '"';
    EXPECT_EQ(c.value, value) << '"' << c.text << '"';
  }
}

TEST(ReplaceFirst, OnlyTheFirstAndCutAt255) {
  std::string t = "%A% and %A%";
  replaceFirst(t, "%A%", "x");
  // The second placeholder stays.
  EXPECT_EQ("x and %A%", t);
  std::string u = "no placeholder";
  replaceFirst(u, "%A%", "x");
  EXPECT_EQ("no placeholder", u);
  std::string v = "%A%";
  // The value alone is over the limit, so the cut must apply to the finished text.
  replaceFirst(v, "%A%", std::string(300, 'y'));
  EXPECT_EQ(std::string(255, 'y'), v);
}

TEST(ArgPresent, ComparesUpperCased) {
  std::vector<std::string> args = {"renum", "-q"};
  // The arguments are in lower case and the words looked for in upper case, as argPresent needs
  // them.
  EXPECT_TRUE(argPresent(args, "RENUM"));
  EXPECT_TRUE(argPresent(args, "-Q"));
  EXPECT_FALSE(argPresent(args, "REMIND"));
}

TEST(FixedText, CutsAtCapacity) {
  FixedText<5> t("abcdefgh");
  EXPECT_EQ("abcde", t.view());
  FixedText<5> u("ab");
  // An append that doesn't fit is taken in part: "ab" has room for three more characters.
  u.append("cdefg");
  EXPECT_EQ("abcde", u.view());
  uint8_t rec[8] = {9, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  // The length byte says 9, but the read stops at the capacity of 5.
  EXPECT_EQ("abcde", (getText<5>(rec, 0).view()));  // length byte above capacity
  const uint8_t damaged[] = {5, 'a', 'b', 0, 'd', 'e'};
  EXPECT_EQ("ab", (getText<5>(damaged, 0).view()));  // a NUL ends the text
  uint8_t out[7];
  putText(out, 0, FixedText<5>("xy"));
  // Six bytes are compared: the length byte, two characters, and the rest of the five-character
  // field, which must be filled with zeros.
  EXPECT_EQ(0, std::memcmp(out, "\x02xy\0\0\0", 6));
}

}  // namespace
