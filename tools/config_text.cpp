// SPDX-License-Identifier: GPL-2.0-or-later
// Compiling a configuration text into the record, and writing a record as text.
#include "tools/config_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "context/address.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tools/config_keywords.h"

namespace {

using SC = SystemConfig;

// ---- Reading -------------------------------------------------------------------

struct Token {
  std::string text;  // as written, quotes removed
};

// The rest of a quoted token, from line[*i] (the character after its opening quote) to
// its closing quote, which *i is left past; "" inside stands for one quote. False when
// the quote is not closed.
bool readQuoted(std::string_view line, size_t* i, std::string* text) {
  // Each pass takes one character, or one pair of quotes. Running off the end of the line means
  // that no closing quote came, which the caller reports as an error.
  while (*i < line.size()) {
    if (line[*i] != '"') {
      *text += line[(*i)++];
      continue;
    }
    // The pair is looked for before the single quote is taken as the end; in the other order
    // "a""b" would stop after a instead of giving a"b.
    if (*i + 1 < line.size() && line[*i + 1] == '"') {
      *text += '"';
      *i += 2;
      continue;
    }
    // No blank is required after the closing quote, so "a"b on a line gives the two tokens a and
    // b.
    ++*i;
    return true;
  }
  return false;
}

// Splits a line into tokens: blanks separate them, a double-quoted token may hold
// blanks ("" inside quotes is one quote), and a token that starts with "#" or ";"
// begins a comment. False when a quote is left open.
bool tokenize(std::string_view line, std::vector<Token>* tokens) {
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Comment signs count only here, where a token would begin: a#b is one token, while a #b is
    // the token a and a comment. The Writer relies on this and quotes a text only for a leading
    // sign.
    if (i == line.size() || line[i] == '#' || line[i] == ';') return true;
    Token t;
    // A quote has its meaning only as the first character of a token. Inside an unquoted token it
    // is an ordinary character, so ab"c d" splits at the blank into ab"c and d".
    if (line[i] == '"') {
      ++i;
      if (!readQuoted(line, &i, &t.text)) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.text += line[i++];
    }
    // A pair of quotes with nothing between them still adds a token, with empty text. So "" counts
    // as a value given, which differs from giving none.
    tokens->push_back(std::move(t));
  }
}

// Edit distance of two words, ignoring case.
int distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table is enough. After pass i, row[j] is the distance between the
  // first i letters of a and the first j letters of b; before the first pass it is j, the letters
  // to insert.
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    // The previous row's value at j - 1, which the loop overwrites before it is needed; it has to
    // be saved first.
    int diagonal = row[0];
    row[0] = int(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      const bool same = sameNameNoCase(a.substr(i - 1, 1), b.substr(j - 1, 1));
      // The cheapest of dropping a letter, inserting one, and replacing one, which costs nothing
      // when the letters agree. Adress against Address comes to 1, for the missing d.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The keyword a mistyped word most likely means: two edits away at most, or one that
// begins the word or that the word begins (four letters at least). Null when none.
const char* nearestKeyword(std::string_view word) {
  const char* best = nullptr;
  // One more than the largest distance accepted. As the comparison below is strict, the first
  // keyword in table order wins a tie.
  int bestDistance = 3;
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    if (k.kind == Kind::Heading) continue;
    const std::string_view name = k.name;
    int d = distance(word, name);
    const size_t common = std::min(word.size(), name.size());
    // Sysop is four edits from SysopName, but its five letters begin the name, so it is rated 2
    // and still suggested. A real distance of 2 or less is left as it is.
    if (d > 2 && common >= 4 &&
        sameNameNoCase(word.substr(0, common), name.substr(0, common)))
      d = 2;
    if (d < bestDistance) best = k.name, bestDistance = d;
  }
  return best;
}

