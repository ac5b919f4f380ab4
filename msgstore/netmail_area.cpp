// SPDX-License-Identifier: GPL-2.0-or-later
// Naming the files of the netmail area.
#include "msgstore/netmail_area.h"

#include "platform/paths.h"

std::string netmailPath(const NetmailArea& area, std::string_view name) {
  const std::string& dir = area.netmailHostDir;
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

std::string messageName(const NetmailArea& area, uint16_t number) {
  if (number <= kMaxMsgNo && !area.plainNames[number].empty())
    return area.plainNames[number];
  const std::string plain =
      resolveCase(netmailPath(area, std::to_string(number) + ".MSG"));
  auto other = area.otherNames.find(number);
  if (other == area.otherNames.end() || fileExists(plain)) return baseName(plain);
  return other->second;
}
