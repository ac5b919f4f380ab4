// SPDX-License-Identifier: GPL-2.0-or-later
// The CRC-16 of a nodelist: the value, the first line that states it, and the check
// of real lists whole, cut short, converted and fed in blocks of every kind.
#include "nodelist/nodelist_crc.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/testutil/testutil.h"

namespace {

const std::string kRealData = VELMOR_REALDATA_DIR "/nodelist/";
const char* const kRealLists[] = {"NODELIST.122", "FSXNET.036", "tqwnet.226",
                                  "tqwnet.233"};

// The CRC a bit at a time, as the polynomial reads.
uint16_t bitwiseCrc(std::string_view data) {
  uint16_t crc = 0;
  for (unsigned char b : data) {
    crc ^= uint16_t(b << 8);
    for (int i = 0; i < 8; ++i)
      crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

NodelistCrcCheck checkInBlocks(std::string_view text, size_t block) {
  NodelistCrcCheck check;
  for (size_t at = 0; at < text.size(); at += block)
    check.feed(text.substr(at, std::min(block, text.size() - at)));
  check.finish();
  return check;
}

std::string replaced(const std::string& text, std::string_view from,
                     std::string_view to) {
  std::string out;
  for (size_t at = 0;;) {
    size_t next = text.find(from, at);
    out += text.substr(at, next - at);
    if (next == std::string::npos) return out;
    out += to;
    at = next + from.size();
  }
}

TEST(NodelistCrc, ValueOfTheXmodemPolynomial) {
  EXPECT_EQ(0x31C3, updateCrc16(0, "123456789", 9));  // the polynomial's check value
  EXPECT_EQ(0, updateCrc16(0, "", 0));
  // Every length and every split: the eight-byte steps and the single ones agree.
  std::mt19937 rng(5);
  std::string data(700, '\0');
  for (char& c : data) c = char(rng());
  for (size_t n = 0; n <= data.size(); ++n) {
    std::string_view s(data.data(), n);
    ASSERT_EQ(bitwiseCrc(s), updateCrc16(0, s.data(), s.size())) << n;
    for (size_t cut : {size_t(0), n / 3, n / 2, n})
      ASSERT_EQ(bitwiseCrc(s),
                updateCrc16(updateCrc16(0, s.data(), cut), s.data() + cut, n - cut))
          << n << " cut at " << cut;
  }
}

struct FirstLineCase {
  const char* line;
  bool stated;
  uint16_t crc;
};
const FirstLineCase kFirstLines[] = {
    {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374", true,
     22374},
    {";A tqwnet Nodelist for Friday, July 17, 2026 -- Day number 198 : 07825", true,
     7825},
    {";A Nodelist -- Day number 122 : 22374  \t", true, 22374},  // blanks after it
    {";A : 00000", true, 0},
    {";A Nodelist : 65535", true, 65535},
    {";A Nodelist : 65536", false, 0},   // no 16-bit CRC
    {";A Nodelist : 2237", false, 0},    // four digits
    {";A Nodelist : 223745", false, 0},  // six
    {";A Nodelist :22374", false, 0},    // no blank after the colon
    {";A Nodelist: 22374", false, 0},    // none before it
    {";A Nodelist : 2237x", false, 0},
    {";A Nodelist for Friday -- Day number 122", false, 0},
    {";S Nodelist -- Day number 122 : 22374", false, 0},  // not the ;A line
    {"; Nodelist -- Day number 122 : 22374", false, 0},
    {"Zone,2,Europe : 22374", false, 0},
    {"", false, 0},
};

TEST(NodelistCrc, FirstLineStatesTheCrc) {
  for (const FirstLineCase& c : kFirstLines) {
    uint16_t crc = 0;
    EXPECT_EQ(c.stated, statedNodelistCrc(c.line, &crc)) << c.line;
    if (c.stated) {
      EXPECT_EQ(c.crc, crc) << c.line;
    }
  }
}

// The real lists match their CRC in blocks of any size, with their line ends
// converted, without their Ctrl-Z; cut anywhere short of their end, or with one byte
// changed, they don't.
TEST(NodelistCrc, RealListsWholeAndCutShort) {
  for (const char* name : kRealLists) {
    SCOPED_TRACE(name);
    const std::string whole = readBytes(kRealData + name);
    ASSERT_TRUE(whole.ends_with("\r\n\x1A"));
    uint16_t stated = 0;
    ASSERT_TRUE(statedNodelistCrc(whole.substr(0, whole.find("\r\n")), &stated));
    const std::string lf = replaced(whole, "\r\n", "\n");
    const std::string cr = replaced(whole, "\r\n", "\r");
    const std::string noEof = whole.substr(0, whole.size() - 1);
    for (const std::string* text : {&whole, &lf, &cr, &noEof}) {
      for (size_t block :
           {size_t(1), size_t(2), size_t(3), size_t(61), size_t(65536), text->size()}) {
        NodelistCrcCheck check = checkInBlocks(*text, block);
        EXPECT_TRUE(check.stated()) << block;
        EXPECT_EQ(stated, check.expected()) << block;
        EXPECT_EQ(stated, check.actual()) << block;
        EXPECT_TRUE(check.matches()) << block;
      }
    }
    // Cut short: in the middle, at a line end, before the last line end, in the
    // first line's line end, right after the first line.
    const size_t firstEnd = whole.find("\r\n");
    for (size_t size : {whole.size() / 2, whole.rfind("\r\n", whole.size() / 2) + 2,
                        whole.size() - 3, firstEnd + 1, firstEnd, firstEnd + 2}) {
      std::string cut = whole.substr(0, size);
      for (size_t block : {size_t(1), size_t(4096), cut.size()}) {
        NodelistCrcCheck check = checkInBlocks(cut, block);
        EXPECT_FALSE(check.matches()) << "cut to " << size << ", blocks of " << block;
      }
    }
    // A cut list that ends with a Ctrl-Z, as a copy cut short and closed could.
    EXPECT_FALSE(
        checkInBlocks(whole.substr(0, whole.size() / 2) + "\x1A", 4096).matches());
    std::string changed = whole;
    changed[whole.size() / 2] ^= 0x20;
    EXPECT_FALSE(checkInBlocks(changed, 4096).matches());
    // What follows the Ctrl-Z is not the list's.
    EXPECT_TRUE(checkInBlocks(whole + "trailing bytes", 4096).matches());
  }
}

// The CR LF form is what counts: each kind of line end gives the CRC of the CR LF
// text, whatever block edge falls between a CR and its LF.
TEST(NodelistCrc, LineEndsCountAsCrLf) {
  const std::string body = "Zone,2,x\r\n,1,a\r\n\r\nHost,250,b\r\n,7,c\r\n";
  const std::string first = ";A Test -- Day number 001 : ";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", unsigned(bitwiseCrc(body)));
  const std::string crlf = first + digits + "\r\n" + body + "\x1A";
  const std::string texts[] = {
      crlf, replaced(crlf, "\r\n", "\n"), replaced(crlf, "\r\n", "\r"),
      first + digits + "\n" + "Zone,2,x\r,1,a\n\r\nHost,250,b\n,7,c\r",  // mixed
  };
  for (const std::string& text : texts)
    for (size_t block = 1; block <= text.size(); ++block) {
      NodelistCrcCheck check = checkInBlocks(text, block);
      ASSERT_TRUE(check.stated()) << block;
      ASSERT_EQ(bitwiseCrc(body), check.actual()) << text << " in blocks of " << block;
    }
}

// One line end converted in a list of CR LF lines, anywhere, at a block's edge too:
// the list still matches.
TEST(NodelistCrc, OneConvertedLineEndStillMatches) {
  const std::string whole = readBytes(kRealData + "FSXNET.036");
  uint16_t stated = 0;
  ASSERT_TRUE(statedNodelistCrc(whole.substr(0, whole.find("\r\n")), &stated));
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    size_t at = whole.find("\r\n", whole.find("\r\n") + 2 + rng() % (whole.size() - 200));
    ASSERT_NE(std::string::npos, at);
    std::string text = whole;
    if (i % 2 == 0)
      text.erase(at, 1);  // an LF alone
    else
      text.erase(at + 1, 1);  // a CR alone
    for (size_t block : {size_t(64), size_t(4096), at - i % 3, at + 1})
      ASSERT_EQ(stated, checkInBlocks(text, block).actual())
          << "line end at " << at << (i % 2 ? " CR" : " LF") << ", blocks of " << block;
  }
}

// A list whose first line states no CRC is not checked.
TEST(NodelistCrc, AListWithoutCrcMatches) {
  for (const std::string& text :
       {std::string(";A Test nodelist\r\nZone,2,x\r\n\x1A"),
        std::string("Zone,2,x\r\n,1,a\r\n"), std::string(),
        std::string("\x1A;A Test : 12345\r\n"),
        ";A " + std::string(300, 'x') + " : 12345\r\nZone,2\r\n"}) {
    NodelistCrcCheck check = checkInBlocks(text, 7);
    EXPECT_FALSE(check.stated()) << text;
    EXPECT_TRUE(check.matches()) << text;
  }
}

}  // namespace