// A decimal number, or hexadecimal after "0x", within [lo, hi].
bool parseNumber(std::string_view s, long lo, long hi, long* value) {
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && s[0] == '-') negative = true, ++i;
  int base = 10;
  // At least one digit must follow the prefix. A bare 0x is therefore read as decimal and fails at
  // the x. The sign comes before the prefix, so -0x10 is -16.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
    base = 16, i += 2;
  // Turns away an empty value and a lone minus sign.
  if (i == s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    // The base decides which digits count: F is 15, good after 0x but refused in a decimal number.
    // The 99 for other characters fails in both bases.
    if (d >= base) return false;
    v = v * base + d;
    // Stops long digit strings before v can overflow: v is at most 100000 when it is multiplied,
    // and the bound lies above 65535, the largest limit that the callers pass.
    if (v > 100000) return false;
  }
  *value = negative ? -v : v;
  // The number is stored even when it is out of range, so a caller may use it only after a true
  // result.
  return *value >= lo && *value <= hi;
}

// No value is kept apart from 0, so that a word such as maybe becomes an error and not a silent
// no.
std::optional<uint8_t> parseFlag(std::string_view s) {
  for (const char* on : {"yes", "on", "true", "1"})
    if (sameNameNoCase(s, on)) return 1;
  for (const char* off : {"no", "off", "false", "0"})
    if (sameNameNoCase(s, off)) return 0;
  return std::nullopt;
}

// Gathers one configuration text into a record. parseLine is called for the lines in order, since
// repeated keywords and table entries are judged against the lines before; takeResult follows
// after the last line. A refused line adds an error and the parser goes on with the next.
class Parser {
 public:
  explicit Parser(bool utf8) : utf8_(utf8) {}

  void parseLine(int number, std::string_view text);
  // Moves the errors out of the parser, so it is meant to be called once, at the end.
  ParsedConfig takeResult() { return {config_, std::move(errors_)}; }

 private:
  // key_ is empty until the keyword of the line is known, so messages on an open quote or an
  // unknown keyword carry no prefix.
  void error(const std::string& message) { errors_.push_back({lineNo_, key_ + message}); }
  bool readText(const std::string& value, const char* what, int capacity,
                std::string* out);
  bool readNumberIn(const std::string& value, long lo, long hi, long* out);
  bool readFlag(const std::string& value, uint8_t* out);
  bool readAddress(const std::string& value, MsgAddress* out);
  void applySetting(const Keyword& k, const std::vector<Token>& values);
  void applyText(const Keyword& k, const std::string& value);
  void applyAddress(const std::string& value);
  void addTableEntry(const Keyword& k, const std::vector<Token>& values);
  // True when `values` has from lo to hi values; an error that names `form` otherwise.
  bool countIn(const std::vector<Token>& values, size_t lo, size_t hi, const char* form);
  void addAlias(const std::vector<Token>& values);
  void addNodelist(const std::vector<Token>& values);
  void addAka(const std::vector<Token>& values);
  void addPoint(const std::vector<Token>& values);
  void addListedNode(const std::vector<Token>& values);

  // Holds for the whole text; lines are not judged one by one.
  bool utf8_;
  int lineNo_ = 0;
  std::string key_;  // "Keyword: " for the messages of the current line
  SystemConfig config_;
  std::vector<ConfigTextError> errors_;
  // Indexed like kKeywords. Lines are numbered from 1, which leaves 0 free.
  std::vector<int> firstLine_ = std::vector<int>(size_t(kKeywordCount));  // 0: not yet
  // Runs in step with the table counts in config_: both advance only for an entry that was
  // accepted. The capacity check in parseLine rests on that.
  std::vector<int> entries_ = std::vector<int>(size_t(kKeywordCount));    // per table
};

// Converts first and measures afterwards, because capacity counts code page 437 bytes: Jürgen is
// seven bytes in UTF-8 but takes six in the field. *out may already be changed when this fails, so
// callers pass a temporary and copy it on success.
bool Parser::readText(const std::string& value, const char* what, int capacity,
                      std::string* out) {
  std::string bad;
  if (!utf8_) {
    *out = value;
  } else if (!utf8ToCp437(value, out, &bad)) {
    error(std::string("the character ") + bad + " has no code page 437 form");
    return false;
  }
  // The cast matters where char is signed: without it the letters from 0x80 up would be negative
  // and pass for control characters. A tab inside quotes is caught here.
  for (char c : *out)
    if (uint8_t(c) < 0x20 || c == 0x7F) {
      error(std::string("a control character in the ") + what);
      return false;
    }
  if (int(out->size()) > capacity) {
    error(std::string("the ") + what + " is " + std::to_string(out->size()) +
          " characters long; the field holds " + std::to_string(capacity));
    return false;
  }
  return true;
}

