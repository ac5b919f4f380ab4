// Environment variables and the program's own directory.
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

std::string envValue(std::string_view name) {
  std::string key(name.substr(0, 31));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const char* v = std::getenv(key.c_str());
  return v ? std::string(v) : std::string();
}

std::string programDir() {
  std::string dir = envValue("VELMOR");
  if (dir.empty()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      std::string_view exe(buf, size_t(n));
      size_t slash = exe.rfind('/');
      dir = slash == std::string_view::npos ? "." : exe.substr(0, slash == 0 ? 1 : slash);
    } else {
      dir = ".";
    }
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}
