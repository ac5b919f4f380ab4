// Renumbering the netmail area and adjusting LASTREAD.
#include "msgstore/renumber.h"

#include <cerrno>
#include <cstring>
#include <string>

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

// Renames message k to number j in the current directory. The file keeps the case of
// its own name; a name taken in any case stops the renumbering.
void renameMessage(uint16_t k, uint16_t j) {
  std::string from = resolveCase(std::to_string(k) + ".MSG");
  size_t dot = from.find('.');
  std::string to = std::to_string(j) + from.substr(dot);
  std::string shown = currentDir() + "/" + from + " to " + to;
  if (fileExists(resolveCase(to)) || dirExists(resolveCase(to)) ||
      !renameNoReplace(from, to))
    throw IoFault("rename", shown, std::strerror(EEXIST));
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
  // A tosser's highwater mark keeps number 1: the tosser looks for it there.
  for (int j = m.highwaterMark ? 2 : 1; j <= highest; ++j) {
    if (m.presentFlags[j]) continue;
    int k = j + 1;
    while (k <= highest && !m.presentFlags[k]) ++k;
    if (k > highest) break;
    // Entry j stays clear too, so the next hole is filled from above the next gap.
    m.presentFlags[k] = false;
    renameMessage(uint16_t(k), uint16_t(j));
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
