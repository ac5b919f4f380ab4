// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop's group commit: the commits of many messages staged, made durable with
// one flush, and then carried out in message order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msgstore/message.h"
#include "platform/files.h"

struct MessageWork;

// The scan loop's group commit. Each message's commit stages its new bytes here, in
// temporary files that are not synced one by one; publish then
//  1. flushes once: syncfs of each file system that staged files lie on, so that all
//     of them are durable before any name points at them;
//  2. publishes each staged commit in message order, as commitMessage lists (copies
//     linked in under a number found now, renames, in-place headers, times, moves and
//     deletes, each after its live check; then the message's log lines);
//  3. syncs each directory it changed once, those that messages were copied or moved
//     to before the netmail directory, and flushes once more the file systems of
//     headers written in place.
// Only after that may VELMOR.TIM be renewed: everything it covers is then on disk.
// A kill before publish leaves only temporary files, which the next run removes (the
// loop publishes what was staged before an I/O fault, then stops); no log line of a
// staged message is written before it is published.
class CommitBatch {
 public:
  // Publishing is due once `fileLimit` staged files are open (a bound on open files
  // and on what waits unflushed) or `messageLimit` commits wait.
  explicit CommitBatch(size_t fileLimit = kCommitBatchFiles,
                       size_t messageLimit = kCommitBatchMessages);
  // Discards whatever is still staged.
  ~CommitBatch();
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  static constexpr size_t kCommitBatchFiles = 256;
  static constexpr size_t kCommitBatchMessages = 512;

  bool empty() const { return staged_.empty(); }
  bool due() const { return files_ >= fileLimit_ || staged_.size() >= messageLimit_; }
  // Flushes, publishes and syncs as above; work gives the area, the configuration,
  // the console and the log. A message found changed is reported and left; on an I/O
  // fault what is published stays (with its log lines), the rest is discarded (its
  // lines dropped), and the fault is thrown.
  void publish(MessageWork& work);
  // Removes every staged file and drops the lines of what is staged.
  void discard() noexcept;

  // One message's commit, staged: the message as a value (its text dropped, the new
  // bytes being in the staged files), or none for log lines alone.
  struct Staged {
    Message m;
    std::vector<FileHandle> copies;  // for BadMail, in order
    FileHandle rewrite;              // the new version, when the text changed
    bool rewriteOwnTime = false;     // staged with the time of its writing, no other
    std::string logLines;            // the lines of its steps, written once published
  };
  // Takes the staged commit of one message, in message order.
  void add(Staged staged);
  // What the batch does in a directory: it is opened for the flush and the sync once,
  // before the first write into it.
  enum class DirectoryUse {
    StagedInto,      // staged files lie there: flushed before publishing
    Changed,         // an entry was made, renamed or removed: synced after
    WrittenInPlace,  // a file of it was written in place: flushed after
  };
  void noteDirectory(const std::string& hostDir, DirectoryUse use);

 private:
  struct Directory {
    std::string path;
    FileHandle handle;
    bool stagedInto = false, changed = false, inPlace = false;
  };
  // Before publishing: syncfs for the directories staged into. After: syncfs for those
  // written in place, fsync for the other changed ones, the area `areaDir` last (a
  // message there is not gone before its copy or its new place is on disk); one
  // syncfs a file system.
  void flush(bool afterPublish, const std::string& areaDir = {});

  std::vector<Staged> staged_;
  std::vector<Directory> dirs_;
  size_t files_ = 0, fileLimit_, messageLimit_;
};

// What the batch does with one staged commit, in message_file.cpp beside the commit:
// carries it out for the message `m` (throws MessageChanged or IoFault as
// commitMessage does, with the rest of `s` discarded), or removes its staged files.
void publishStagedCommit(MessageWork& work, Message& m, CommitBatch::Staged& s);
void discardStagedCommit(CommitBatch::Staged& s) noexcept;
