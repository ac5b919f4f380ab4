// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration text: compiling, writing back, and every kind of bad input.
#include "tools/config_text.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/testutil/testutil.h"
#include "tools/config_keywords.h"

namespace {

std::string encode(const SystemConfig& c) {
  uint8_t rec[kConfigSize];
  encodeConfig(c, rec);
  // Built with an explicit length, because the record holds zero bytes.
  return std::string(reinterpret_cast<const char*>(rec), kConfigSize);
}

const uint8_t* bytes(const std::string& s) {
  // Points into s, so it is valid only while s lives and is unchanged.
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Compiles a text that must be free of errors.
std::string compile(std::string_view text) {
  ParsedConfig p = parseConfigText(text);
  // Each parse error fails the test with its line, but the record is still returned, so the
  // caller's own checks run too.
  for (const ConfigTextError& e : p.errors) ADD_FAILURE() << e.line << ": " << e.message;
  return encode(p.config);
}

// The record, written as text and compiled again.
std::string roundTrip(const std::string& rec) {
  std::vector<std::string> notes;
  std::string text = formatConfigText(decodeConfig(bytes(rec)), "test", &notes);
  // A note would mean that a byte was replaced by "?", and then the record could not come back the
  // same.
  EXPECT_TRUE(notes.empty());
  return compile(text);
}

// The init text with its examples turned on: every line that begins with ";" without
// the ";".
std::string examplesOn(const std::string& text) {
  std::string out;
  // Only lines with ";" change. The explanations begin with "#" and stay comments.
  for (const std::string& line : splitTextLines(text))
    out += (line.starts_with(";") ? line.substr(1) : line) + "\n";
  return out;
}

TEST(ConfigText, ExampleCompilesDumpsAndCompilesToTheSameBytes) {
  const std::string rec = compile(exampleConfigText());
  // The printed text, with its comments and commented-out examples, must give the same record as
  // the settings it was made from.
  EXPECT_EQ(encode(exampleConfig()), rec);
  EXPECT_EQ(rec, roundTrip(rec));
  // A few fields at their offsets, read without the decoder.
  const uint8_t* r = bytes(rec);
  // A text field is a length byte and then its characters, here 1 + 11. The literal is in two
  // pieces because the A of Ann would otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(std::string("\x0b"
                        "Ann Example"),
            rec.substr(SysLayout::kSysopName, 12));
  EXPECT_EQ(2, getU16(r, SysLayout::kOwnZone));
  EXPECT_EQ(2448, getU16(r, SysLayout::kOwnNet));
  EXPECT_EQ(400, getU16(r, SysLayout::kOwnNode));
  EXPECT_EQ(std::string("\x07"
                        "fidonet"),
            rec.substr(SysLayout::kDomain, 8));
  EXPECT_EQ(1, getU16(r, SysLayout::kNodelistCount));  // one nodelist
  EXPECT_EQ(std::string("\x0c"
                        "NODELIST.???"),
            rec.substr(SysLayout::nodelist(0), 13));
  EXPECT_EQ(99, getS16(r, SysLayout::kTimeZone));
  EXPECT_EQ(1, r[int(SysByte::transitClearCrash)]);
  EXPECT_EQ(0, r[int(SysByte::noVia)]);
  // The name field takes 21 bytes, its length byte and 20 characters. substr runs to the end of
  // the record, so this also checks that exactly 153 bytes follow.
  EXPECT_EQ(std::string(153, '\0'),
            rec.substr(SysLayout::kAreaFixAltName + 21));  // reserved tail
}

