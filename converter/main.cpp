// SPDX-License-Identifier: GPL-2.0-or-later
// ra2vlm: adds birthday reminders for the users of a RemoteAccess user base to
// REMIND.SYS in the current directory.
#include <cstdio>
#include <string>

#include "converter/converter.h"
#include "platform/environment.h"
#include "platform/io_fault.h"

namespace {

const char kUsage[] =
    "Usage: ra2vlm\n"
    "Adds a yearly birthday reminder to REMIND.SYS in the current directory for each\n"
    "user of the RemoteAccess user base in the directory $RA (USERS.BBS, USERSXI.BBS)\n"
    "who has a birth date and at least the minimum security level. The settings come\n"
    "from RA2VLM.CFG there, and then only users added since the last run are taken;\n"
    "without that file they are asked at the keyboard. Run it from Velmor's system\n"
    "directory, where REMIND.SYS lies.\n"
    "       ra2vlm --help, -h     show this text\n"
    "       ra2vlm --version      show the name and version\n";

// The two words every program of the system knows, matched ignoring case as velmor
// matches them; they end the program before RA or any file is looked at. Other words
// are left alone, as they always were.
bool helpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    for (char& ch : word)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (word == "--version") {
      std::printf("ra2vlm (Velmor) %s\n", VELMOR_VERSION);
      return true;
    }
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (helpOrVersion(argc, argv)) return 0;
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
