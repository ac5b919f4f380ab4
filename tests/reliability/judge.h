// SPDX-License-Identifier: GPL-2.0-or-later
// Judging a run that stopped (a failing file operation, a kill) and the rerun after
// it, against the run that never stopped: the versions a file may have in between,
// and the differences a stop may leave after the rerun.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/tree.h"

// The message folders of a system: netmail, recmail, badmail.
extern const std::vector<std::string> kMessageFolders;

// The message files of the message folders, as "folder/name" -> bytes.
std::map<std::string, std::string> messageFiles(const Tree& tree);

// The differences after a rerun that a stop may leave, as counted by
// Reference::rerunProblems.
struct Leftovers {
  std::vector<std::string> temporaries;  // .velmor-tmp-* files
  int badMailTwins = 0;                  // BadMail copies made twice
  int secondLooks = 0;   // finished messages taken through the tracking step again
  int timesNotKept = 0;  // files with their bytes but another time
};

// What the run that never stops leaves, from the system before it (`original`) and
// after it (`final`); times at or after `newSince` are the runs' own.
class Reference {
 public:
  Reference(Tree original, Tree final, FileTime newSince,
            std::vector<std::string> wholeFiles);

  // What is wrong with the state a stopped run left: a message file that is no
  // version the reference knows (the original or the final one, or an in-place header
  // step of one, counted in `headerSteps`), a message lost or in two places outside
  // BadMail, a file of `wholeFiles` (VELMOR.IDX, VELMOR.SYS) neither old nor new.
  // One line per problem; empty when there is none.
  std::string stoppedProblems(const Tree& mid, uint64_t* headerSteps) const;

  // What differs after the rerun in `folders`, once the allowed differences are
  // counted into `left` and taken out: temporaries (checked by the caller), BadMail
  // copies made twice, second looks at messages the stopped run had returned or
  // warned about, a kept time where the reference gives a new one, and up to
  // `timeLeeway` files with their bytes but another time.
  std::string rerunProblems(Tree end, const std::vector<std::string>& folders,
                            int timeLeeway, Leftovers* left) const;

  const Tree& original() const { return original_; }
  const Tree& final() const { return final_; }

 private:
  // The parts of stoppedProblems, each one line per problem: message files of no
  // version known, messages kept by the reference but found nowhere, messages outside
  // BadMail in more places than before or after, and whole files gone or changed.
  std::string unknownVersions(const Tree& mid, uint64_t* headerSteps) const;
  std::string lostMessages(const Tree& mid) const;
  std::string messagesInTwoPlaces(const Tree& mid) const;
  std::string wholeFilesNeitherOldNorNew(const Tree& mid) const;

  Tree original_, final_;
  FileTime newSince_;
  std::vector<std::string> wholeFiles_;
  std::set<std::string> known_, knownTexts_;
  std::map<std::string, int> placesBefore_, placesAfter_;
  std::set<std::string> kept_;
};

// True when `got` is `want`, a message this system returned or warned about (marked
// BadDestDone or BadOrigDone, not Handled), taken through the tracking step again:
// the Handled mark added and, on mail that is not local, a Via line at its end.
bool secondLook(const std::string& want, const std::string& got);