// What init leaves on is what a system can run on once its name, address,
// directories and nodelists are set: no alias readdresses mail, no point, AKA, extra
// node or second nodelist is assumed, no robot exit code, the log where velmor
// looks by default.
TEST(ConfigText, ExampleLeavesTheSystemSpecificSettingsOff) {
  const std::string rec = compile(exampleConfigText());
  const uint8_t* r = bytes(rec);
  const struct {
    const char* what;
    int offset;
  } zeroWords[] = {{"aliases", SysLayout::kAliasCount},
                   {"points", SysLayout::kPointCount},
                   {"AKAs", SysLayout::kAkaCount},
                   {"listed nodes", SysLayout::kExtraNodeCount},
                   {"point net", SysLayout::kMainPointNet}};
  for (const auto& z : zeroWords) EXPECT_EQ(0, getU16(r, z.offset)) << z.what;
  // A zero length byte is an empty text.
  EXPECT_EQ(0, r[SysLayout::kLogPath]);            // LogFile empty
  EXPECT_EQ(0, r[int(SysByte::pointRemapping)]);   // PointRemapping
  EXPECT_EQ(0, r[int(SysByte::areaFixExitCode)]);  // AreaFixExitCode
  EXPECT_EQ(0, r[int(SysByte::raidExitCode)]);     // RaidExitCode
}

// Each example of the init text is a line that compiles once its ";" is removed;
// all of them on give the full example system.
TEST(ConfigText, ExamplesTurnedOnGiveTheFullExampleSystem) {
  const std::string rec = compile(examplesOn(exampleConfigText()));
  // Turned-on examples stand in the places of their keywords and not in the order of the example
  // text; the records must agree all the same.
  EXPECT_EQ(encode(exampleSystem()), rec);
  const uint8_t* r = bytes(rec);
  EXPECT_EQ(32448, getU16(r, SysLayout::kMainPointNet));
  EXPECT_EQ(2, getU16(r, SysLayout::kAliasCount));  // aliases
  // The explicit length keeps the closing zero: one length byte, ten characters, and the first
  // unused byte of the field, which must be clear.
  EXPECT_EQ(std::string("\x0A"
                        "A. Example\0",
                        12),
            rec.substr(SysLayout::alias(1), 12));  // alias 2
  EXPECT_EQ(1, r[SysLayout::alias(1) + SysLayout::kAliasEnabled]);
  EXPECT_EQ(1, r[SysLayout::alias(1) + SysLayout::kAliasApplied]);
  EXPECT_EQ(2, getU16(r, SysLayout::kPointCount));  // points
  EXPECT_EQ(
      2, getU16(r, SysLayout::point(1) + SysLayout::kPointNumber));   // point 2's number
  EXPECT_EQ(1, r[SysLayout::point(1) + SysLayout::kPointFourD]);      // 4D
  EXPECT_EQ(21, getU16(r, SysLayout::aka(0) + SysLayout::kAkaZone));  // AKA zone
  EXPECT_EQ(std::string("\x06"
                        "fsxnet"),
            rec.substr(SysLayout::aka(0) + SysLayout::kAkaDomain, 7));
  EXPECT_EQ(2, getU16(r, SysLayout::kNodelistCount));  // nodelists
  EXPECT_EQ(21, getU16(r, SysLayout::nodelist(1) +
                              SysLayout::kNodelistZone));  // second nodelist's zone
  EXPECT_EQ(1, getU16(r, SysLayout::kExtraNodeCount));     // listed nodes
  EXPECT_EQ(5, r[int(SysByte::areaFixExitCode)]);
  EXPECT_EQ(6, r[int(SysByte::raidExitCode)]);
  EXPECT_EQ(1, r[int(SysByte::pointRemapping)]);
  // Each one on its own compiles too.
  const std::string text = exampleConfigText();
  // Turns on one example at a time in a fresh copy of the text. A commented-out setting stands in
  // place of its live line, so removing the ";" must not lead to a keyword given twice.
  for (const std::string& line : splitTextLines(text)) {
    if (!line.starts_with(";")) continue;
    std::string one = text;
    // The replacement starts at the first place where the line occurs, its ";" included.
    one.replace(one.find(line), line.size(), line.substr(1));
    ParsedConfig p = parseConfigText(one);
    EXPECT_TRUE(p.errors.empty()) << line;
  }
}