bool Parser::readNumberIn(const std::string& value, long lo, long hi, long* out) {
  if (parseNumber(value, lo, hi, out)) return true;
  error("\"" + value + "\" is not a number from " + std::to_string(lo) + " to " +
        std::to_string(hi));
  return false;
}

// Writes *out only for a valid value, so callers can pass a field of the record or of an entry
// directly and it keeps its value on an error.
bool Parser::readFlag(const std::string& value, uint8_t* out) {
  std::optional<uint8_t> f = parseFlag(value);
  if (!f) {
    error("\"" + value + "\" is not yes or no");
    return false;
  }
  *out = *f;
  return true;
}

bool Parser::readAddress(const std::string& value, MsgAddress* out) {
  if (parseAddressStrict(value, out)) return true;
  error("\"" + value + "\" is not an address zone:net/node.point");
  return false;
}

void Parser::parseLine(int number, std::string_view raw) {
  lineNo_ = number;
  // Otherwise an error found before the new keyword is known would carry the keyword of an earlier
  // line.
  key_.clear();
  std::vector<Token> tokens;
  if (!tokenize(raw, &tokens)) {
    error("a quoted value is not closed");
    return;
  }
  if (tokens.empty()) return;
  const std::string& word = tokens[0].text;
  int index = -1;
  // Headings share the table but their name is a section title, so they must not match as
  // keywords.
  for (int i = 0; i < kKeywordCount && index < 0; ++i)
    if (kKeywords[i].kind != Kind::Heading && sameNameNoCase(word, kKeywords[i].name))
      index = i;
  if (index < 0) {
    const char* near = nearestKeyword(word);
    error("unknown keyword \"" + word + "\"" +
          (near ? "; did you mean " + std::string(near) + "?" : std::string()));
    return;
  }
  const Keyword& k = kKeywords[index];
  // Messages show the keyword as the table spells it: a second line "novia no" is reported under
  // NoVia.
  key_ = std::string(k.name) + ": ";
  std::vector<Token> values(tokens.begin() + 1, tokens.end());
  // Rests on the order of Kind, with the table kinds last.
  if (k.kind >= Kind::Aliases) {
    // Has to come before addTableEntry, since the add methods store at the current count without
    // checking for room. With ten aliases accepted, the next Alias line is reported as entry 11.
    if (entries_[index] == tableCapacity(k.kind)) {
      error("entry " + std::to_string(entries_[index] + 1) +
            " does not fit; the table holds " + std::to_string(tableCapacity(k.kind)));
      return;
    }
    // The add methods return nothing, so a refused entry is recognised by the grown error list. It
    // takes up no place: a bad Alias line among ten good ones does not push out the tenth.
    const size_t before = errors_.size();
    addTableEntry(k, values);
    if (errors_.size() == before) ++entries_[index];
    return;
  }
  if (firstLine_[index] != 0) {
    error("given twice (first on line " + std::to_string(firstLine_[index]) + ")");
    return;
  }
  // Noted before the value is looked at, so a keyword counts as given even when its value turns
  // out to be bad, and a second line for it is reported as a repeat.
  firstLine_[index] = number;
  applySetting(k, values);
}

