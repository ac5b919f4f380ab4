// SPDX-License-Identifier: GPL-2.0-or-later
// A model of what a power loss leaves of the files under one folder, built from the
// file operations that the fault seam records: a file's data survives only as far as a
// completed flush (fsync of the file, syncfs) covered it, and a name made, renamed or
// removed only once a directory it touches was synced (fsync of it, syncfs), or may
// survive all the same. A rename is one change of both its directories, as a
// journaling file system keeps it. The reliability tests ask it, after every operation of
// a run, for the trees a power loss might leave at worst.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/reliability/tree.h"

class PowerLossModel {
 public:
  // The files under `root` as they are now, all of them durable.
  explicit PowerLossModel(const std::string& root);

  // One recorded operation; paths outside the root, and descriptors of files opened
  // outside it, change nothing. A relative path is taken from the current directory.
  void apply(const FileOperationRecord& op);

  // The tree a power loss now may leave, by the path under the root: with `newNames`
  // every name as the run made it (renames and links kept, although not synced),
  // otherwise every name as its directory was last synced; each file with the data
  // that a flush made durable. Files only, no folders.
  Tree afterPowerLoss(bool newNames) const;

  // The paths under the folders `folders` (relative to the root) whose name or data is
  // not yet durable, one a line; empty when everything there would survive.
  std::string notDurable(const std::vector<std::string>& folders) const;

  // The path under the root of `path` ("netmail/VELMOR.TIM"); empty when outside.
  std::string relative(const std::string& path) const;

 private:
  struct File {
    std::string data, durable;
  };
  struct Open {
    int file = -1;    // an index into files_, or -1 for a directory
    std::string dir;  // the directory's relative path ("" for the root)
  };
  int newFile();
  // What apply does for each kind of operation: an open or a new temporary file (a
  // directory opened is kept to be synced), data written into an open file, a sync of
  // a descriptor (a file's data, or the name changes in a directory), a sync of the
  // whole file system, and a rename or a link.
  void openFile(const FileOperationRecord& op);
  void writeFile(const FileOperationRecord& op);
  void syncDescriptor(int fd);
  void syncFileSystem();
  void renameOrLink(const FileOperationRecord& op);
  // A change of names not yet durable, in the order made.
  struct NameChange {
    FileOperationRecord::Kind kind;  // CreateTemp for a new name, Rename, Link, Remove
    std::string from, to;
    int file = -1;
  };
  void makeDurable(const NameChange& c);

  std::string root_;
  std::vector<File> files_;
  std::map<std::string, int> names_, durableNames_;  // relative path -> file
  std::map<int, Open> open_;
  std::vector<NameChange> pending_;
};
