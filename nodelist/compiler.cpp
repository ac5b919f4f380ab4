// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist compiler.
#include "nodelist/compiler.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/stop.h"
#include "nodelist/index_file.h"
#include "nodelist/line_ends.h"
#include "nodelist/nodelist_crc.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

constexpr char kNodelistMarker = '\x1E';
constexpr size_t kMaxLine = 255;
constexpr size_t kReadBlock = size_t(64) * 1024;
// The largest nodelist file compiled: many times a whole world list, and a bound for
// a file that never ends (a device behind a symlink).
constexpr uint64_t kMaxNodelistBytes = uint64_t(64) << 20;
constexpr uint8_t kAttrName = 0x0F, kAttrLabels = 0x0E, kAttrNumbers = 0x07;
constexpr int kColLabels = 15, kColZone = 22, kColNet = 38;

// The host path of `name` in the directory `dir` (a host path), found ignoring case.
std::string pathIn(const std::string& dir, std::string_view name) {
  return resolvePath(joinPath(dir, name));
}

// Why the nodelist file `path` could not be opened, for the error number `err`.
std::string unreadableCause(const std::string& path, int err) {
  if (err == ENOENT) return "the nodelist file was not found: looked for " + path;
  return "can't read the nodelist file " + path + ": " + errorText(err);
}

// Opens `path` for reading: only a regular file, reached through a symlink too; a
// FIFO or a device is refused without waiting on it. Empty when it opens, otherwise
// why not.
std::string openNodelist(FileHandle& file, const std::string& path) {
  if (file.tryOpen(path, FileHandle::Access::ReadRegular)) return {};
  return unreadableCause(path, errno);
}

std::string cantAccess(std::string_view name) {
  return "Can't access " + std::string(name) + "! Maybe in use by another program";
}

// A nodelist beyond the bound is not compiled.
std::string tooLarge(Console& con, const std::string& path, std::string_view name) {
  con.writeLine("Can't compile " + std::string(name) +
                "! Larger than 64 MB, the most a nodelist may hold");
  return "the nodelist file " + path + " holds more than " +
         std::to_string(kMaxNodelistBytes) +
         " bytes (64 MB), the most a nodelist may hold";
}

// A nodelist whose text does not give the CRC of its first line is not compiled.
std::string crcMismatch(Console& con, const std::string& path, std::string_view name,
                        const NodelistCrcCheck& crc) {
  con.writeLine("Can't compile " + std::string(name) +
                "! CRC error: incomplete, still being written or damaged");
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "CRC %05u on its first line, %05u in its text",
                unsigned(crc.expected()), unsigned(crc.actual()));
  return "the nodelist file " + path + " is incomplete, still being written or " +
         "damaged (" + numbers + ")";
}

// The progress row of one nodelist file: its name, then the zone and net being read.
// On a terminal the numbers are written in place as they change; elsewhere the row
// is kept and written once, as it finally reads, so a batch log gets one line.
class ProgressRow {
 public:
  ProgressRow(Console& con, std::string_view name) : con_(con), live_(con.isTerminal()) {
    put(1, name, kAttrName);
    put(kColLabels, " Zone:        Network:         ", kAttrLabels);
  }
  void showZone(uint16_t zone) {
    put(kColZone, std::to_string(zone) + " ", kAttrNumbers);
  }
  void showNet(uint16_t net) { put(kColNet, std::to_string(net) + "  ", kAttrNumbers); }
  void finish() {
    if (!live_) {
      size_t end = row_.find_last_not_of(' ');
      con_.write(end == std::string::npos ? std::string() : row_.substr(0, end + 1));
    }
    con_.endLine();
  }

 private:
  // Writes at a column with its own attribute; the console's colour stays as it was.
  void put(int col, std::string_view text, uint8_t attr) {
    if (live_) {
      uint8_t saved = con_.colour();
      con_.gotoColumn(col);
      con_.setColour(attr);
      con_.write(text);
      con_.setColour(saved);
      return;
    }
    size_t at = size_t(col - 1);
    if (row_.size() < at + text.size()) row_.resize(at + text.size(), ' ');
    row_.replace(at, text.size(), text);
  }

  Console& con_;
  bool live_;
  std::string row_;
};