void Parser::applySetting(const Keyword& k, const std::vector<Token>& values) {
  // Indexed by Kind, from Heading to Address; a kind added before Aliases needs its words at the
  // same place here. Table kinds don't reach this method.
  static const char* const kWant[] = {"",         "a text",   "yes or no", "a number",
                                      "a colour", "a number", "a number",  "an address"};
  if (values.size() != 1) {
    // Only a text with too many values gets the hint: SysopName Ann Example arrives as two values,
    // which quotes would join.
    const bool hint = !values.empty() && k.kind == Kind::Text;
    error(std::string("takes one value, ") + kWant[int(k.kind)] +
          (hint ? " (quote a text that holds blanks)" : ""));
    return;
  }
  const std::string& v = values[0].text;
  SystemConfig& c = config_;
  long n = 0;
  // Each kind uses one member pointer of the keyword's row: u8 for Flag, Byte and Colour, u16 for
  // Word, s16 for Signed. A row of that kind must have it set, as it is followed without a check.
  switch (k.kind) {
    case Kind::Text:
      applyText(k, v);
      return;
    case Kind::Flag:
      readFlag(v, &(c.*k.u8));
      return;
    case Kind::Byte:
    case Kind::Colour:
      // The range check comes before the narrowing cast, so 256 is an error and not 0.
      if (readNumberIn(v, 0, 255, &n)) c.*k.u8 = uint8_t(n);
      return;
    case Kind::Word:
      if (readNumberIn(v, 0, 65535, &n)) c.*k.u16 = uint16_t(n);
      return;
    case Kind::Signed:
      if (readNumberIn(v, -32768, 32767, &n)) c.*k.s16 = int16_t(n);
      return;
    case Kind::Address:
      applyAddress(v);
      return;
    default:
      return;
  }
}

void Parser::applyText(const Keyword& k, const std::string& value) {
  // The member pointer that is set tells the size of the field; a row with neither path nor name35
  // is taken as a 20-character name.
  const int cap = k.path ? 40 : k.name35 ? 35 : 20;
  // The domain is stored in a PathText like the directories, so only the member pointer tells it
  // apart for the message.
  const char* what = !k.path ? "name" : k.path == &SC::domain ? "domain" : "path";
  std::string t;
  if (!readText(value, what, cap, &t)) return;
  if (k.path) config_.*k.path = t;
  if (k.name35) config_.*k.name35 = t;
  if (k.name20) config_.*k.name20 = t;
}

void Parser::applyAddress(const std::string& value) {
  // The main address keeps its domain in a field of its own.
  if (const size_t at = value.find('@'); at != std::string::npos) {
    error("\"" + value + "\": the domain is not part of the address; write it on a " +
          "line of its own: Domain " + value.substr(at + 1));
    return;
  }
  // Read into a local first, so the four address fields change together or not at all.
  MsgAddress a;
  if (!readAddress(value, &a)) return;
  SystemConfig& c = config_;
  c.ownZone = a.zone, c.ownNet = a.net, c.ownNode = a.node, c.ownPoint = a.point;
}

void Parser::addTableEntry(const Keyword& k, const std::vector<Token>& values) {
  switch (k.kind) {
    case Kind::Aliases:
      addAlias(values);
      return;
    case Kind::Nodelists:
      addNodelist(values);
      return;
    case Kind::Akas:
      addAka(values);
      return;
    case Kind::Points:
      addPoint(values);
      return;
    case Kind::ListedNodes:
      addListedNode(values);
      return;
    default:
      return;
  }
}

bool Parser::countIn(const std::vector<Token>& values, size_t lo, size_t hi,
                     const char* form) {
  if (values.size() >= lo && values.size() <= hi) return true;
  error(std::string("expected ") + form);
  return false;
}

void Parser::addAlias(const std::vector<Token>& values) {
  // Two values are refused, as the two switches are given together or left out; a plain range as
  // in countIn could not say that.
  if (values.size() != 1 && values.size() != 3) {
    error("expected NAME [ON ON]");
    return;
  }
  AliasEntry e;
  // An alias given by name alone has both switches on.
  e.enabled = e.applied = 1;
  std::string t;
  if (!readText(values[0].text, "name", 35, &t)) return;
  e.name = t;
  if (values.size() == 3 &&
      (!readFlag(values[1].text, &e.enabled) || !readFlag(values[2].text, &e.applied)))
    return;
  // Reached only when every part was valid. The entry and the count change together here, and the
  // other add methods end the same way.
  config_.aliases[config_.aliasCount++] = e;
}

void Parser::addNodelist(const std::vector<Token>& values) {
  if (!countIn(values, 1, 2, "NAME [ZONE]")) return;
  NodelistEntry e;
  std::string t;
  if (!readText(values[0].text, "file name", 12, &t)) return;
  e.name = t;
  if (values.size() == 2) {
    long n = 0;
    if (!readNumberIn(values[1].text, 0, 65535, &n)) return;
    e.zone = uint16_t(n);
  }
  config_.nodelists[config_.nodelistCount++] = e;
}

