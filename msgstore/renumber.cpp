// SPDX-License-Identifier: GPL-2.0-or-later
// Renumbering the netmail area and adjusting LASTREAD.
#include "msgstore/renumber.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/colour.h"
#include "context/config.h"
#include "msgstore/highwater.h"
#include "msgstore/netmail_area.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

std::string rightAligned(int n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string foldedName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The entries of the netmail directory by their upper-case names, read once for the
// whole renumbering: looking each name up on disk ignoring case read the directory
// for every move.
struct DirNames {
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> on disk
  const NetmailArea& area;

  explicit DirNames(const NetmailArea& netmail) : area(netmail) {
    for (const FoundFile& f : findFiles(area.netmailHostDir, "*"))
      byFolded.emplace(foldedName(f.name), f.name);
  }
  // The name on disk of `name` ignoring case; `name` itself when there is none.
  std::string find(const std::string& name) const {
    auto hit = byFolded.find(foldedName(name));
    return hit == byFolded.end() ? name : hit->second;
  }
  bool taken(const std::string& name) const {
    return byFolded.contains(foldedName(name));
  }
};

// Renames message k to number j in the netmail directory. The file keeps the case of
// its own name; a name taken in any case stops the renumbering (and the rename itself
// never replaces a file that appeared meanwhile).
void renameMessage(DirNames& names, uint16_t k, uint16_t j) {
  std::string from = names.find(std::to_string(k) + ".MSG");
  size_t dot = from.find('.');
  std::string to = std::to_string(j) + from.substr(dot);
  std::string shown = names.area.netmailHostDir + "/" + from + " to " + to;
  if (names.taken(to) ||
      !renameNoReplace(netmailPath(names.area, from), netmailPath(names.area, to)))
    throw IoFault("rename", shown, std::strerror(EEXIST));
  names.byFolded.erase(foldedName(from));
  names.byFolded.emplace(foldedName(to), to);
}

// The reader's pointer in LASTREAD: the signed 32-bit number at its start; the rest of
// the file is the reader's own. Without a LASTREAD of at least 4 bytes there is none.
class LastRead {
 public:
  explicit LastRead(const std::string& path) {
    if (!file_.tryOpen(path, FileHandle::Access::ReadWrite)) {
      // A reader without a pointer file, or one that keeps it from us, is left alone;
      // a file that is there and fails to open stops the run before anything moves.
      // (A symlink gives ELOOP, a FIFO or a device ENODEV: no file of the reader's.)
      if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EROFS ||
          errno == ELOOP || errno == ENODEV || errno == EISDIR)
        return;
      throwIoFault("open", path, errno);
    }
    uint8_t bytes[4];
    if (file_.readAt(0, bytes, 4) != 4) {
      file_ = FileHandle();
      return;
    }
    value_ = getS32(bytes, 0);
  }
  int32_t value() const { return value_; }
  // Writes the pointer; nothing without a LASTREAD.
  void set(int32_t value) {
    if (!file_.isOpen() || value == value_) return;
    uint8_t bytes[4];
    putS32(bytes, 0, value);
    file_.writeAt(0, bytes, 4);
    value_ = value;
  }
  void close() { file_.close(); }

 private:
  FileHandle file_;
  int32_t value_ = 0;
};

// The pointer's value once message k has become message j: what the reader has read
// stays read and what it has not read stays unread. The pointer ends as its old value
// less the holes at or below it (holes counted up to the highest number the scan
// found), and every value on the way keeps that end: a run stopped between two renames
// leaves it right for the area as it stands. `occupied` is the area before the move.
int32_t pointerAfterMove(int32_t pointer, int k, int j, bool last,
                         const std::vector<bool>& occupied, int first, int highest) {
  if (pointer < j) return pointer;  // below the hole: nothing under it moves
  if (pointer < k) return j - 1;    // in the hole: message k was not read yet
  if (!last) return pointer;        // above: the holes below it only move up
  // The last move: the holes close for good, so they leave the pointer's count.
  int top = pointer < highest ? pointer : highest;
  int32_t holes = 0;
  for (int n = first; n <= top; ++n)
    if (!occupied[size_t(n)]) ++holes;
  return pointer - holes;
}

// The tosser has looked at every message up to its mark, and at none above it: the
// mark follows the holes that close below it. Lowered before the first move, a stop
// part way leaves it lower than needed, never above a message not yet exported.
// `occupied` is the area before the renumbering, `top` its highest message.
void lowerMarkBelowHoles(NetmailArea& area, Log& log, const std::vector<bool>& occupied,
                         int first, int top) {
  std::optional<uint16_t> mark = highwaterNumber(area);
  if (!mark) return;
  int holes = 0;
  for (int n = first; n <= *mark && n <= top; ++n)
    if (!occupied[size_t(n)]) ++holes;
  if (holes > 0)
    lowerHighwaterMark(area, log, uint16_t(*mark - holes), "the renumbering");
}

}  // namespace

int32_t gapCount(const NetmailArea& area) {
  int32_t gaps = 0;
  for (int n = area.highwaterMark ? 2 : 1; n <= area.highestPresent && n <= kMaxMsgNo;
       ++n)
    if (!area.presentFlags[n]) ++gaps;
  return gaps;
}

bool renumberArea(NetmailArea& area, const SystemConfig& config, Console& console,
                  Log& log) {
  Console& con = console;
  NetmailArea& m = area;
  con.endLine();
  con.write("Renum: ");
  int highest = m.highestPresent < kMaxMsgNo ? m.highestPresent : kMaxMsgNo;
  // A tosser's highwater mark keeps number 1: the tosser looks for it there.
  int first = m.highwaterMark ? 2 : 1;
  std::vector<bool> occupied(size_t(highest) + 1);
  int top = 0;  // the highest message still present
  for (int n = first; n <= highest; ++n)
    if ((occupied[size_t(n)] = m.presentFlags[n])) top = n;
  lowerMarkBelowHoles(m, log, occupied, first, top);
  bool moved = false;
  DirNames names(m);
  // The area's names change: what the scan and the placements learned of them no
  // longer holds.
  m.placementNames.erase(m.netmailHostDir);
  for (std::string& name : m.plainNames) name.clear();
  LastRead lastRead(resolveCase(netmailPath(m, "LASTREAD")));
  for (int j = first; j <= highest; ++j) {
    if (m.presentFlags[j]) continue;
    int k = j + 1;
    while (k <= highest && !m.presentFlags[k]) ++k;
    if (k > highest) break;
    // Entry j stays clear too, so the next hole is filled from above the next gap.
    m.presentFlags[k] = false;
    // The pointer is lowered before the move: a run stopped between the two shows the
    // reader a message again rather than hiding one.
    lastRead.set(
        pointerAfterMove(lastRead.value(), k, j, k == top, occupied, first, highest));
    renameMessage(names, uint16_t(k), uint16_t(j));
    occupied[size_t(k)] = false;
    occupied[size_t(j)] = true;
    moved = true;
    con.gotoColumn(9);
    con.write(rightAligned(k, 3) + " -> " + rightAligned(j, 3));
    if (k == highest) break;
  }
  lastRead.close();
  if (!moved) {
    selectColour(con, config, ColourRole::Third);
    con.gotoColumn(9);
    con.write("all messages in order ");
    selectColour(con, config, ColourRole::Normal);
  }
  return moved;
}
