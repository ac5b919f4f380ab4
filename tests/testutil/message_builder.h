// SPDX-License-Identifier: GPL-2.0-or-later
// Stored-message files for tests, built byte by byte at the header's offsets on their
// own, independent of the production header code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct MsgFileBuilder {
  std::string bytes = std::string(190, '\0');

  MsgFileBuilder& text(int off, std::string_view s) {
    bytes.replace(size_t(off), s.size(), s);
    return *this;
  }
  MsgFileBuilder& u16(int off, uint16_t v) {
    bytes[size_t(off)] = char(v & 0xFF);
    bytes[size_t(off) + 1] = char(v >> 8);
    return *this;
  }
  MsgFileBuilder& from(std::string_view s) { return text(0, s); }
  MsgFileBuilder& to(std::string_view s) { return text(36, s); }
  MsgFileBuilder& subject(std::string_view s) { return text(72, s); }
  MsgFileBuilder& trackFlags(uint16_t v) { return u16(142, v); }
  MsgFileBuilder& date(std::string_view s) { return text(144, s); }
  // Origin and destination net/node.
  MsgFileBuilder& route(uint16_t origNet, uint16_t origNode, uint16_t destNet,
                        uint16_t destNode) {
    return u16(172, origNet).u16(168, origNode).u16(174, destNet).u16(166, destNode);
  }
  MsgFileBuilder& attribute(uint16_t v) { return u16(186, v); }
  // The message text after the header; a NUL ends the file.
  std::string file(std::string_view body) const {
    return bytes + std::string(body) + std::string(1, '\0');
  }
};
