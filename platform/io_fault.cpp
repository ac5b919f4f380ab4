// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time I/O faults.
#include "platform/io_fault.h"

#include <cerrno>
#include <cstring>

IoFault::IoFault(std::string_view op, std::string_view p, std::string_view why)
    : std::runtime_error(std::string(op) + " " + std::string(p) + ": " +
                         std::string(why)),
      operation(op),
      path(p),
      reason(why) {}

std::string errorText(int err) {
  if (err == ENODEV) return "not a regular file";
  return std::strerror(err);
}

void throwIoFault(std::string_view op, std::string_view path, int err) {
  throw IoFault(op, path, errorText(err));
}