void Parser::addAka(const std::vector<Token>& values) {
  if (!countIn(values, 1, 3, "ZONE:NET/NODE.POINT[@DOMAIN] [POINTNET [ACTIVE]]")) return;
  AkaEntry e;
  e.active = 1;
  const std::string& v = values[0].text;
  const size_t at = v.find('@');
  MsgAddress a;
  // Without an "@", at is npos and substr gives the whole value. 21:1/999.0@fsxnet is split into
  // the address 21:1/999.0 and the domain fsxnet.
  if (!readAddress(v.substr(0, at), &a)) return;
  e.zone = a.zone, e.net = a.net, e.node = a.node, e.point = a.point;
  if (at != std::string::npos) {
    std::string t;
    if (!readText(v.substr(at + 1), "domain", 13, &t)) return;
    e.domain = t;
  }
  // The optional values go by position: ACTIVE can be given only after POINTNET.
  if (values.size() >= 2) {
    long n = 0;
    if (!readNumberIn(values[1].text, 0, 65535, &n)) return;
    e.pointNet = uint16_t(n);
  }
  if (values.size() == 3 && !readFlag(values[2].text, &e.active)) return;
  config_.akas[config_.akaCount++] = e;
}

void Parser::addPoint(const std::vector<Token>& values) {
  if (!countIn(values, 3, 5, "NAME POINTNET NUMBER [4D [REMAP]]")) return;
  PointEntry e;
  // REMAP is on when left out.
  e.remap = 1;
  std::string t;
  if (!readText(values[0].text, "name", 23, &t)) return;
  e.name = t;
  long n = 0;
  if (!readNumberIn(values[1].text, 0, 65535, &n)) return;
  e.pointNet = uint16_t(n);
  if (!readNumberIn(values[2].text, 0, 65535, &n)) return;
  e.pointNumber = uint16_t(n);
  if (values.size() >= 4 && !readFlag(values[3].text, &e.fourD)) return;
  if (values.size() == 5 && !readFlag(values[4].text, &e.remap)) return;
  config_.points[config_.pointCount++] = e;
}

void Parser::addListedNode(const std::vector<Token>& values) {
  if (!countIn(values, 1, 1, "ZONE:NET/NODE")) return;
  const std::string& v = values[0].text;
  if (v.find('@') != std::string::npos) {
    error("\"" + v + "\": a listed node has no domain");
    return;
  }
  MsgAddress a;
  if (!readAddress(v, &a)) return;
  // Only a point other than 0 is refused, so 2:240/5.0 is taken like 2:240/5. The entry has no
  // field in which a point could be kept.
  if (a.point != 0) {
    error("\"" + v + "\": a listed node has no point number");
    return;
  }
  config_.extraNodes[config_.extraNodeCount++] = {a.zone, a.net, a.node};
}

// ---- Writing -------------------------------------------------------------------

class Writer {
 public:
  // notes may be null: control bytes are then replaced without a report. Otherwise the vector must
  // outlive the Writer.
  explicit Writer(std::vector<std::string>* notes) : notes_(notes) {}
  std::string out;