// lineNumber below, read the general way.
[[gnu::noinline]] uint16_t lineNumberSlow(std::string_view afterComma) {
  size_t comma = afterComma.find(',');
  uint16_t value = 0;
  if (comma != std::string_view::npos) readNumber(afterComma.substr(0, comma), &value);
  return value;
}

// The number of a line: the text after the keyword's comma up to the next comma; 0
// when it is not a number or no further comma follows. Nearly every line has one to
// seven plain digits and a comma, read at once as one 64-bit word; anything else
// (blanks, a sign, "$hex", more digits, no comma, under 8 bytes left) goes the general
// way.
[[gnu::always_inline]] inline uint16_t lineNumber(std::string_view afterComma) {
  if constexpr (std::endian::native == std::endian::little) {
    if (afterComma.size() >= 8) {
      uint64_t word;
      std::memcpy(&word, afterComma.data(), 8);
      const uint64_t x = word ^ 0x3030303030303030;  // a digit becomes 0 to 9
      // A byte is no digit when its high half is set, or adding 6 sets it. A carry
      // only runs upwards, so the first byte that is no digit is told right.
      const uint64_t other = (x | (x + 0x0606060606060606)) & 0xF0F0F0F0F0F0F0F0;
      const int digits = std::countr_zero(other) / 8;  // 8 when all are digits
      if (digits >= 1 && digits <= 7 && uint8_t(word >> (8 * digits)) == ',') {
        // The digits moved to the top behind zeros, then paired up twice over.
        uint64_t v = x << (8 * (8 - digits));
        v = v * 10 + (v >> 8);
        v = ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
             ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
            32;
        return uint16_t(v);
      }
    }
  }
  return lineNumberSlow(afterComma);
}

// The records of one nodelist file, line by line.
struct FileCompiler {
  const SystemConfig& c;
  NodelistCompilation& comp;
  ProgressRow& row;
  uint16_t zoneDefault;
  bool zoneSeen = false;

  // The rare records are kept out of line(), which stays small enough to inline.
  [[gnu::noinline]] void pointnetBlock(uint16_t pointnet) {
    putNetMarker(comp.index, pointnet);
    row.showNet(pointnet);
    for (int i = 0; i < c.pointCount; ++i)
      if (c.points[i].pointNet == pointnet)
        putNodeEntry(comp.index, c.points[i].pointNumber);
  }

  [[gnu::noinline]] void zoneLine(std::string_view afterComma) {
    ++comp.zones;
    zoneSeen = comp.zoneFound = true;
    uint16_t zone = lineNumber(afterComma);
    putZoneMarker(comp.index, zone);
    row.showZone(zone);
    if (zone == c.ownZone && c.mainPointNet != 0) pointnetBlock(c.mainPointNet);
    for (int i = 0; i < c.akaCount; ++i)
      if (c.akas[i].zone == zone) pointnetBlock(c.akas[i].pointNet);
    putNetMarker(comp.index, zone);
  }

  [[gnu::noinline]] void netLine(std::string_view afterComma) {
    ++comp.nets;
    if (!zoneSeen) {
      // A regional or partial list: its nets belong to the entry's default zone.
      putZoneMarker(comp.index, zoneDefault);
      putNetMarker(comp.index, zoneDefault);
      zoneSeen = comp.zoneFound = true;
    }
    uint16_t net = lineNumber(afterComma);
    row.showNet(net);
    putNetMarker(comp.index, net);
  }

  [[gnu::always_inline]] void nodeLine(std::string_view line) {
    if (line.empty() || line[0] != ',') return;
    ++comp.nodes;
    putNodeEntry(comp.index, lineNumber(line.substr(1)));
  }

  [[gnu::always_inline]] void line(std::string_view l) {
    if (l.empty()) return;
    // One look at the first byte picks the keyword; node lines and comments, most of
    // a list, need no more.
    switch (l[0]) {
      case ',':
        return nodeLine(l);
      case 'P':
        if (c.compilePrivateNodes && l.starts_with("Pvt")) nodeLine(l.substr(3));
        return;
      case 'H':
        if (c.compileHeldNodes && l.starts_with("Hold")) return nodeLine(l.substr(4));
        if (l.starts_with("Hub,")) return nodeLine(l.substr(3));
        if (l.starts_with("Host,")) return netLine(l.substr(5));
        return;
      case 'Z':
        if (l.starts_with("Zone,")) zoneLine(l.substr(5));
        return;
      case 'R':
        if (l.starts_with("Region,")) netLine(l.substr(7));
        return;
      default:
        return;
    }
  }
};

