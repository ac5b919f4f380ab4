// SPDX-License-Identifier: GPL-2.0-or-later
// Whole directory trees for the reliability tests: a snapshot of every entry (name,
// bytes, modification time, mode), a copy that keeps the times, and the checks the
// tests share: which files differ, which message versions are known, which temporary
// files were left.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct TreeEntry {
  bool isDir = false;
  bool isLink = false;
  std::string bytes;  // a file's contents, a link's target
  FileTime time;
  uint32_t mode = 0;
};

// Every entry under `root` by its path relative to it ("netmail/1.MSG"); symlinks are
// recorded, not followed.
using Tree = std::map<std::string, TreeEntry>;
Tree snapshot(const std::string& root);

// Copies the tree `from` to `to` (created), keeping modes and modification times to
// the nanosecond.
void copyTree(const std::string& from, const std::string& to);

// `dir` and `name` joined by a "/": "netmail" and "1.MSG" give "netmail/1.MSG".
std::string pathIn(std::string_view dir, std::string_view name);

// Removes `path` and all it holds; read-only entries do not stop it.
void removeTree(const std::string& path);

// The entries of `tree` under the folder `sub` ("netmail"), keyed by their name there.
Tree subtree(const Tree& tree, const std::string& sub);

// True for the name of a message file: digits, then ".msg" in any case.
bool isMessageName(const std::string& name);

// Paths of the tree that are temporaries of the atomic writes (.velmor-tmp-*).
std::vector<std::string> temporaries(const Tree& tree);

// One line per difference between `want` and `got` in the folders `folders`: a
// missing or extra entry, other bytes; times are compared where `want` holds a time
// before `newSince` (a time kept from the fixture), and a time of `want` at or after
// it asks for one at or after it in `got` too. Empty when they match.
std::string treeDifference(const Tree& want, const Tree& got,
                           const std::vector<std::string>& folders, FileTime newSince);

// Masks the serial numbers of the MSGID lines a run writes itself (those of an
// address that ends in `domain`, "@demonet") in the message files of `tree`: their
// counter starts from the clock, so two runs at one frozen time share numbers that
// two real runs never would.
void maskOwnMsgids(Tree* tree, const std::string& domain);

// The wall clock now, as a file time.
FileTime wallClockNow();

// A message's identity: its MSGID kludge line (without the ^A); empty when it has none.
std::string msgidOf(const std::string& bytes);

// Where two versions of a file differ: the header fields of a stored message by name,
// and the first difference of the text.
std::string bytesDifference(const std::string& want, const std::string& got);

// Shows `bytes` as printable text, for a failure message.
std::string printable(const std::string& bytes, size_t max = 400);
