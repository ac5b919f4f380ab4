// SPDX-License-Identifier: GPL-2.0-or-later
// Environment variables and the program's own directory.
#include "platform/environment.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string envValue(std::string_view name) {
  std::string key(name.substr(0, 31));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const char* v = std::getenv(key.c_str());
  return v ? std::string(v) : std::string();
}

// Set by the build (VELMOR_SYSTEM_DIR); a plain build keeps velmor beside its record.
#ifndef VELMOR_SYSTEM_DIR
#define VELMOR_SYSTEM_DIR ""
#endif

std::string_view builtInProgramDir() { return VELMOR_SYSTEM_DIR; }

std::string programDir() {
  std::string dir = envValue("VELMOR");
  if (dir.empty()) dir = builtInProgramDir();
  if (dir.empty()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string_view exe(buf, n > 0 ? size_t(n) : 0);
    size_t slash = exe.rfind('/');
    std::string_view found = slash == std::string_view::npos ? std::string_view(".")
                             : slash == 0                    ? exe.substr(0, 1)
                                                             : exe.substr(0, slash);
    dir.append(found);
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string programFile() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}