// Why there is no usable index in the nodelist directory `dir`: first a configured
// nodelist that is not there or can't be read (a mistyped fixed name leaves nothing
// to compile), else what is wrong with VELMOR.IDX itself.
std::string unusableIndexCause(const CompileServices& s, const std::string& dir) {
  const SystemConfig& c = s.config;
  for (int i = 0; i < c.nodelistCount && i < kMaxNodelists; ++i) {
    std::string path = pathIn(dir, FindNodelistFile(s, dir, c.nodelists[i].name.view()));
    if (!fileExists(path))
      return "the nodelist file was not found: looked for " + path +
             ", so there is no index to use";
    FileHandle f;
    int err = dirExists(path) ? EISDIR : 0;
    if (err == 0 && !f.tryOpen(path, FileHandle::Access::ReadRegular)) err = errno;
    if (err != 0)
      return "can't read the nodelist file " + path + ": " + errorText(err) +
             ", so there is no index to use";
  }
  std::string index = pathIn(dir, kIndexFileName);
  std::string text = c.nodelistCount == 0 ? "no nodelist is configured, and " : "";
  if (!fileExists(index)) return text + index + " does not exist";
  return text + index + " holds " + std::to_string(fileSize(index)) +
         " bytes, too few for an index";
}

// Cuts a nodelist text into lines, block by block, so that a file is read in fixed
// blocks and never held whole: a ^Z ends the text; CR, LF or CR LF end a line (the
// empty line between CR and LF is ignored like any empty line); a line counts with
// its first 255 bytes. Only the start of a line that goes on in the next block is
// carried over, and never more than those 255 bytes.
struct LineSplitter {
  explicit LineSplitter(FileCompiler& f) : fc(f) {}
  FileCompiler& fc;
  line_ends::Marker mark = line_ends::bestMarker();
  std::string carry;
  bool ended = false;

  // Takes the next block; false once a ^Z has ended the text.
  bool feed(std::string_view block) {
    if (ended) return false;
    if (block.empty()) return true;
    const char* const text = block.data();
    size_t size = block.size();
    if (const void* eof = std::memchr(text, '\x1A', size)) {
      size = size_t(static_cast<const char*>(eof) - text);
      ended = true;
    }
    const char* p = text;           // the start of the next line
    bool carried = !carry.empty();  // its start came with the block before
    uint64_t bits[line_ends::kWords];
    for (size_t span = 0; span < size; span += line_ends::kSpan) {
      size_t n = std::min(line_ends::kSpan, size - span);
      mark(text + span, n, bits);
      for (size_t w = 0; w * 64 < n; ++w) {
        const char* word = text + span + 64 * w;
        for (uint64_t b = bits[w]; b != 0; b &= b - 1) {
          const char* e = word + std::countr_zero(b);
          // The CR of a CR LF carries no mark of its own: the line ends at it.
          size_t length = size_t(e - p);
          if (length > 0 && e[-1] == '\r') --length;
          if (carried) [[unlikely]] {
            keep(p, p + length);
            fc.line(carry);
            carry.clear();
            carried = false;
          } else {
            fc.line(std::string_view(p, std::min(length, kMaxLine)));
          }
          p = e + 1;
        }
      }
    }
    keep(p, text + size);
    if (ended) finish();
    return !ended;
  }

  // The last line, when the text ends without a line end.
  void finish() {
    if (!carry.empty()) fc.line(carry);
    carry.clear();
  }

 private:
  void keep(const char* from, const char* to) {
    size_t room = kMaxLine - std::min(kMaxLine, carry.size());
    carry.append(from, std::min(size_t(to - from), room));
  }
};

