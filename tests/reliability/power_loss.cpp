// SPDX-License-Identifier: GPL-2.0-or-later
// The power-loss model over the recorded file operations.
#include "tests/reliability/power_loss.h"

#include <fcntl.h>

#include <filesystem>

namespace {

using Kind = FileOperationRecord::Kind;

// A path without a slash gives "", the same value an opened root directory has in open_, so
// changes directly in the root match a sync of the root.
std::string parentOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// The added slash keeps "netmail" from matching "netmail2/1.msg"; files in deeper subfolders do
// match.
bool under(const std::string& rel, const std::vector<std::string>& folders) {
  for (const std::string& f : folders)
    if (rel.starts_with(f + "/")) return true;
  return false;
}

}  // namespace

PowerLossModel::PowerLossModel(const std::string& root)
    : root_(std::filesystem::path(root).lexically_normal().string()) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  for (const auto& [rel, e] : snapshot(root)) {
    if (e.isDir || e.isLink) continue;
    const int f = newFile();
    files_[size_t(f)].data = files_[size_t(f)].durable = e.bytes;
    names_[rel] = durableNames_[rel] = f;
  }
}

// files_ never shrinks, so an index stays valid after its name is removed, and a descriptor still
// open can go on writing to it.
int PowerLossModel::newFile() {
  files_.push_back({});
  return int(files_.size() - 1);
}

// Works on the text of the path alone, without resolving symbolic links. With root "/t/sys",
// "/t/sys/a/../b" gives "b", the root itself gives "", and "/t/sys2/b" gives the marker "\x01".
std::string PowerLossModel::relative(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  const std::string full = p.lexically_normal().string();
  if (full == root_) return "";
  if (!full.starts_with(root_ + "/")) return "\x01";  // outside
  std::string rel = full.substr(root_.size() + 1);
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  return rel;
}

void PowerLossModel::apply(const FileOperationRecord& op) {
  switch (op.kind) {
    case Kind::Open:
    case Kind::CreateTemp:
      return openFile(op);
    case Kind::Write:
    case Kind::Append:
      return writeFile(op);
    case Kind::Sync:
      return syncDescriptor(op.fd);
    case Kind::SyncFileSystem:
      return syncFileSystem();
    case Kind::Rename:
    case Kind::Link:
      return renameOrLink(op);
    case Kind::Remove: {
      const std::string rel = relative(op.path);
      // Only a name the model knows leaves a pending removal; the old name stays in durableNames_
      // until a sync settles it.
      if (names_.erase(rel)) pending_.push_back({Kind::Remove, rel, {}, -1});
      return;
    }
    case Kind::Close:
      // Closing flushes nothing: unsynced data stays lost to a power loss.
      open_.erase(op.fd);
      return;
    case Kind::SetTime:
      return;
  }
}

void PowerLossModel::openFile(const FileOperationRecord& op) {
  // Descriptor numbers are reused, so the old entry must go even when the new path is outside;
  // otherwise later writes would land in the wrong file.
  open_.erase(op.fd);
  const std::string rel = relative(op.path);
  if (rel == "\x01") return;
  if (op.kind == Kind::Open && (op.flags & O_DIRECTORY)) {
    open_[op.fd] = {-1, rel};
    return;
  }
  auto it = names_.find(rel);
  int f;
  if (it != names_.end()) {
    f = it->second;
  } else if (op.kind == Kind::CreateTemp || (op.flags & O_CREAT)) {
    f = newFile();
    names_[rel] = f;
    pending_.push_back({Kind::CreateTemp, rel, {}, f});
  } else {
    return;  // a directory opened to be read, or a file the model never saw
  }
  // Truncation empties only the current data; the durable bytes remain until a sync.
  if (op.flags & O_TRUNC) files_[size_t(f)].data.clear();
  open_[op.fd] = {f, {}};
}

void PowerLossModel::writeFile(const FileOperationRecord& op) {
  auto it = open_.find(op.fd);
  if (it == open_.end() || it->second.file < 0) return;
  std::string& data = files_[size_t(it->second.file)].data;
  const size_t at = op.kind == Kind::Append ? data.size() : size_t(op.offset);
  // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make 7
  // bytes, with 3 and 4 zero.
  if (data.size() < at + op.data.size()) data.resize(at + op.data.size(), '\0');
  data.replace(at, op.data.size(), op.data);
}

void PowerLossModel::syncDescriptor(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return;
  if (it->second.file >= 0) {
    File& f = files_[size_t(it->second.file)];
    f.durable = f.data;
    return;
  }
  const std::string& dir = it->second.dir;
  std::vector<NameChange> left;
  for (const NameChange& c : pending_) {
    // A rename between two folders is settled whole by a sync of either. The test for an empty
    // `to` matters because parentOf("") equals the root, which would let a root sync settle every
    // creation and removal.
    if (parentOf(c.from) == dir || (!c.to.empty() && parentOf(c.to) == dir))
      makeDurable(c);
    else
      left.push_back(c);
  }
  pending_ = std::move(left);
}

void PowerLossModel::syncFileSystem() {
  for (File& f : files_) f.durable = f.data;
  durableNames_ = names_;
  pending_.clear();
}

void PowerLossModel::renameOrLink(const FileOperationRecord& op) {
  const std::string from = relative(op.path), to = relative(op.to);
  auto it = names_.find(from);
  if (from == "\x01" || to == "\x01" || it == names_.end()) return;
  // The index is copied first, since the erase below invalidates the iterator.
  const int f = it->second;
  if (op.kind == Kind::Rename) names_.erase(it);
  names_[to] = f;
  pending_.push_back({op.kind, from, to, f});
}

void PowerLossModel::makeDurable(const NameChange& c) {
  switch (c.kind) {
    case Kind::Rename:
      durableNames_.erase(c.from);
      durableNames_[c.to] = c.file;
      return;
    case Kind::Link:
      durableNames_[c.to] = c.file;
      return;
    case Kind::Remove:
      durableNames_.erase(c.from);
      return;
    default:
      durableNames_[c.from] = c.file;
      return;
  }
}

// Even with newNames the bytes are the durable ones, so a file renamed but never flushed appears
// empty.
Tree PowerLossModel::afterPowerLoss(bool newNames) const {
  Tree out;
  for (const auto& [rel, f] : newNames ? names_ : durableNames_)
    out[rel].bytes = files_[size_t(f)].durable;
  return out;
}

std::string PowerLossModel::notDurable(const std::vector<std::string>& folders) const {
  std::string out;
  for (const auto& [rel, f] : names_) {
    if (!under(rel, folders)) continue;
    auto d = durableNames_.find(rel);
    // A different index under the same path means a replacement not yet settled, as when a
    // temporary file was renamed over it.
    if (d == durableNames_.end() || d->second != f)
      out += rel + ": its name\n";
    else if (files_[size_t(f)].data != files_[size_t(f)].durable)
      out += rel + ": its data\n";
  }
  for (const auto& [rel, f] : durableNames_)
    if (under(rel, folders) && !names_.count(rel)) out += rel + ": its removal\n";
  return out;
}
