// The CRC-16 of a distribution nodelist.
#include "nodelist/nodelist_crc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kMaxFirstLine = 255;
constexpr size_t kCrcDigits = 5;

// kTables[k][x]: the CRC of the byte x followed by k zero bytes. Eight bytes are then
// taken at a time, each through its own table, so the steps do not wait on each other.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    uint16_t crc = uint16_t(x << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    t[0][x] = crc;
  }
  for (int k = 1; k < 8; ++k)
    for (int x = 0; x < 256; ++x) {
      uint16_t prev = t[k - 1][x];
      t[k][x] = uint16_t((prev << 8) ^ t[0][prev >> 8]);
    }
  return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

uint16_t updateCrc16(uint16_t crc, const char* data, size_t size) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const auto& t = kTables;
  for (; size >= 8; size -= 8, p += 8)
    crc = uint16_t(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                   t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  for (; size > 0; --size, ++p) crc = uint16_t((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
  return crc;
}

bool statedNodelistCrc(std::string_view line, uint16_t* crc) {
  if (!line.starts_with(";A")) return false;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  if (line.size() < 2 + 3 + kCrcDigits) return false;
  std::string_view digits = line.substr(line.size() - kCrcDigits);
  if (line.substr(line.size() - kCrcDigits - 3, 3) != " : ") return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  if (value > 0xFFFF) return false;
  *crc = uint16_t(value);
  return true;
}

void NodelistCrcCheck::feed(std::string_view block) {
  if (ended_ || phase_ == Phase::Done) return;
  const char* p = block.data();
  const char* end = p + block.size();
  if (const void* eof = std::memchr(p, '\x1A', block.size())) {
    end = static_cast<const char*>(eof);
    ended_ = true;
  }
  if (phase_ == Phase::FirstLineCr && p < end) {
    if (*p == '\n') ++p;
    firstLineEnded();
  }
  if (phase_ == Phase::FirstLine) {
    const char* e = p;
    while (e < end && *e != '\r' && *e != '\n') ++e;
    size_t room = kMaxFirstLine - firstLine_.size();
    if (size_t(e - p) > room) firstLineTooLong_ = true;
    firstLine_.append(p, std::min(size_t(e - p), room));
    if (e == end) return;
    p = e + 1;
    if (*e == '\r') {
      if (p == end && !ended_) {
        phase_ = Phase::FirstLineCr;  // its LF may begin the next block
        return;
      }
      if (p < end && *p == '\n') ++p;
    }
    firstLineEnded();
  }
  if (phase_ == Phase::Text) text(p, end);
}

void NodelistCrcCheck::finish() {
  if (phase_ == Phase::FirstLine || phase_ == Phase::FirstLineCr) firstLineEnded();
  if (phase_ == Phase::Text && pendingCr_) crc_ = updateCrc16(crc_, "\n", 1);
  pendingCr_ = false;
  phase_ = Phase::Done;
}

void NodelistCrcCheck::firstLineEnded() {
  stated_ = !firstLineTooLong_ && statedNodelistCrc(firstLine_, &expected_);
  phase_ = stated_ ? Phase::Text : Phase::Done;
}

// The text as CR LF lines: a CR LF goes in as it stands, an LF or a CR alone as CR LF.
void NodelistCrcCheck::text(const char* p, const char* end) {
  if (pendingCr_ && p < end) {
    crc_ = updateCrc16(crc_, "\n", 1);
    pendingCr_ = false;
    if (*p == '\n') ++p;
  }
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = lf ? lf : end;
    // A CR before the line's end stands alone, unless it is the CR of a CR LF.
    for (const char* cr; (cr = static_cast<const char*>(
                              std::memchr(p, '\r', size_t(stop - p)))) != nullptr;) {
      if (lf && cr + 1 == lf) break;
      crc_ = updateCrc16(crc_, p, size_t(cr + 1 - p));
      p = cr + 1;
      if (p == end) {
        pendingCr_ = true;  // its LF may begin the next block
        return;
      }
      crc_ = updateCrc16(crc_, "\n", 1);
    }
    if (!lf) {
      crc_ = updateCrc16(crc_, p, size_t(end - p));
      return;
    }
    if (lf > p && lf[-1] == '\r') {
      crc_ = updateCrc16(crc_, p, size_t(lf + 1 - p));
    } else {
      crc_ = updateCrc16(crc_, p, size_t(lf - p));
      crc_ = updateCrc16(crc_, "\r\n", 2);
    }
    p = lf + 1;
  }
}
