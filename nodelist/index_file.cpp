// SPDX-License-Identifier: GPL-2.0-or-later
// VELMOR.IDX as bytes.
#include "nodelist/index_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "context/config.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

MarkerPattern pattern(const char* tag, uint16_t number) {
  return {{uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(number & 0xFF),
           uint8_t(number >> 8)}};
}

// Reads the file at `path` whole, straight into `into`: a buffer of the file's size,
// one more byte asked for to see the end, and no copy (the index is read on every run).
// A file that grows meanwhile is read on. False, with errno set, when it can't be read.
bool tryReadInto(const std::string& path, std::vector<uint8_t>* into) {
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) return false;
  FileInfo info;
  if (!f.tryGetInfo(&info)) return false;
  if (info.isDir) {
    errno = EISDIR;
    return false;
  }
  size_t have = 0;
  into->resize(size_t(info.size) + 1);
  for (;;) {
    size_t n = 0;
    if (!f.tryRead(into->data() + have, into->size() - have, &n)) return false;
    have += n;
    if (have < into->size()) break;
    into->resize(into->size() + 65536);
  }
  into->resize(have);
  return true;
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

std::string indexPathText(const SystemConfig& config) {
  return joinPath(config.nodelistDir.view(), kIndexFileName);
}

void LoadIndex(Console& con, const SystemConfig& config, bool verbose,
               NodelistIndex& index) {
  std::string path = resolvePath(indexPathText(config));
  std::vector<uint8_t> data;
  if (!tryReadInto(path, &data)) throwIoFault("read", path, errno ? errno : EIO);
  if (verbose) con.writeLine("Indexsize : " + std::to_string(data.size()));
  index.load(std::move(data));
  con.endLine();
}