// Every keyword set to a value that fills its field, every table full.
std::string fullText() {
  std::string t;
  // Gives a quoted text of exactly n characters: n - 2 times c, then a blank and an x. For 35 that
  // is 33 + 2; the quotes don't count. The blank makes the text one that has to be quoted again
  // when it is written back.
  auto name = [](char c, int n) {
    std::string s(size_t(n - 2), c);
    s.insert(s.begin(), '"');
    s.append(" x\"");
    return s;
  };
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    const std::string key = std::string(k.name) + " ";
    switch (k.kind) {
      case Kind::Text:
        // The same choice of size by member pointer as in Parser::applyText.
        t += key + name('p', k.path ? 40 : k.name35 ? 35 : 20) + "\n";
        break;
      case Kind::Flag:
        t += key + "yes\n";
        break;
      case Kind::Byte:
      case Kind::Colour:
        // Gives 1 to 255 and never 0, and differs between neighbouring offsets, so that a value
        // stored in the wrong byte shows up.
        t += key + std::to_string(1 + k.offset % 255) + "\n";
        break;
      case Kind::Word:
        // Above 32767, so a word treated as signed would not pass, and different for each offset.
        // The offset may be at most 5535 for the sum to fit a word.
        t += key + std::to_string(60000 + k.offset) + "\n";
        break;
      case Kind::Signed:
        t += key + "-32768\n";
        break;
      case Kind::Address:
        // Four different numbers near the upper limit show both a swapped part and a lost high
        // bit.
        t += key + "65535:65534/65533.65532\n";
        break;
      case Kind::Aliases:
        // The loop bounds of the tables are their capacities: one entry more would be refused. The
        // two switches differ so that a swap is noticed.
        for (int e = 0; e < 10; ++e) t += key + name(char('a' + e), 35) + " yes no\n";
        break;
      case Kind::Nodelists:
        for (int e = 0; e < 10; ++e)
          t += key + "NODELIST." + std::to_string(100 + e) + " 7\n";
        break;
      case Kind::Akas:
        for (int e = 0; e < 10; ++e)
          t += key + "1:2/" + std::to_string(e) + ".4@domain-" +
               std::to_string(1000 + e) + " 5 no\n";
        break;
      case Kind::Points:
        // The letters start again after 26 entries; the point number e + 1 still tells them apart.
        for (int e = 0; e < 50; ++e)
          t += key + name(char('A' + e % 26), 23) + " 32000 " + std::to_string(e + 1) +
               " yes no\n";
        break;
      case Kind::ListedNodes:
        for (int e = 0; e < 100; ++e) t += key + "3:4/" + std::to_string(e) + "\n";
        break;
      case Kind::Heading:
        break;
    }
  }
  return t;
}

