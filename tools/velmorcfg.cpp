// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg: the setup tool that writes and reads VELMOR.SYS and lists message areas.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"

int main(int argc, char** argv) {
  std::string out, err;
  int code = RunVelmorcfg(std::vector<std::string>(argv + 1, argv + argc), &out, &err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
