// SPDX-License-Identifier: GPL-2.0-or-later
// velmor: the netmail tracker, started after every mail session.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/program.h"

int main(int argc, char** argv) {
  Console console;
  Clock clock;
  Platform os{console, clock, std::vector<std::string>(argv + 1, argv + argc)};
  return VelmorMain(os);
}