TEST(ConfigText, EveryFieldAndEveryTableFullRoundTrips) {
  const std::string rec = compile(fullText());
  EXPECT_EQ(rec, roundTrip(rec));
  const uint8_t* r = bytes(rec);
  EXPECT_EQ(10, getU16(r, SysLayout::kAliasCount));
  EXPECT_EQ(10, getU16(r, SysLayout::kNodelistCount));
  EXPECT_EQ(10, getU16(r, SysLayout::kAkaCount));
  EXPECT_EQ(50, getU16(r, SysLayout::kPointCount));
  EXPECT_EQ(100, getU16(r, SysLayout::kExtraNodeCount));
  // The length bytes equal the capacities of the three text sizes, so nothing was cut.
  EXPECT_EQ(35, r[SysLayout::kSysopName]);
  EXPECT_EQ(40, r[SysLayout::kNetmailDir]);
  EXPECT_EQ(20, r[SysLayout::kAreaFixAltName]);
  EXPECT_EQ(65532, getU16(r, SysLayout::kOwnPoint));
  EXPECT_EQ(-32768, getS16(r, SysLayout::kTimeZone));
  EXPECT_EQ(std::string("\x0c"
                        "NODELIST.109"),
            rec.substr(SysLayout::nodelist(9), 13));  // last
  EXPECT_EQ(std::string("\x0b"
                        "domain-1009"),
            rec.substr(SysLayout::aka(9) + SysLayout::kAkaDomain, 12));
  // The last entries are looked at because a wrong entry size adds up over the table: it would be
  // off by 49 steps here.
  EXPECT_EQ(50, getU16(r, SysLayout::point(49) +
                              SysLayout::kPointNumber));  // last point's number
  EXPECT_EQ(99, getU16(r, SysLayout::extraNode(99) +
                              SysLayout::kExtraNode));              // last listed node
  EXPECT_EQ(1, r[SysLayout::alias(9) + SysLayout::kAliasEnabled]);  // alias 10: yes no
  EXPECT_EQ(0, r[SysLayout::alias(9) + SysLayout::kAliasApplied]);
  // Every flag is on, every number keyword is nonzero at its offset.
  for (int i = 0; i < kKeywordCount; ++i) {
    // Ties the two halves of a keyword's row together: the member pointer by which the parser
    // stored the value, and the offset at which the encoded record must show it. A wrong offset
    // for a field would often meet another value only by chance, so the check is for nonzero, not
    // for the value.
    const Keyword& k = kKeywords[i];
    if (k.u8) {
      EXPECT_NE(0, r[k.offset]) << k.name;
    }
    if (k.u16) {
      EXPECT_NE(0, getU16(r, k.offset)) << k.name;
    }
    if (k.path) {
      EXPECT_EQ(40, r[k.offset]) << k.name;
    }
  }
}

// A random text of up to `cap` printable bytes, quotes and code page 437 letters
// included.
std::string randomText(std::mt19937& rng, int cap) {
  // Length 0 is possible, so empty texts are covered as well.
  std::string s(size_t(rng() % (cap + 1)), ' ');
  for (char& c : s) {
    // Gives 0x20 to 0xFF. The one control character in that range, 0x7F, would be refused by the
    // parser and is turned into a quote.
    uint8_t b = uint8_t(0x20 + rng() % 0xE0);
    c = char(b == 0x7F ? '"' : b);
  }
  return s;
}

// A random configuration with defined fields only: flags 0 or 1, texts within their
// fields, tables filled up to a random count and clear past it (entries past a
// table's count are not part of the record: the text has no line for them, so they
// compile to zeros).
SystemConfig randomConfig(std::mt19937& rng) {
  auto text = [&](int cap) { return randomText(rng, cap); };
  SystemConfig c;
  // The two names are set here, because the loop below does not look at name35 and name20.
  c.sysopName = text(35);
  c.areaFixAltName = text(20);
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    if (k.path) c.*k.path = text(40);
    // A flag is written as yes or no and read back as 1 or 0, so another nonzero value would not
    // return unchanged. Bytes and colours are written as numbers and may take the whole range.
    if (k.u8) c.*k.u8 = uint8_t(k.kind == Kind::Flag ? rng() % 2 : rng());
    if (k.u16) c.*k.u16 = uint16_t(rng());
    if (k.s16) c.*k.s16 = int16_t(rng());
  }
  // Set by name, since the parts of the address are not reached through a member pointer of the
  // keyword.
  c.ownZone = uint16_t(rng()), c.ownPoint = uint16_t(rng());
  // From 0 to 10, so that an empty and a full table can both occur; the other counts are drawn the
  // same way up to their capacity.
  c.aliasCount = uint16_t(rng() % 11);
  for (AliasEntry& e : c.aliases) e = {text(35), uint8_t(rng() % 2), uint8_t(rng() % 2)};
  c.nodelistCount = uint16_t(rng() % 11);
  for (NodelistEntry& e : c.nodelists) e = {text(12), uint16_t(rng())};
  c.akaCount = uint16_t(rng() % 11);
  for (AkaEntry& e : c.akas)
    e = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),   uint16_t(rng()),
         text(13),        uint16_t(rng()), uint8_t(rng() % 2)};
  c.pointCount = uint16_t(rng() % 51);
  for (PointEntry& e : c.points)
    e = {text(23), uint16_t(rng()), uint16_t(rng()), uint8_t(rng() % 2),
         uint8_t(rng() % 2)};
  c.extraNodeCount = uint16_t(rng() % 101);
  for (ExtraNodeEntry& e : c.extraNodes)
    e = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
  for (int i = c.aliasCount; i < kMaxAliases; ++i) c.aliases[i] = {};
  for (int i = c.nodelistCount; i < kMaxNodelists; ++i) c.nodelists[i] = {};
  for (int i = c.akaCount; i < kMaxAkas; ++i) c.akas[i] = {};
  for (int i = c.pointCount; i < kMaxPoints; ++i) c.points[i] = {};
  for (int i = c.extraNodeCount; i < kMaxExtraNodes; ++i) c.extraNodes[i] = {};
  return c;
}

