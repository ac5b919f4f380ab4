// SPDX-License-Identifier: GPL-2.0-or-later
// The one exception type for run-time I/O faults: a file operation failed where the
// run has no reaction of its own. main reports it and ends through the exit handling.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct IoFault : std::runtime_error {
  std::string operation;  // "open", "write", "rename" ...
  std::string path;       // as the run named it (host path)
  std::string reason;     // the system's own words (strerror)
  IoFault(std::string_view op, std::string_view p, std::string_view why);
};

// The system's words for the error number `err`; ENODEV, which the file layer gives
// for a FIFO, a device or a socket where a regular file was wanted, reads "not a
// regular file".
std::string errorText(int err);

// Throws IoFault for `op` on `path` with the reason of the error number `err`.
[[noreturn]] void throwIoFault(std::string_view op, std::string_view path, int err);