  void writeComment(std::string_view lines) {
    size_t start = 0;
    while (start < lines.size()) {
      size_t end = lines.find('\n', start);
      if (end == std::string_view::npos) end = lines.size();
      out += "# ";
      out.append(lines.substr(start, end - start));
      out += '\n';
      // Steps over the newline. At the end of the text this lands one past its size, which ends
      // the loop, and an empty text writes nothing.
      start = end + 1;
    }
  }
  // A text value, quoted when it must be.
  std::string value(std::string_view cp437, const std::string& where) {
    // Control bytes are replaced before the conversion, while a byte is still a character. The
    // result then holds no tab or newline that could split the token or the line.
    std::string s(cp437);
    for (char& ch : s)
      if (uint8_t(ch) < 0x20 || ch == 0x7F) {
        if (notes_)
          notes_->push_back(where + ": the control byte " + std::to_string(uint8_t(ch)) +
                            " is written as \"?\"");
        ch = '?';
      }
    s = cp437ToUtf8(s);
    // An empty value needs quotes to count as a value at all, and a leading "#" or ";" would begin
    // a comment. Blanks and quotes are looked for next; signs further inside do no harm.
    bool quote = s.empty() || s[0] == '#' || s[0] == ';';
    for (char ch : s) quote = quote || ch == ' ' || ch == '"';
    if (!quote) return s;
    std::string q = "\"";
    // Inner quotes are doubled, which readQuoted undoes: A "B" is written as "A ""B""".
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
  }
  // One setting line, its offset as a trailing comment.
  void writeSetting(std::string_view keyword, const std::string& values, int offset) {
    std::string line(keyword);
    // Lines the values up after 22 columns and a blank; a longer keyword is kept whole and
    // followed by one blank.
    if (line.size() < 22) line.resize(22, ' ');
    line += " " + values;
    // The offset begins at column 57, or two blanks after a longer line. The blanks also make the
    // "#" start a token, so that tokenize takes the offset as a comment and not as part of the
    // value.
    line.resize(std::max<size_t>(line.size() + 2, 56), ' ');
    out += line + "# offset " + std::to_string(offset) + "\n";
  }

 private:
  std::vector<std::string>* notes_;
};

std::string yesNo(uint8_t v) { return v ? "yes" : "no"; }

// Where a table's count and entries lie, for the comment above it.
std::string tableNote(const Keyword& k) {
  // The entry sizes named here must agree with the steps that writeKeyword uses for the offset of
  // each entry: 38, 15, 26, 30 and 6 bytes.
  switch (k.kind) {
    case Kind::Aliases:
      return "The count is at offset 866; entries of 38 bytes.";
    case Kind::Nodelists:
      return "The count is at offset 850; entries of 15 bytes.";
    case Kind::Akas:
      return "The count is at offset 860; entries of 26 bytes.";
    case Kind::Points:
      return "The count is at offset 848; entries of 30 bytes.";
    case Kind::ListedNodes:
      return "The count is at offset 2860; entries of 6 bytes.";
    default:
      return "";
  }
}

// The reverse of applySetting and addTableEntry: values are written in the order in which those
// read them, optional ones included. A change to one side needs the same change to the other, or a
// written text no longer compiles to the same record.
void writeKeyword(Writer& w, const Keyword& k, const SystemConfig& c) {
  char hex[8];
  const int o = k.offset;
  switch (k.kind) {
    case Kind::Text: {
      std::string_view v = k.path     ? (c.*k.path).view()
                           : k.name35 ? (c.*k.name35).view()
                                      : (c.*k.name20).view();
      w.writeSetting(k.name, w.value(v, k.name), o);
      return;
    }
    case Kind::Flag:
      w.writeSetting(k.name, yesNo(c.*k.u8), o);
      return;
    case Kind::Byte:
      w.writeSetting(k.name, std::to_string(c.*k.u8), o);
      return;
    case Kind::Colour:
      std::snprintf(hex, sizeof hex, "0x%02X", unsigned(c.*k.u8));
      w.writeSetting(k.name, hex, o);
      return;
    case Kind::Word:
      w.writeSetting(k.name, std::to_string(c.*k.u16), o);
      return;
    case Kind::Signed:
      w.writeSetting(k.name, std::to_string(c.*k.s16), o);
      return;
    case Kind::Address:
      w.writeSetting(k.name,
                     fullAddressText({c.ownZone, c.ownNet, c.ownNode, c.ownPoint}), o);
      return;
    case Kind::Aliases:
      // One line per entry, none for an empty table. The offset moves on with the entry: the third
      // alias, i = 2, lies 76 bytes after the first.
      for (int i = 0; i < c.aliasCount; ++i) {
        const AliasEntry& e = c.aliases[i];
        const std::string name = w.value(e.name.view(), "Alias " + std::to_string(i + 1));
        w.writeSetting(k.name, name + " " + yesNo(e.enabled) + " " + yesNo(e.applied),
                       o + 38 * i);
      }
      return;
    case Kind::Nodelists:
      for (int i = 0; i < c.nodelistCount; ++i) {
        const NodelistEntry& e = c.nodelists[i];
        const std::string name =
            w.value(e.name.view(), "Nodelist " + std::to_string(i + 1));
        w.writeSetting(k.name, name + " " + std::to_string(e.zone), o + 15 * i);
      }
      return;
    case Kind::Akas:
      for (int i = 0; i < c.akaCount; ++i) {
        const AkaEntry& e = c.akas[i];
        std::string a = fullAddressText({e.zone, e.net, e.node, e.point});
        // The domain is joined on before the quoting, so that a domain with a blank stays in one
        // token with its address. addAka splits at the first "@", which is this one.
        if (!e.domain.empty()) {
          a += '@';
          a.append(e.domain.view());
        }
        a = w.value(a, "Aka " + std::to_string(i + 1));
        w.writeSetting(k.name,
                       a + " " + std::to_string(e.pointNet) + " " + yesNo(e.active),
                       o + 26 * i);
      }
      return;
    case Kind::Points:
      for (int i = 0; i < c.pointCount; ++i) {
        const PointEntry& e = c.points[i];
        const std::string name = w.value(e.name.view(), "Point " + std::to_string(i + 1));
        w.writeSetting(k.name,
                       name + " " + std::to_string(e.pointNet) + " " +
                           std::to_string(e.pointNumber) + " " + yesNo(e.fourD) + " " +
                           yesNo(e.remap),
                       o + 30 * i);
      }
      return;
    case Kind::ListedNodes:
      for (int i = 0; i < c.extraNodeCount; ++i) {
        const ExtraNodeEntry& e = c.extraNodes[i];
        w.writeSetting(k.name, zoneNetNodeText(e.zone, e.net, e.node), o + 6 * i);
      }
      return;
    // formatConfigText writes the headings itself.
    case Kind::Heading:
      return;
  }
}

}  // namespace

