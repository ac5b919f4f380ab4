// SPDX-License-Identifier: GPL-2.0-or-later
// Directory trees for the reliability tests.
#include "tests/reliability/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "tests/testutil/testutil.h"

namespace {

// Lists one folder completely and closes it before looking at any entry, so a deep tree never
// holds a chain of open handles. Subfolders are then walked by recursion, with `rel` growing from
// "" to paths such as "netmail/1.MSG", and every level fills the same `out`.
void walk(const std::string& root, const std::string& rel, Tree* out) {
  std::string dir = rel.empty() ? root : pathIn(root, rel);
  DIR* d = opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot list " + dir);
  std::vector<std::string> names;
  // A reading that fails partway would hide what a run did to the rest.
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells the two apart.
    errno = 0;
    dirent* e = readdir(d);
    if (!e) {
      err = errno;
      break;
    }
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  if (err != 0)
    throw std::runtime_error("cannot read " + dir + ": " + std::strerror(err));
  for (const std::string& name : names) {
    std::string r = rel.empty() ? name : pathIn(rel, name);
    std::string path = pathIn(root, r);
    struct stat st;
    // lstat describes the link itself. With stat, a link to a parent folder would be walked
    // without end.
    if (lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    TreeEntry e;
    e.time = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, which isDir
    // and isLink carry.
    e.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      e.isDir = true;
      (*out)[r] = e;
      walk(root, r, out);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      e.isLink = true;
      char buf[4096];
      // readlink adds no NUL, so the target's length comes from its return value.
      ssize_t n = readlink(path.c_str(), buf, sizeof buf);
      if (n > 0) e.bytes.assign(buf, size_t(n));
    } else {
      e.bytes = readBytes(path);
    }
    (*out)[r] = e;
  }
}

bool newTime(const FileTime& t, const FileTime& since) { return t >= since; }

std::string timeText(const FileTime& t) {
  char buf[64];
  // The nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042", not "5.42".
  std::snprintf(buf, sizeof buf, "%lld.%09lld", static_cast<long long>(t.sec),
                static_cast<long long>(t.nsec));
  return buf;
}

}  // namespace

Tree snapshot(const std::string& root) {
  Tree out;
  walk(root, "", &out);
  return out;
}

// Works from a full snapshot in two passes. In the map's order a folder comes before what it holds
// ("a" before "a/b"), so the first pass finds each parent already made; the second runs backwards,
// so a folder gets its final mode only after its contents are done.
void copyTree(const std::string& from, const std::string& to) {
  makeDirs(to);
  Tree tree = snapshot(from);
  for (const auto& [rel, e] : tree) {
    std::string path = pathIn(to, rel);
    if (e.isDir)
      makeDirs(path);
    else if (e.isLink)
      std::filesystem::create_symlink(e.bytes, path);
    else
      writeBytes(path, e.bytes);
  }
  // Modes and times last: writing into a folder changes its time.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    const TreeEntry& e = it->second;
    // chmod and utimensat, called this way, follow links and would change the target instead; a
    // copied link therefore keeps the mode and time of its creation.
    if (e.isLink) continue;
    std::string path = pathIn(to, it->first);
    chmod(path.c_str(), e.mode);
    // The first value is the access time, the second the modification time; both get the recorded
    // modification time.
    struct timespec ts[2] = {{e.time.sec, e.time.nsec}, {e.time.sec, e.time.nsec}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
  }
}

std::string pathIn(std::string_view dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir).append(1, '/').append(name);
  return path;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  // The loop body runs before the iterator descends, so a folder gains its owner rights just
  // before it is opened. Links are passed over because permissions() would act on their targets.
  // Errors land in `ec` and are not reported.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

// Takes direct children only: for "netmail", "netmail/1.MSG" becomes "1.MSG", while
// "netmail/old/2.MSG" is dropped. The slash in the prefix keeps out "netmail2/1.MSG".
Tree subtree(const Tree& tree, const std::string& sub) {
  Tree out;
  std::string prefix = sub + "/";
  for (const auto& [rel, e] : tree)
    if (rel.starts_with(prefix) && rel.find('/', prefix.size()) == std::string::npos)
      out[rel.substr(prefix.size())] = e;
  return out;
}

