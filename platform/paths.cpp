// Path texts and case-insensitive lookup.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/environment.h"

namespace {

char foldCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool hasDrive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

std::string driveVariable(char drive) { return std::string("VELMOR_DRIVE_") + drive; }

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case; empty when none.
std::string findEntryNoCase(const std::string& dir, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "." : dir.c_str()),
                                        closedir);
  if (!d) return {};
  while (dirent* e = readdir(d.get()))
    if (sameNameNoCase(e->d_name, name)) return e->d_name;
  return {};
}

bool matchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    char pc = p.front();
    if (pc == '*') {
      p.remove_prefix(1);
      for (size_t i = 0; i <= n.size(); ++i)
        if (matchFrom(p, n.substr(i))) return true;
      return false;
    }
    if (pc == '?') {
      p.remove_prefix(1);
      // A "?" may stand for nothing at the end of the name or before a dot.
      if (n.empty() || n.front() == '.') {
        if (matchFrom(p, n)) return true;
        if (n.empty()) return false;
      }
      n.remove_prefix(1);
      continue;
    }
    if (n.empty() || foldCase(pc) != foldCase(n.front())) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

std::string hostPath(std::string_view text) {
  std::string out;
  if (hasDrive(text)) {
    std::string root = envValue(driveVariable(foldCase(text[0])));
    if (root.empty())
      root = "/nonexistent/velmor-drive-" + std::string(1, foldCase(text[0]));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    text.remove_prefix(2);
    out = root;
    if (!text.empty() && text[0] != '\\' && text[0] != '/') out += '/';
    if (text.empty()) out += '/';
  }
  for (char c : text) out += c == '\\' ? '/' : c;
  return out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  char sep = dir.find('/') != std::string_view::npos ? '/' : '\\';
  std::string out(dir);
  if (out.back() != '/' && out.back() != '\\' && out.back() != ':') out += sep;
  out += name;
  return out;
}

std::string resolveCase(const std::string& host) {
  if (host.empty() || exists(host)) return host;
  std::string out;
  size_t pos = 0;
  if (host[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool lost = false;  // once a component is missing, the rest is kept as given
  while (pos <= host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string_view comp(host.data() + pos, slash - pos);
    if (!comp.empty()) {
      std::string dir = out.empty() ? std::string(".") : out;
      std::string candidate = out + std::string(comp);
      if (!lost && !exists(candidate)) {
        // The lower-case name first, as the tossers of Linux write it: one status
        // call instead of reading a directory of 2000 messages.
        std::string lower = out + lowerCase(comp);
        std::string found = comp == "." || comp == ".." ? ""
                            : exists(lower)             ? lowerCase(comp)
                                                        : findEntryNoCase(dir, comp);
        if (found.empty())
          lost = true;
        else
          candidate = out + found;
      }
      out = candidate;
      if (slash < host.size()) out += '/';
    } else if (slash < host.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    pos = slash + 1;
  }
  return out;
}

std::string resolvePath(std::string_view text) { return resolveCase(hostPath(text)); }

std::string missingDriveVariable(std::string_view text) {
  if (!hasDrive(text)) return {};
  std::string var = driveVariable(foldCase(text[0]));
  return envValue(var).empty() ? var : std::string();
}

std::string hostCause(std::string_view text, int err) {
  std::string out(text);
  std::string var = missingDriveVariable(text);
  if (!var.empty()) {
    out += ": " + var + " is not set, so drive ";
    out += foldCase(text[0]);
    return out + ": names no directory";
  }
  std::string host = resolvePath(text);
  if (host != text) out += " (host path " + host + ")";
  return out + ": " + std::strerror(err);
}

std::string baseName(std::string_view host) {
  size_t slash = host.rfind('/');
  return std::string(slash == std::string_view::npos ? host : host.substr(slash + 1));
}

std::string dirName(std::string_view host) {
  size_t slash = host.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(host.substr(0, slash));
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  return matchFrom(pattern, name);
}

bool sameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}