// Compiles the open nodelist `file` of `size` bytes block by block, checking it
// against the CRC of its first line in `crc` as it goes. False when it can't be read,
// or (errno EFBIG) when it goes on beyond kMaxNodelistBytes; the records of what was
// read stay in `comp`, which the caller then throws away.
bool compileNodelistFileAt(const CompileServices& s, NodelistCompilation& comp,
                           FileHandle& file, uint64_t size, uint16_t zoneDefault,
                           std::string_view fileName, NodelistCrcCheck& crc) {
  ProgressRow row(s.console, fileName);
  FileCompiler fc{s.config, comp, row, zoneDefault};
  comp.index.reserve(comp.index.size() + size / 16);
  LineSplitter lines(fc);
  std::string block(kReadBlock, '\0');
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (!file.tryRead(block.data(), block.size(), &got)) return false;
    total += got;
    if (total > kMaxNodelistBytes) {
      errno = EFBIG;  // it grew while read
      return false;
    }
    std::string_view text(block.data(), got);
    crc.feed(text);
    if (!lines.feed(text) || got < block.size()) break;
  }
  crc.finish();
  lines.finish();
  row.finish();
  return true;
}

// Compiles every nodelist table entry in the directory `dir` into `comp`. Empty when
// all were read whole; otherwise why one could not be, its console line written.
std::string compileAll(const CompileServices& s, const std::string& dir,
                       NodelistCompilation& comp) {
  Console& con = s.console;
  const SystemConfig& c = s.config;
  for (int i = 0; i < c.nodelistCount && i < kMaxNodelists; ++i) {
    const NodelistEntry& entry = c.nodelists[i];
    std::string name = FindNodelistFile(s, dir, entry.name.view());
    std::string path = pathIn(dir, name);
    uint16_t zoneDefault = entry.zone != 0 ? entry.zone : c.ownZone;
    FileHandle file;
    FileInfo info;
    std::string cause = openNodelist(file, path);
    if (cause.empty() && !file.tryGetInfo(&info)) cause = unreadableCause(path, errno);
    if (!cause.empty()) {
      con.writeLine(cantAccess(name));
      return cause;
    }
    if (info.size > kMaxNodelistBytes) return tooLarge(con, path, name);
    logLine(s.log, kNodelistMarker, "compiling " + name);
    NodelistCrcCheck crc;
    if (!compileNodelistFileAt(s, comp, file, info.size, zoneDefault, name, crc)) {
      int err = errno;
      con.endLine();
      if (err == EFBIG) return tooLarge(con, path, name);
      con.writeLine(cantAccess(name));
      return "reading the nodelist file " + path + " failed: " + errorText(err);
    }
    // A list still being written, or cut short, would return the mail to the nodes
    // of its missing part; the next run tries again.
    if (!crc.matches()) return crcMismatch(con, path, name, crc);
  }
  return {};
}

// The run goes on with the old index although the nodelists are newer: the cause on
// standard error and in the log, where a script and the sysop see it.
void reportOldIndexKept(const CompileServices& s, const std::string& text) {
  s.console.flush();  // the console's lines stay before it on a terminal
  std::fprintf(stderr, "velmor: %s\n", text.c_str());
  std::fflush(stderr);
  logLine(s.log, '!', text);
}

}  // namespace

std::string FindNodelistFile(const CompileServices& s, const std::string& dir,
                             std::string_view name) {
  if (name.size() < 3 || name.substr(name.size() - 3) != "???") return std::string(name);
  std::vector<FoundFile> found = findFiles(dir, name);
  const FoundFile* best = nullptr;
  int bestNumber = 0;
  for (const FoundFile& f : found) {
    if (f.isDir || f.name.size() < 3) continue;
    uint16_t value = 0;
    if (!readNumber(std::string_view(f.name).substr(f.name.size() - 3), &value)) continue;
    int number = int16_t(value);
    if (best == nullptr || number > bestNumber) {
      best = &f;
      bestNumber = number;
    }
  }
  if (best == nullptr)
    StopWithExternalError(s.console, s.log, s.error, kErrorNoNodelist,
                          "Can't find any valid Nodelist !",
                          "no file in the nodelist directory " + dir + " matches " +
                              std::string(name) + " with a number for its extension");
  return best->name;
}

void CompileNodelistFile(const SystemConfig& config, Console& con,
                         NodelistCompilation& comp, std::string_view text,
                         uint16_t zoneDefault, std::string_view fileName) {
  ProgressRow row(con, fileName);
  FileCompiler fc{config, comp, row, zoneDefault};
  comp.index.reserve(comp.index.size() + text.size() / 16);
  LineSplitter lines(fc);
  lines.feed(text);
  lines.finish();
  row.finish();
}