bool isMessageName(const std::string& name) {
  size_t dot = name.find('.');
  // Rejects ".msg", which has no digits. The extension starts at the first dot, so "1.2.msg" fails
  // as well.
  if (dot == 0 || dot == std::string::npos) return false;
  for (size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".msg";
}

std::vector<std::string> temporaries(const Tree& tree) {
  std::vector<std::string> out;
  for (const auto& [rel, e] : tree) {
    size_t slash = rel.rfind('/');
    // Only the last part of the path counts, so an ordinary file inside a folder with such a name
    // is not listed.
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (name.starts_with(".velmor-tmp-")) out.push_back(rel);
  }
  return out;
}

// Compares one level of each folder, so a nested folder must be listed in `folders` itself. An
// entry gives at most one line, the first check that fails: a file with other bytes says nothing
// of its time. Modes and folder times are not compared.
std::string treeDifference(const Tree& want, const Tree& got,
                           const std::vector<std::string>& folders, FileTime newSince) {
  std::string out;
  for (const std::string& folder : folders) {
    Tree w = subtree(want, folder), g = subtree(got, folder);
    for (const auto& [name, e] : w) {
      std::string path = pathIn(folder, name);
      auto it = g.find(name);
      if (it == g.end()) {
        out += "missing " + path + "\n";
        continue;
      }
      const TreeEntry& h = it->second;
      if (e.isDir != h.isDir || e.isLink != h.isLink) {
        out += "another kind of entry " + path + "\n";
      } else if (e.bytes != h.bytes) {
        // With newSince at 100, a wanted time of 50 must match exactly; a wanted 120 accepts 130
        // but reports 90 as old.
        out += "other bytes in " + path + ": " + bytesDifference(e.bytes, h.bytes) + "\n";
      } else if (!e.isDir && !newTime(e.time, newSince) && e.time != h.time) {
        out += "other time of " + path + ": want " + timeText(e.time) + " got " +
               timeText(h.time) + "\n";
      } else if (!e.isDir && newTime(e.time, newSince) && !newTime(h.time, newSince)) {
        out += "an old time on the new file " + path + "\n";
      }
    }
    for (const auto& [name, e] : g)
      if (!w.count(name)) out += "extra " + pathIn(folder, name) + "\n";
  }
  return out;
}

void maskOwnMsgids(Tree* tree, const std::string& domain) {
  for (auto& [rel, e] : *tree) {
    size_t slash = rel.rfind('/');
    if (e.isDir ||
        !isMessageName(slash == std::string::npos ? rel : rel.substr(slash + 1)))
      continue;
    size_t at = 0;
    while ((at = e.bytes.find("\x01MSGID: ", at)) != std::string::npos) {
      size_t end = e.bytes.find_first_of("\r\n", at);
      if (end == std::string::npos) break;
      // The serial follows the line's last space, and the address before that space must end in
      // `domain`. Masking byte for byte keeps the length, so `end` stays valid for the next
      // search.
      size_t space = e.bytes.rfind(' ', end);
      if (space > at && space >= domain.size() &&
          e.bytes.compare(space - domain.size(), domain.size(), domain) == 0)
        for (size_t i = space + 1; i < end; ++i) e.bytes[i] = '-';
      at = end;
    }
  }
}

FileTime wallClockNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return {ts.tv_sec, ts.tv_nsec};
}

// Takes the first such line, up to its CR or LF or, without one, to the end of the bytes.
std::string msgidOf(const std::string& bytes) {
  size_t at = bytes.find("\x01MSGID: ");
  if (at == std::string::npos) return {};
  size_t end = bytes.find_first_of("\r\n", at);
  return bytes.substr(at + 1,
                      end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string bytesDifference(const std::string& want, const std::string& got) {
  // The header fields of a stored message, by their offsets.
  static const struct {
    // The fields adjoin without gaps from 0 to 190, so no differing header byte goes unreported.
    size_t at, size;
    const char* name;
  } kFields[] = {{0, 36, "from"},         {36, 36, "to"},        {72, 70, "subject"},
                 {142, 2, "track flags"}, {144, 20, "date"},     {164, 2, "times read"},
                 {166, 2, "dest node"},   {168, 2, "orig node"}, {170, 2, "cost"},
                 {172, 2, "orig net"},    {174, 2, "dest net"},  {176, 10, "fill"},
                 {186, 2, "attributes"},  {188, 2, "next reply"}};
  std::string out = std::to_string(want.size()) + " bytes wanted, " +
                    std::to_string(got.size()) + " got";
  // When either side is shorter than 190 bytes, no fields are compared and the plain comparison
  // starts at 0.
  size_t text = 0;
  if (want.size() >= 190 && got.size() >= 190) {
    for (const auto& f : kFields)
      if (want.compare(f.at, f.size, got, f.at, f.size) != 0)
        out += "; " + std::string(f.name) + " \"" + printable(want.substr(f.at, f.size)) +
               "\" -> \"" + printable(got.substr(f.at, f.size)) + "\"";
    text = 190;
  }
  size_t at = text;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  if (at < want.size() || at < got.size()) {
    // Shows up to 30 bytes before the difference and 80 from it on: at 250 the excerpt starts at
    // 220, at 200 it starts at 190. These 110 bytes stay below the limit of 120 given to
    // printable.
    size_t from = at > text + 30 ? at - 30 : text;
    out += "; text differs at " + std::to_string(at) + ": \"" +
           printable(want.substr(from, at - from + 80), 120) + "\" -> \"" +
           printable(got.substr(from, at - from + 80), 120) + "\"";
  }
  return out;
}

// `max` counts input bytes, not characters shown: a byte 1 counts once but prints as "\x01".
std::string printable(const std::string& bytes, size_t max) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    // As a signed char, bytes from 0x80 up would be negative and print with too many hex digits.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  if (bytes.size() > max) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}