// Any record with defined fields only (flags 0 or 1, printable texts of any length,
// quotes and code page 437 letters included) comes back byte for byte.
TEST(ConfigText, RandomRecordsComeBackByteForByte) {
  // A fixed seed gives the same records on every run, so a failing round can be repeated.
  std::mt19937 rng(1991);
  for (int round = 0; round < 50; ++round) {
    const SystemConfig c = randomConfig(rng);
    const std::string rec = encode(c);
    const std::string back = roundTrip(rec);
    // Finds the first differing byte, so a failure names an offset and does not print two binary
    // records. Both strings have kConfigSize bytes, so back[at] stays in range.
    size_t at = 0;
    while (at < rec.size() && rec[at] == back[at]) ++at;
    ASSERT_EQ(rec.size(), at) << "round " << round << ": first difference at offset "
                              << at;
  }
}

TEST(ConfigText, ReadingHabits) {
  // One text mixes what the reader must accept: both line endings, keywords in any case, indented
  // comments, comments after a value, doubled quotes, and backslashes, which have no special
  // meaning.
  const std::string rec = compile(
      "\xEF\xBB\xBF"  // a byte-order mark
      "; a comment\r\n"
      "   # another, indented\r\n"
      "sysopname \"J\xC3\xBCrgen \"\"JM\"\" M\xC3\xBCller\"  # UTF-8, quotes\r\n"
      "NETMAILDIR C:\\FD\\NETMAIL ; DOS path\r\n"
      "\r\n"
      "transitclearcrash ON\n"
      "HighlightColour 0x1E\n"
      "Aka 2:240/5 \n"  // point and the rest default
      "Point Bob 30000 7\n");
  // 18 characters: the two ü are one byte each, 0x81, and each doubled quote has become one.
  EXPECT_EQ(std::string("\x12J\x81rgen \"JM\" M\x81ller"),
            rec.substr(SysLayout::kSysopName, 19));
  EXPECT_EQ(std::string("\x0d"
                        "C:\\FD\\NETMAIL"),
            rec.substr(SysLayout::kNetmailDir, 14));
  EXPECT_EQ(1, uint8_t(rec[int(SysByte::transitClearCrash)]));
  EXPECT_EQ(0x1E, uint8_t(rec[int(SysByte::highlightColour)]));
  // The omitted values get their defaults: an AKA is active, a point has 4D off and REMAP on.
  const SystemConfig c = decodeConfig(bytes(rec));
  EXPECT_EQ(1, c.akaCount);
  EXPECT_EQ(0, c.akas[0].point);
  EXPECT_EQ(1, c.akas[0].active);
  EXPECT_EQ(0, c.points[0].fourD);
  EXPECT_EQ(1, c.points[0].remap);
  // A file in code page 437 (not UTF-8) is taken byte for byte.
  EXPECT_EQ(std::string("\x06J\x81rgen"),
            compile("SysopName J\x81rgen\n").substr(SysLayout::kSysopName, 7));
}

