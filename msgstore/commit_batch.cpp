// SPDX-License-Identifier: GPL-2.0-or-later
// The group commit: the one flush, publishing in message order, the syncs of the
// directories.
#include "msgstore/commit_batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

// Queues staged commits and the directories they touch, then carries the whole group out. add and
// noteDirectory fill two lists that publish uses up, and files_ counts the open staged files
// behind due. A changed message ends only its own commit, while any other exception ends the
// group. Whatever is still queued at destruction is discarded.
CommitBatch::CommitBatch(size_t fileLimit, size_t messageLimit)
    : fileLimit_(fileLimit), messageLimit_(messageLimit) {}

CommitBatch::~CommitBatch() { discard(); }

void CommitBatch::add(Staged staged) {
  // Counted before the move empties `staged`: two copies and a rewrite add 3, log lines alone add
  // 0.
  files_ += staged.copies.size() + (staged.rewrite.isOpen() ? 1 : 0);
  staged_.push_back(std::move(staged));
}

void CommitBatch::noteDirectory(const std::string& hostDir, DirectoryUse use) {
  auto it = std::find_if(dirs_.begin(), dirs_.end(),
                         [&](const Directory& d) { return d.path == hostDir; });
  if (it == dirs_.end()) {
    Directory d;
    d.path = hostDir;
    // Opened before it joins the list, so a failure leaves no entry without a handle.
    if (!d.handle.tryOpenDirectory(hostDir))
      throwIoFault("open directory", hostDir, errno);
    dirs_.push_back(std::move(d));
    it = dirs_.end() - 1;
  }
  // Flags only accumulate: one directory can be staged into, changed and written in place.
  switch (use) {
    case DirectoryUse::StagedInto:
      it->stagedInto = true;
      break;
    case DirectoryUse::Changed:
      it->changed = true;
      break;
    case DirectoryUse::WrittenInPlace:
      it->inPlace = true;
      break;
  }
}

void CommitBatch::flush(bool afterPublish, const std::string& areaDir) {
  std::vector<uint64_t> flushed;
  for (Directory& d : dirs_) {
    if (!(afterPublish ? d.inPlace : d.stagedInto)) continue;
    const uint64_t device = d.handle.openedInfo().device;
    // One syncfs covers every directory on the same device.
    if (std::find(flushed.begin(), flushed.end(), device) != flushed.end()) continue;
    d.handle.syncFileSystem();
    flushed.push_back(device);
  }
  if (!afterPublish) return;
  // Two passes: false takes the other directories, true the area itself.
  for (bool area : {false, true})
    for (Directory& d : dirs_) {
      const uint64_t device = d.handle.openedInfo().device;
      if (d.changed && (d.path == areaDir) == area &&
          std::find(flushed.begin(), flushed.end(), device) == flushed.end())
        d.handle.sync();
    }
}

void CommitBatch::publish(MessageWork& work) {
  if (staged_.empty()) return;
  // Taken out first, so the batch is already empty if anything below throws.
  std::vector<Staged> staged = std::move(staged_);
  staged_.clear();
  const bool anyFiles = files_ > 0;
  files_ = 0;
  size_t i = 0;
  try {
    if (anyFiles) flush(false);
    for (; i < staged.size(); ++i) {
      Staged& s = staged[i];
      // Copied beforehand, since publishing gets the message by mutable reference.
      const FileTime timeAsRead = s.m.timeAsRead;
      const std::string path = s.m.path;
      try {
        publishStagedCommit(work, s.m, s);
      } catch (const MessageChanged& changed) {
        reportMessageChanged(work, changed);
      } catch (const IoFault&) {
        // The message's own time back, as for a fault among its steps: the next run
        // takes it again, and what it then leaves keeps the time it had.
        FileTime now;
        if (!path.empty() && timeAsRead != FileTime{} && tryGetFileTime(path, &now) &&
            now != timeAsRead)
          (void)trySetFileTime(path, timeAsRead);
        throw;
      }
    }
    // The netmail directory as the commits named it: the directory of a path in it.
    flush(true, dirName(netmailPath(work.area, "x")));
  } catch (...) {
    // Starts at the commit that faulted. A fault in the first flush leaves i at 0 and drops all;
    // one in the last flush drops none.
    for (; i < staged.size(); ++i) discardStagedCommit(staged[i]);
    dirs_.clear();
    throw;
  }
  dirs_.clear();
}

void CommitBatch::discard() noexcept {
  for (Staged& s : staged_) discardStagedCommit(s);
  staged_.clear();
  files_ = 0;
  dirs_.clear();
}
