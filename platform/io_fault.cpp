// Run-time I/O faults.
#include "platform/io_fault.h"

#include <cstring>

IoFault::IoFault(std::string_view op, std::string_view p, std::string_view why)
    : std::runtime_error(std::string(op) + " " + std::string(p) + ": " +
                         std::string(why)),
      operation(op),
      path(p),
      reason(why) {}

void throwIoFault(std::string_view op, std::string_view path, int err) {
  throw IoFault(op, path, std::strerror(err));
}
