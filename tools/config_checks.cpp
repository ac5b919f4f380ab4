// SPDX-License-Identifier: GPL-2.0-or-later
// Settings that the record alone shows to be mistakes.
#include "tools/config_checks.h"

#include <algorithm>
#include <cstring>

#include "msgstore/header.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "textutil/text.h"

namespace {

// Looks through the points and aliases of a loaded configuration and returns a warning text for
// each entry that can't work as meant. The two public functions work alone, change nothing and
// report in table order; an empty result means no complaint. Names are held in code page 437 and
// pass through quoted, so the warnings come out as UTF-8.
std::string quoted(std::string_view cp437) {
  std::string q = "\"";
  q += cp437ToUtf8(cp437);
  q += '"';
  return q;
}

// Words that stand in many to-names of a node's mail; an alias among them catches
// mail for others too.
const char* const kCommonWords[] = {
    "SYSOP", "ALL",  "ADMIN", "INFO", "ROOT", "POSTMASTER", "MAIL", "USER",
    "POINT", "NODE", "HOST",  "HUB",  "NET",  "TEST",       "FIDO", "MODERATOR",
};

// The whole name must equal a listed word, in any letter case: "Sysop" counts, "Sysops" doesn't.
bool isCommonWord(std::string_view name) {
  const std::string upper = upcaseText(name);
  return std::any_of(std::begin(kCommonWords), std::end(kCommonWords),
                     [&](const char* w) { return upper == w; });
}

}  // namespace

std::vector<std::string> pointsOutsidePointNets(const SystemConfig& c) {
  std::vector<std::string> out;
  uint16_t main = c.mainPointNet;
  std::string mainText = "PointNet " + std::to_string(main);
  if (main == 0) {
    // velmor takes the variable then, so this machine's is the best guess.
    if (!readNumber(envValue("POINTNET"), &main)) main = 0;
    // The text keeps both sources apart, so the sysop sees whether the net came from the record or
    // from the environment.
    mainText = main != 0 ? "PointNet 0, POINTNET " + std::to_string(main)
                         : std::string("PointNet 0, POINTNET not set");
  }
  std::vector<uint16_t> nets;
  if (main != 0) nets.push_back(main);
  std::string akaText;
  // Every Aka with a point net counts here, whether or not it is active.
  for (int i = 0; i < c.akaCount; ++i)
    if (const uint16_t n = c.akas[i].pointNet; n != 0) {
      nets.push_back(n);
      akaText += ", " + std::to_string(n);
    }
  // Each net was added as ", N"; dropping the first comma leaves " 7, 8" to follow the words.
  akaText = akaText.empty() ? "; no Aka has a point net"
                            : "; Aka point nets" + akaText.substr(1);
  const std::string systemNets = "(" + mainText + akaText + ")";
  for (int i = 0; i < c.pointCount; ++i) {
    const PointEntry& e = c.points[i];
    // A point net of 0 is reported even when the system has no point net at all.
    if (e.pointNet != 0 && std::find(nets.begin(), nets.end(), e.pointNet) != nets.end())
      continue;
    out.push_back("Point " + quoted(e.name.view()) + " " + std::to_string(e.pointNet) +
                  " " + std::to_string(e.pointNumber) + ": net " +
                  std::to_string(e.pointNet) + " is not a point net of this system " +
                  systemNets +
                  ": the index does not list the point, so velmor returns mail to " +
                  std::to_string(e.pointNet) + "/" + std::to_string(e.pointNumber) +
                  " as unlisted");
  }
  return out;
}

std::vector<std::string> aliasesThatMatchTooMuch(const SystemConfig& c) {
  std::vector<std::string> out;
  // The sysop's name as it stands in a to-name field, compared as velmor compares.
  uint8_t sysop[kNameSize] = {};
  const std::string_view name = c.sysopName.view();
  // Copying at most kNameSize - 1 bytes into the zeroed array keeps a closing NUL.
  std::memcpy(sysop, name.data(), std::min(name.size(), size_t(kNameSize - 1)));
  for (int i = 0; i < c.aliasCount; ++i) {
    const AliasEntry& a = c.aliases[i];
    const std::string_view alias = a.name.view();
    // An alias takes effect only with both switches on, so others are passed over.
    if (!a.enabled || !a.applied || alias.empty()) continue;
    const std::string head = "Alias " + quoted(alias) + ": ";
    // This test comes first, so an alias gets one warning at most: a short one inside the sysop's
    // name is reported for that.
    if (nameOccursIn(alias, sysop, kNameSize))
      out.push_back(head + "it occurs in the SysopName " + quoted(name) +
                    ": velmor readdresses every message to the sysop to the sysop once "
                    "more, each with a \"rename to sysop\" log line");
    else if (isCommonWord(alias) || alias.size() <= 2)
      out.push_back(head +
                    "a common word or a short one, which occurs inside many names: "
                    "velmor readdresses to the sysop every message whose to-name holds "
                    "it anywhere");
  }
  return out;
}
