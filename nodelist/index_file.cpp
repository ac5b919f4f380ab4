// VELMOR.IDX as bytes.
#include "nodelist/index_file.h"

#include <cstring>

#include "context/run.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

MarkerPattern pattern(const char* tag, uint16_t number) {
  return {{uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(number & 0xFF),
           uint8_t(number >> 8)}};
}

}  // namespace

MarkerPattern zonePattern(uint16_t zone) { return pattern("Zon", zone); }
MarkerPattern netPattern(uint16_t net) { return pattern("Net", net); }

size_t searchIndex(const uint8_t* buffer, size_t size, size_t from, size_t to,
                   const uint8_t* pattern, size_t patternLen) {
  if (to > size) to = size;
  if (patternLen == 0 || from >= to || to - from < patternLen) return kIndexNotFound;
  const size_t lastStart = to - patternLen;
  size_t i = from;
  while (i <= lastStart) {
    const void* hit = std::memchr(buffer + i, pattern[0], lastStart - i + 1);
    if (hit == nullptr) return kIndexNotFound;
    i = size_t(static_cast<const uint8_t*>(hit) - buffer);
    if (std::memcmp(buffer + i + 1, pattern + 1, patternLen - 1) == 0) return i;
    ++i;
  }
  return kIndexNotFound;
}

std::string indexPathText(const Run& run) {
  return joinPath(run.config.nodelistDir.view(), kIndexFileName);
}

void LoadIndex(Run& run) {
  Console& con = run.os.console;
  std::string data = readFile(resolvePath(indexPathText(run)));
  if (run.state.Verbose) con.writeLine("Indexsize : " + std::to_string(data.size()));
  run.index.buffer.assign(data.begin(), data.end());
  run.index.zoneRangeEnd = run.index.netRangeEnd = 0;
  con.endLine();
}
