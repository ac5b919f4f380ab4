// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed system that the whole-run targets work on, inside a sandbox:
//   s/v0 .. s/v3   the program's directory of each variant below: its VELMOR.SYS
//   s/sys          the system directory they name: templates, VELMOR.LNG, REMIND.SYS
//                  and the log
//   s/net          the netmail directory;  s/bad, s/rec  BadMail and RecMail
//   s/n/n/n/n      the nodelist directory: NODELIST.001 and its compiled VELMOR.IDX
//                  (so deep that no 12-character nodelist name leaves the system)
//   s/fd           the mailer's directory (FD) of the variant that sets it
//   s/start        the current directory of a run: VELMOR.ERR lands here
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace fuzz {

constexpr int kVariants = 4;

// What a variant changes besides its configuration: the environment and the words of
// its command line.
struct Variant {
  std::string configText;  // relative paths below the system are written as "$S/..."
  std::vector<std::string> args;
  std::string fd, vlmropt;  // FD (a system path, "$S/..."), VLMROPT
};
const Variant& pickVariant(int n);

// A configuration text compiled into the 3636-byte record, with "$S" replaced by the
// system path; a text in error fails.
std::string configRecord(std::string_view text, const std::string& sys);

// The nodelist of the system (zones 1, 2, 3 and 21) and its index as velmor compiles
// it (the records, the own point nets of the main configuration and the end marker).
std::string systemNodelist();
std::string compiledIndex(const std::string& nodelistText, const std::string& configRec);

// The system as a tree: every directory, the records, templates, the nodelist and
// its index (older than the index, so no run compiles it again).
Tree systemTree(const std::string& sys);

// Sets the environment of variant `n` for a run in the system `sys`.
void setVariantEnvironment(int n, const std::string& sys);

}  // namespace fuzz
