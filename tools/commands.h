// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of velmorcfg, the setup tool: init, compile, dump and msgs.
#pragma once

#include <string>
#include <vector>

constexpr int kExitBadInput = 1;  // a file missing, unreadable, or not valid
constexpr int kExitUsage = 2;     // an unknown command or missing argument

// Runs one velmorcfg command line (the words after the program name). Standard output
// and standard error go to `*out` and `*err`. Returns the exit code.
int RunVelmorcfg(const std::vector<std::string>& args, std::string* out,
                 std::string* err);

// Where VELMOR.SYS is read and written when no file is named: in the directory that
// the environment variable VELMOR names, otherwise in the current directory.
std::string defaultConfigPath();
