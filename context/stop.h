// Stops and exit codes: a step that ends the run throws a RunStop, which only main
// catches; an external error is recorded first, so that the exit handling writes
// VELMOR.ERR and ends with its number.
#pragma once

#include <cstdint>
#include <string_view>

struct Run;

// The run's own exit codes.
constexpr int kExitNormal = 0;
constexpr int kExitLogUnusable = 9;
constexpr int kExitOutOfMemory = 17;
// A file operation failed where the run has no reaction of its own.
constexpr int kExitIoFault = 20;

// External errors: recorded with a reason, reported in VELMOR.ERR, and the exit code.
constexpr uint8_t kErrorHighMsgNo = 12;     // a message number above 2000
constexpr uint8_t kErrorOtherDir = 13;      // BadMail, RecMail or netmail not entered
constexpr uint8_t kErrorNetmailDir = 14;    // the netmail directory not entered
constexpr uint8_t kErrorNoNodelist = 18;    // a nodelist pattern finds no numbered file
constexpr uint8_t kErrorIndexMissing = 19;  // no nodelist directory, or no valid index

// A stop: thrown by the step that ends the run, caught only by main.
struct RunStop {
  int exitCode;
};

// Records an external error and ends the run; ExitHandler turns it into VELMOR.ERR
// and the exit code.
[[noreturn]] void StopWithExternalError(Run& run, uint8_t code, std::string_view reason);
