// SPDX-License-Identifier: GPL-2.0-or-later
// Environment variables and the program's own directory.
#pragma once

#include <string>
#include <string_view>

// Value of an environment variable; the name is upper-cased (a to z) and cut to 31
// characters first, as the DOS environment knew it. Empty when unset.
std::string envValue(std::string_view name);

// The program's own directory as a host path without a trailing slash: the variable
// VELMOR when set, otherwise the build's default directory (builtInProgramDir), or
// without one the directory holding the executable. Never cut.
std::string programDir();

// The directory that the build names for the program's own directory while VELMOR is
// unset (the Debian package: /etc/velmor); empty: the executable's directory.
std::string_view builtInProgramDir();

// Host path of the running program's own file (/proc/self/exe), symlinks resolved;
// empty when it can't be read.
std::string programFile();