TEST(ConfigText, DumpNamesBytesItCannotWrite) {
  SystemConfig c;
  c.sysopName = "a\x01z";
  std::vector<std::string> notes;
  const std::string text = formatConfigText(c, "t", &notes);
  // The keyword is padded to 22 columns and one blank follows, so 14 blanks stand between
  // SysopName and its value.
  EXPECT_NE(std::string::npos, text.find("SysopName              a?z"));
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ("SysopName: the control byte 1 is written as \"?\"", notes[0]);
}

std::string lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

struct BadCase {
  std::string text;
  int line;
  std::string message;
};

TEST(ConfigText, BadInputNamesTheLineAndTheLimit) {
  // The first is one longer than the 40 of a path or domain, the second one longer than the 35 of
  // a name.
  const std::string p41(41, 'p'), n36(36, 'n');
  // The limits are tried one step past the last good value: 36 characters for 35, 256 for a byte,
  // entry 51 of 50 points. In the table cases the lines before the last are accepted, so the error
  // is on the last line.
  const BadCase kCases[] = {
      {"Sysop Ann\n", 1, "unknown keyword \"Sysop\"; did you mean SysopName?"},
      {"Adress 2:240/5\n", 1, "unknown keyword \"Adress\"; did you mean Address?"},
      {"NetmailDirectory /x\n", 1,
       "unknown keyword \"NetmailDirectory\"; did you mean NetmailDir?"},
      {"Frobnicate 1\n", 1, "unknown keyword \"Frobnicate\""},
      {"SysopName \"" + n36 + "\"\n", 1,
       "SysopName: the name is 36 characters long; the field holds 35"},
      {"NetmailDir /" + p41 + "\n", 1,
       "NetmailDir: the path is 42 characters long; the field holds 40"},
      {"AreaFixAltName " + std::string(21, 'r') + "\n", 1,
       "AreaFixAltName: the name is 21 characters long; the field holds 20"},
      {"Alias \"" + n36 + "\"\n", 1,
       "Alias: the name is 36 characters long; the field holds 35"},
      {"Point " + std::string(24, 'n') + " 1 2\n", 1,
       "Point: the name is 24 characters long; the field holds 23"},
      {"Nodelist NODELIST.1234\n", 1,
       "Nodelist: the file name is 13 characters long; the field holds 12"},
      {"Aka 2:240/5@a-domain-of-14\n", 1,
       "Aka: the domain is 14 characters long; the field holds 13"},
      {lines("Alias Ann", 11), 11, "Alias: entry 11 does not fit; the table holds 10"},
      {lines("Nodelist N", 11), 11,
       "Nodelist: entry 11 does not fit; the table holds 10"},
      {lines("Aka 1:2/3", 11), 11, "Aka: entry 11 does not fit; the table holds 10"},
      {lines("Point P 1 2", 51), 51, "Point: entry 51 does not fit; the table holds 50"},
      {lines("ListedNode 1:2/3", 101), 101,
       "ListedNode: entry 101 does not fit; the table holds 100"},
      {"Address 2:240\n", 1, "Address: \"2:240\" is not an address zone:net/node.point"},
      {"Address 2:240/5.x\n", 1,
       "Address: \"2:240/5.x\" is not an address zone:net/node.point"},
      {"Address 70000:1/1\n", 1,
       "Address: \"70000:1/1\" is not an address zone:net/node.point"},
      {"Address 2:240/5@fidonet\n", 1,
       "Address: \"2:240/5@fidonet\": the domain is not part of the address; write it "
       "on a line of its own: Domain fidonet"},
      {"Aka 2/240.5\n", 1, "Aka: \"2/240.5\" is not an address zone:net/node.point"},
      {"ListedNode 2:240/5.1\n", 1,
       "ListedNode: \"2:240/5.1\": a listed node has no point number"},
      {"ClearOrphan maybe\n", 1, "ClearOrphan: \"maybe\" is not yes or no"},
      {"Alias Ann yes perhaps\n", 1, "Alias: \"perhaps\" is not yes or no"},
      {"AreaFixExitCode 256\n", 1,
       "AreaFixExitCode: \"256\" is not a number from 0 to 255"},
      {"PointNet -1\n", 1, "PointNet: \"-1\" is not a number from 0 to 65535"},
      {"TimeZone 40000\n", 1, "TimeZone: \"40000\" is not a number from -32768 to 32767"},
      {"NormalColour 0xZZ\n", 1, "NormalColour: \"0xZZ\" is not a number from 0 to 255"},
      {"SysopName Ann Example\n", 1,
       "SysopName: takes one value, a text (quote a text that holds blanks)"},
      {"NoVia\n", 1, "NoVia: takes one value, yes or no"},
      {"NoVia yes no\n", 1, "NoVia: takes one value, yes or no"},
      {"Domain " + p41 + "\n", 1,
       "Domain: the domain is 41 characters long; the field holds 40"},
      {"SysopName \"Ann\n", 1, "a quoted value is not closed"},
      {"SysopName \"\xE2\x82\xAC uro\"\n", 1,
       "SysopName: the character U+20AC has no code page 437 form"},
      {"SysopName \"a\tb\"\n", 1, "SysopName: a control character in the name"},
      {"Alias Ann yes\n", 1, "Alias: expected NAME [ON ON]"},
      {"Point Bob 1\n", 1, "Point: expected NAME POINTNET NUMBER [4D [REMAP]]"},
      {"ListedNode 1:2/3 1:2/4\n", 1, "ListedNode: expected ZONE:NET/NODE"},
      {"NoVia yes\n\nnovia no\n", 3, "NoVia: given twice (first on line 1)"},
  };
  for (const BadCase& c : kCases) {
    ParsedConfig p = parseConfigText(c.text);
    // Exactly one error per text, so a bad line must not be reported a second time. The assertion
    // also guards errors[0] below.
    ASSERT_EQ(1u, p.errors.size()) << c.message;
    EXPECT_EQ(c.line, p.errors[0].line) << c.message;
    EXPECT_EQ(c.message, p.errors[0].message);
  }
}

