// SPDX-License-Identifier: GPL-2.0-or-later
// Path texts and case-insensitive lookup.
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"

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

uint64_t gDirectoryListings = 0;

bool matchFrom(std::string_view p, std::string_view n);

// A "*" (taken off the pattern): the rest of the pattern matches the name from some
// place on, the whole name and nothing of it included.
bool matchStar(std::string_view rest, std::string_view n) {
  for (size_t i = 0; i <= n.size(); ++i)
    if (matchFrom(rest, n.substr(i))) return true;
  return false;
}

// A "?" (taken off the pattern): one character of the name, or nothing at the end of
// the name or before a dot.
bool matchQuestion(std::string_view rest, std::string_view n) {
  if ((n.empty() || n.front() == '.') && matchFrom(rest, n)) return true;
  return !n.empty() && matchFrom(rest, n.substr(1));
}

bool matchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    const char pc = p.front();
    p.remove_prefix(1);
    if (pc == '*') return matchStar(p, n);
    if (pc == '?') return matchQuestion(p, n);
    if (n.empty() || foldCase(pc) != foldCase(n.front())) return false;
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

// The name in `dir` that `name` stands for ignoring case: the lower-case name first,
// as the tossers of Linux write it (one status call instead of reading a directory of
// 2000 messages), then a search of the directory; empty when none.
std::string findNameNoCase(const std::string& dir, const std::string& prefix,
                           std::string_view name) {
  if (name == "." || name == "..") return {};
  std::string lower = lowerCase(name);
  if (lower != name && exists(prefix + lower)) return lower;
  return findEntryNoCase(dir, name);
}

namespace {

// The common case, a missing last name in a directory that exists as given: one
// status call for the directory instead of one for each directory above it. Every
// directory above an existing one exists too, so the walk of resolveEachName would
// keep them all. False when the case is another; *out is then unchanged.
bool resolveLastName(const std::string& host, std::string* out) {
  size_t last = host.rfind('/');
  if (last == 0 || last + 1 >= host.size() || host.find("//") != std::string::npos)
    return false;
  // Without a "/" the whole text is the name (npos + 1 wraps round to 0, but the
  // pointer is formed from the offset, never from an overflowing sum).
  size_t start = last == std::string::npos ? 0 : last + 1;
  std::string_view name(host.data() + start, host.size() - start);
  bool inDir = last == std::string::npos || exists(host.substr(0, last));
  if (!inDir || name == "." || name == "..") return false;
  std::string prefix = last == std::string::npos ? "" : host.substr(0, last + 1);
  std::string found =
      findNameNoCase(prefix.empty() ? "." : host.substr(0, last), prefix, name);
  *out = found.empty() ? host : prefix + found;
  return true;
}

// The path `out` (the names resolved so far, empty or ending in "/") and the name
// `comp` after it, as the name is on disk; as given once a name is missing (*lost),
// and from then on. `last`: comp is the last name of `host`.
std::string withName(const std::string& host, const std::string& out,
                     std::string_view comp, bool last, bool* lost) {
  std::string candidate = out + std::string(comp);
  // The whole path is known to be missing: no second status call for it.
  bool whole = last && candidate == host;
  if (*lost || (!whole && exists(candidate))) return candidate;
  std::string found = findNameNoCase(out.empty() ? std::string(".") : out, out, comp);
  if (found.empty()) {
    *lost = true;
    return candidate;
  }
  return out + found;
}

// Each name of `host` from the first, as it is on disk.
std::string resolveEachName(const std::string& host) {
  // An absolute path keeps its "/" (built from a count: GCC 12 warns falsely about
  // assigning the literal here).
  std::string out(host[0] == '/' ? 1 : 0, '/');
  size_t pos = out.size();
  bool lost = false;  // once a component is missing, the rest is kept as given
  while (pos <= host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string_view comp(host.data() + pos, slash - pos);
    if (!comp.empty()) {
      out = withName(host, out, comp, slash == host.size(), &lost);
      if (slash < host.size()) out += '/';
    } else if (slash < host.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    pos = slash + 1;
  }
  return out;
}

}  // namespace

std::string resolveCase(const std::string& host) {
  if (host.empty() || exists(host)) return host;
  std::string out;
  if (resolveLastName(host, &out)) return out;
  return resolveEachName(host);
}

uint64_t directoryListingCount() { return gDirectoryListings; }
void countDirectoryListing() { ++gDirectoryListings; }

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
  return out + ": " + errorText(err);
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
  // A star and a plain end ("*.MSG", the pattern of every message search) match a name
  // that ends so: one comparison instead of trying the star at each place of the name.
  if (pattern.starts_with('*') &&
      pattern.find_first_of("*?", 1) == std::string_view::npos) {
    std::string_view end = pattern.substr(1);
    return name.size() >= end.size() &&
           sameNameNoCase(name.substr(name.size() - end.size()), end);
  }
  return matchFrom(pattern, name);
}

bool sameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}