ParsedConfig parseConfigText(std::string_view text) {
  // Left in place, the byte-order mark would become part of the first keyword.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Judged on the whole text: one ill-formed sequence anywhere makes every line code page 437.
  Parser parser(isUtf8(text));
  std::vector<std::string> lines = splitTextLines(text);
  for (size_t i = 0; i < lines.size(); ++i) parser.parseLine(int(i + 1), lines[i]);
  return parser.takeResult();
}

namespace {

// The setting lines of one keyword in `config`, as formatConfigText writes them.
std::string keywordLines(const Keyword& k, const SystemConfig& config,
                         std::vector<std::string>* notes) {
  // A Writer of its own keeps the lines of this keyword apart, so that formatConfigText can
  // compare them with those of another record.
  Writer w(notes);
  writeKeyword(w, k, config);
  return w.out;
}

// Each line with ";" in front: an example the sysop turns on by removing it.
std::string commentedOut(const std::string& lines) {
  std::string out;
  for (const std::string& line : splitTextLines(lines)) out += ";" + line + "\n";
  return out;
}

}  // namespace

std::string formatConfigText(const SystemConfig& config, std::string_view heading,
                             std::vector<std::string>* notes,
                             const SystemConfig* examples) {
  Writer w(notes);
  w.writeComment(heading);
  w.writeComment(
      "One keyword and its values per line; \"#\" or \";\" begins a comment. Keywords\n"
      "ignore case. Switches are yes or no, addresses zone:net/node.point; a text that\n"
      "holds blanks is written in double quotes. Tables are repeated keywords. A\n"
      "keyword that is left out is zero, empty or no. Compile the text into the\n"
      "record with: velmorcfg compile THIS-FILE [VELMOR.SYS]");
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    if (k.kind == Kind::Heading) {
      std::string title = "---- " + std::string(k.name) + " ";
      // Together with "# " the rule is 80 columns wide.
      title.resize(78, '-');
      w.out += "\n";
      w.writeComment(title);
      if (*k.help) w.writeComment(k.help);
      continue;
    }
    if (*k.help) {
      w.out += "\n";
      w.writeComment(k.help);
    }
    if (k.kind >= Kind::Aliases) w.writeComment(tableNote(k));
    // A keyword left at zero, empty or no shows the example's value, and a table the
    // example's further entries, commented out.
    std::string lines = keywordLines(k, config, notes);
    if (examples) {
      static const SystemConfig kZero{};
      // No notes here or for the zero record: only bytes of config itself are to be reported.
      const std::string example = keywordLines(k, *examples, nullptr);
      // Compares with a zero record and not with an empty string, since a setting left at no still
      // writes a line. The second case is a table whose live entries open the example's table: one
      // live Nodelist line stays, and the example's second follows commented out.
      if (lines == keywordLines(k, kZero, nullptr) && example != lines)
        lines = commentedOut(example);
      else if (example.size() > lines.size() && example.starts_with(lines))
        lines += commentedOut(example.substr(lines.size()));
    }
    w.out += lines;
  }
  return w.out;
}