TEST(ConfigText, EveryBadLineIsReported) {
  ParsedConfig p = parseConfigText("Address 2:240/5\nFoo 1\nNoVia yes\nNoVia x\nBar\n");
  ASSERT_EQ(3u, p.errors.size());
  EXPECT_EQ(2, p.errors[0].line);
  EXPECT_EQ(4, p.errors[1].line);
  EXPECT_EQ(5, p.errors[2].line);
}

}  // namespace

namespace {

// The manual page lists every keyword with the offset of its field.
TEST(ConfigText, TheManualNamesEveryKeywordAndItsOffset) {
  const std::string man = readBytes(VELMOR_SOURCE_DIR "/man/velmorcfg.1");
  // With an empty text every search below would fail and hide the real cause, a manual page that
  // was not read.
  ASSERT_FALSE(man.empty());
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    if (k.kind == Kind::Heading) continue;
    // The blanks on both sides keep a keyword from matching inside a longer one, as Point would in
    // PointNet.
    std::string word = " ";
    word.append(k.name).append(" ");
    // Starts at the keywords section, so a mention earlier in the page doesn't count. If the
    // section heading is not found, the search starts at npos and finds nothing, and the assertion
    // fails.
    const size_t at = man.find(word, man.find("\n.SH KEYWORDS"));
    ASSERT_NE(std::string::npos, at) << k.name;
    // The entry ends where the next one begins. Behind the last entry there may be no further .TP;
    // the length is then so large that substr takes the rest of the page.
    const size_t block = man.find("\n.TP", at);
    EXPECT_NE(std::string::npos,
              man.substr(at, block - at).find(' ' + std::to_string(k.offset)))
        << k.name << " at " << k.offset;
  }
}

}  // namespace
