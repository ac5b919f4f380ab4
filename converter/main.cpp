// SPDX-License-Identifier: GPL-2.0-or-later
// ra2vlm: adds birthday reminders for the users of a RemoteAccess user base to
// REMIND.SYS in the current directory.
#include <cstdio>

#include "converter/converter.h"
#include "platform/environment.h"
#include "platform/io_fault.h"

int main() {
  Console console;
  Clock clock;
  int code = 0;
  try {
    ConverterPlaces places{envValue("RA"), currentDir(), programFile()};
    code = RunConverter(console, clock, places);
  } catch (const IoFault& fault) {
    console.flush();
    std::fprintf(stderr, "ra2vlm: I/O error: %s %s: %s\n", fault.operation.c_str(),
                 fault.path.c_str(), fault.reason.c_str());
    code = kConverterIoFaultExit;
  }
  console.flush();
  return code;
}