namespace {

// The settings that velmorcfg init leaves on: with its own name, address,
// directories and nodelists in place, a system runs on them as they are. The places
// are those of a Debian system: /var/spool/ftn is the home of the user ftn, whom
// the mailer and the tosser run as, so velmor run as ftn may write them all.
constexpr const char* kExampleLive =
    "SysopName \"Ann Example\"\n"
    "Address 2:2448/400.0\n"
    "Domain fidonet\n"
    "NetmailDir /var/spool/ftn/msg/netmail\n"
    "NodelistDir /var/spool/ftn/nodelist\n"
    "SystemDir /var/spool/ftn/velmor\n"
    "RecMailDir /var/spool/ftn/msg/rec\n"
    "BadMailDir /var/spool/ftn/msg/velmorbad\n"
    "TransitClearCrash yes\n"
    "TransitClearFileAttach yes\n"
    "TransitSetPrivate yes\n"
    "ClearInTransit yes\n"
    "ClearOrphan yes\n"
    "DeleteFileRequests yes\n"
    "EchomailCheck yes\n"
    "CopyBadMail yes\n"
    "TimeZone 99\n"
    "HandleReceivedMail yes\n"
    "KeepReceivedMail yes\n"
    "KeepSentMail yes\n"
    "Nodelist NODELIST.??? 0\n"
    "CompilePrivateNodes yes\n"
    "CompileHeldNodes yes\n"
    "LanguageMarker 1\n"
    "SecondLanguageMarker 1\n";

// What a system with aliases, points, a second network and robots adds; init shows
// it commented out, since each of these changes what happens to mail.
constexpr const char* kExampleMore =
    "Alias \"Ann E.\" yes yes\n"
    "Alias \"A. Example\" yes yes\n"
    "PointNet 32448\n"
    "LogFile /var/spool/ftn/log/velmor.log\n"
    "PointRemapping yes\n"
    "Point \"Bob Point\" 32448 1 no yes\n"
    "Point \"Carol Point\" 32448 2 yes yes\n"
    "Aka 21:1/999.0@fsxnet 0 yes\n"
    "Nodelist FSXNET.??? 21\n"
    "ListedNode 2:2448/999\n"
    "AreaFixExitCode 5\n"
    "RaidExitCode 6\n";

}  // namespace

SystemConfig exampleConfig() { return parseConfigText(kExampleLive).config; }

// Both parts pass through one parser, so the second may repeat table keywords of the first but no
// single setting, which would be an error. The live entries come first in each table, as
// formatConfigText needs to show the rest behind them.
SystemConfig exampleSystem() {
  return parseConfigText(std::string(kExampleLive) + kExampleMore).config;
}

std::string exampleConfigText() {
  const SystemConfig more = exampleSystem();
  return formatConfigText(
      exampleConfig(),
      "Velmor configuration: an example. Set SysopName, Address, NetmailDir,\n"
      "NodelistDir, SystemDir, RecMailDir, BadMailDir and the Nodelist lines for\n"
      "your system. The places are those of a Debian system, under /var/spool/ftn,\n"
      "the home of the user ftn that the mailer and the tosser run as; SystemDir\n"
      "holds the log, the templates and REMIND.SYS.\n"
      "A line that begins with \";\" is an example that is off: remove the \";\" to\n"
      "use it.",
      nullptr, &more);
}
