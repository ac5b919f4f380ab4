// SPDX-License-Identifier: GPL-2.0-or-later
// RemoteAccess user files for tests: USERS.BBS and USERSXI.BBS records built byte by
// byte at their offsets, independent of the converter's own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UserBytes {
  std::string bytes = std::string(158, '\0');
  explicit UserBytes(std::string_view name, uint16_t security, uint16_t extensionNo) {
    bytes[0] = char(name.size());
    bytes.replace(1, name.size(), name);
    u16(132, security);
    u16(153, extensionNo);
  }
  UserBytes& u16(int off, uint16_t v) {
    bytes[size_t(off)] = char(v & 0xFF);
    bytes[size_t(off) + 1] = char(v >> 8);
    return *this;
  }
};

struct UserExtensionBytes {
  std::string bytes = std::string(253, '\0');
  // Dates as "mm-dd-yy" texts; an empty birth date is a length byte of 0.
  UserExtensionBytes(std::string_view added, std::string_view birth) {
    bytes[117] = char(added.size());
    bytes.replace(118, added.size(), added);
    bytes[151] = char(birth.size());
    bytes.replace(152, birth.size(), birth);
  }
};