std::string CompileNodelists(const CompileServices& s, const std::string& dir) {
  Console& con = s.console;
  const SystemConfig& c = s.config;
  NodelistCompilation comp;
  std::string stopped;
  if (c.nodelistCount > 0) {
    std::string first = FindNodelistFile(s, dir, c.nodelists[0].name.view());
    FileHandle probe;
    stopped = openNodelist(probe, pathIn(dir, first));
    if (!stopped.empty()) {
      selectColour(con, c, ColourRole::Warning);
      con.endLine();
      con.writeLine(cantAccess(first));
      selectColour(con, c, ColourRole::Normal);
      con.endLine();
    }
  }
  if (stopped.empty()) {
    con.endLine();
    stopped = compileAll(s, dir, comp);
    if (!stopped.empty()) {
      comp = NodelistCompilation{};  // none of it went into the index
    } else {
      con.endLine();
      putEndMarker(comp.index);
      if (comp.zoneFound) {
        writeFileAtomic(pathIn(dir, kIndexFileName),
                        std::string_view(reinterpret_cast<const char*>(comp.index.data()),
                                         comp.index.size()));
      } else {
        // An empty list, or one cut short by a Ctrl-Z, would replace a good index
        // with one that knows no node at all.
        std::string index = pathIn(dir, kIndexFileName);
        selectColour(con, c, ColourRole::Warning);
        con.writeLine("WARNING: no zone in the nodelists: VELMOR.IDX not replaced");
        selectColour(con, c, ColourRole::Normal);
        std::string why =
            "the nodelists gave no zone (empty, or ended by Ctrl-Z): " + index +
            (fileExists(index) ? " was kept" : " was not written");
        logLine(s.log, kNodelistMarker, "warning: " + why);
        con.flush();  // the console's lines stay before it on a terminal
        std::fprintf(stderr, "velmor: warning: %s\n", why.c_str());
        std::fflush(stderr);
      }
    }
  }
  std::string summary = "Zones: " + std::to_string(comp.zones) +
                        " Nets: " + std::to_string(comp.nets) +
                        " Nodes: " + std::to_string(comp.nodes);
  logLine(s.log, kNodelistMarker, summary);
  con.endLine();
  con.writeLine(summary);
  con.endLine();
  return stopped;
}

void CheckIndex(const CompileServices& s, const std::vector<std::string>& args) {
  Console& con = s.console;
  const SystemConfig& c = s.config;
  std::string_view dirText = c.nodelistDir.view();
  // The directory as the system names it once entered: the texts below show it so.
  std::string dir;
  if (dirText.empty() || !tryPhysicalDir(resolvePath(dirText), &dir)) {
    int err = errno;
    selectColour(con, c, ColourRole::Warning);
    con.writeLine("Can't change to " + std::string(dirText) + "! Run RURUDEZ !");
    selectColour(con, c, ColourRole::Normal);
    StopWithExternalError(
        con, s.log, s.error, kErrorIndexMissing, "",
        dirText.empty()
            ? std::string("no nodelist directory is configured")
            : "can't enter the nodelist directory " + hostCause(dirText, err));
  }
  FileTime latest;
  for (int i = 0; i < c.nodelistCount && i < kMaxNodelists; ++i) {
    std::string name = FindNodelistFile(s, dir, c.nodelists[i].name.view());
    std::string path = pathIn(dir, name);
    FileTime t;
    if (fileExists(path) && tryGetFileTime(path, &t) && t > latest) latest = t;
  }
  FileTime indexTime;  // stays 0 when there is no index
  tryGetFileTime(pathIn(dir, kIndexFileName), &indexTime);
  // Why the last compilation stopped; the old index then stays.
  std::string stopped;
  if (latest > indexTime) stopped = CompileNodelists(s, dir);
  for (const std::string& arg : args)
    if (upcaseText(arg) == "COMPILE") stopped = CompileNodelists(s, dir);
  std::string index = pathIn(dir, kIndexFileName);
  if (!fileExists(index) || fileSize(index) < kMinIndexSize)
    StopWithExternalError(con, s.log, s.error, kErrorIndexMissing,
                          "No or corruptet Velmor.IDX",
                          stopped.empty() ? unusableIndexCause(s, dir)
                                          : stopped + ", so there is no index to use");
  if (!stopped.empty())
    reportOldIndexKept(s, "compilation stopped: " + stopped +
                              "; the run goes on with the old index " + index);
}
