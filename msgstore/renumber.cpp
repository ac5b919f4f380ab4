// Renumbering the netmail area and adjusting LASTREAD.
#include "msgstore/renumber.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "context/run.h"
#include "platform/bytes.h"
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

// The entries of the current directory by their upper-case names, read once for the
// whole renumbering: looking each name up on disk ignoring case read the directory
// for every move.
struct DirNames {
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> on disk
  std::string dir;

  DirNames() : dir(currentDir()) {
    for (const FoundFile& f : findFiles(".", "*"))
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

// Renames message k to number j in the current directory. The file keeps the case of
// its own name; a name taken in any case stops the renumbering (and the rename itself
// never replaces a file that appeared meanwhile).
void renameMessage(DirNames& names, uint16_t k, uint16_t j) {
  std::string from = names.find(std::to_string(k) + ".MSG");
  size_t dot = from.find('.');
  std::string to = std::to_string(j) + from.substr(dot);
  std::string shown = names.dir + "/" + from + " to " + to;
  if (names.taken(to) || !renameNoReplace(from, to))
    throw IoFault("rename", shown, std::strerror(EEXIST));
  names.byFolded.erase(foldedName(from));
  names.byFolded.emplace(foldedName(to), to);
}

// Lowers the signed 32-bit number at the start of LASTREAD; the rest of the file
// stays as it is.
void lowerLastRead(int32_t gaps) {
  FileHandle f;
  if (!f.tryOpen(resolveCase("LASTREAD"), FileHandle::Access::ReadWrite)) return;
  uint8_t bytes[4];
  if (f.readAt(0, bytes, 4) != 4) return;
  putU32(bytes, 0, getU32(bytes, 0) - uint32_t(gaps));  // no bound: it may go below 0
  f.writeAt(0, bytes, 4);
  f.close();
}

}  // namespace

int32_t gapCount(const MessageStore& msg) {
  int32_t gaps = 0;
  for (int n = msg.highwaterMark ? 2 : 1; n <= msg.highestPresent && n <= kMaxMsgNo; ++n)
    if (!msg.presentFlags[n]) ++gaps;
  return gaps;
}

bool renumberArea(Run& run) {
  Console& con = run.os.console;
  MessageStore& m = run.msg;
  con.endLine();
  con.write("Renum: ");
  int32_t gaps = gapCount(m);
  int highest = m.highestPresent < kMaxMsgNo ? m.highestPresent : kMaxMsgNo;
  bool moved = false;
  DirNames names;
  // A tosser's highwater mark keeps number 1: the tosser looks for it there.
  for (int j = m.highwaterMark ? 2 : 1; j <= highest; ++j) {
    if (m.presentFlags[j]) continue;
    int k = j + 1;
    while (k <= highest && !m.presentFlags[k]) ++k;
    if (k > highest) break;
    // Entry j stays clear too, so the next hole is filled from above the next gap.
    m.presentFlags[k] = false;
    renameMessage(names, uint16_t(k), uint16_t(j));
    moved = true;
    con.gotoColumn(9);
    con.write(rightAligned(k, 3) + " -> " + rightAligned(j, 3));
    if (k == highest) break;
  }
  if (moved) {
    lowerLastRead(gaps);
  } else {
    selectColour(run, ColourRole::Third);
    con.gotoColumn(9);
    con.write("all messages in order ");
    selectColour(run, ColourRole::Normal);
  }
  return moved;
}
