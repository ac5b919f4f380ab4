// SPDX-License-Identifier: GPL-2.0-or-later
// Judging a stopped run and its rerun.
#include "tests/reliability/judge.h"

#include <algorithm>
#include <cstdlib>

// The name "badmail" is also written out in places, in the twin and contents checks and in
// rerunProblems, so a rename here must reach those too.
const std::vector<std::string> kMessageFolders = {"netmail", "recmail", "badmail"};

std::map<std::string, std::string> messageFiles(const Tree& tree) {
  std::map<std::string, std::string> out;
  for (const std::string& folder : kMessageFolders)
    for (const auto& [name, e] : subtree(tree, folder))
      if (!e.isDir && isMessageName(name)) out[pathIn(folder, name)] = e.bytes;
  return out;
}

namespace {

// Where each message is, by its MSGID, outside BadMail.
std::map<std::string, int> places(const Tree& t) {
  std::map<std::string, int> out;
  // This counts files, not folders: two files with one MSGID inside the same folder already give
  // 2.
  for (const auto& [path, bytes] : messageFiles(t))
    if (!path.starts_with("badmail/")) ++out[msgidOf(bytes)];
  return out;
}

// Unlike places, this includes BadMail, so a message moved there still counts as present.
std::set<std::string> anywhere(const Tree& t) {
  std::set<std::string> out;
  for (const auto& [path, bytes] : messageFiles(t)) out.insert(msgidOf(bytes));
  return out;
}

// The low byte comes first: 0x08 then 0x01 gives 0x0108. The uint8_t casts stop a negative char
// from setting the high bits. Callers must make sure that at least 144 bytes are there.
uint16_t trackFlags(const std::string& bytes) {
  return uint16_t(uint8_t(bytes[142]) | uint8_t(bytes[143]) << 8);
}

// BadMail copies made twice: files of the BadMail folder whose bytes another file there
// holds too, beyond what `want` holds. They are taken out of `tree` (the later
// numbers), and counted.
int dropBadMailTwins(Tree* tree, const Tree& want) {
  std::map<std::string, int> wanted;
  for (const auto& [name, e] : subtree(want, "badmail")) ++wanted[e.bytes];
  std::map<std::string, int> seen;
  std::vector<std::pair<int, std::string>> byNumber;
  for (const auto& [name, e] : subtree(*tree, "badmail"))
    if (isMessageName(name)) byNumber.push_back({std::atoi(name.c_str()), name});
  // Sorting by number matters because names sort as text, with 10 before 2, and the copies with
  // the lowest numbers are the ones to stay.
  std::sort(byNumber.begin(), byNumber.end());
  int dropped = 0;
  for (const auto& [n, name] : byNumber) {
    const std::string path = "badmail/" + name;
    // With three equal files and two wanted, the third goes. With none wanted, one still stays, so
    // badMailDifference can report it.
    if (++seen[tree->at(path).bytes] > std::max(1, wanted[tree->at(path).bytes])) {
      tree->erase(path);
      ++dropped;
    }
  }
  return dropped;
}

// BadMail compared by contents: the copies may have other numbers once one was made
// twice.
std::string badMailDifference(const Tree& want, const Tree& got) {
  // Multisets ignore file names but still notice a differing number of equal copies.
  std::multiset<std::string> w, g;
  for (const auto& [name, e] : subtree(want, "badmail")) w.insert(e.bytes);
  for (const auto& [name, e] : subtree(got, "badmail")) g.insert(e.bytes);
  return w == g ? "" : "BadMail holds other messages\n";
}

}  // namespace

bool secondLook(const std::string& want, const std::string& got) {
  if (want.size() < 190 || got.size() < want.size()) return false;
  uint16_t flags = trackFlags(want);
  if ((flags & 0x0028) == 0 || (flags & 0x0001) != 0) return false;
  std::string header = want.substr(0, 190);
  // Only the low flag byte changes; any other difference in the first 190 bytes makes the answer
  // false.
  header[142] = char(flags | 0x0001);
  if (got.compare(0, 190, header) != 0) return false;
  if (got.compare(190, std::string::npos, want, 190) == 0) return true;
  // The added line sits before the closing byte. If want has 200 bytes and got 230, via is the 30
  // bytes from 199 to 228, and byte 229 must be NUL. The sole '\r' allowed is the one ending via,
  // so a second added line is refused.
  std::string via = got.substr(want.size() - 1, got.size() - want.size());
  return got.compare(190, want.size() - 191, want, 190, want.size() - 191) == 0 &&
         via.starts_with("\x01Via Velmor ") && via.ends_with("\r\n") &&
         via.find('\r') == via.size() - 2 && got.back() == '\0';
}

Reference::Reference(Tree original, Tree final, FileTime newSince,
                     std::vector<std::string> wholeFiles)
    : original_(std::move(original)),
      final_(std::move(final)),
      newSince_(newSince),
      wholeFiles_(std::move(wholeFiles)) {
  // The loop reads the members because the parameters have been moved from by now.
  for (const Tree* t : {&original_, &final_})
    for (const auto& [path, bytes] : messageFiles(*t)) {
      known_.insert(bytes);
      if (bytes.size() >= 190) knownTexts_.insert(bytes.substr(190));
    }
  placesBefore_ = places(original_);
  placesAfter_ = places(final_);
  const std::set<std::string> after = anywhere(final_);
  // An id that only one of the two states holds is not required midway: the run may remove it, or
  // may not have made it yet.
  for (const std::string& id : anywhere(original_))
    if (!id.empty() && after.count(id)) kept_.insert(id);
}

std::string Reference::stoppedProblems(const Tree& mid, uint64_t* headerSteps) const {
  return unknownVersions(mid, headerSteps) + lostMessages(mid) +
         messagesInTwoPlaces(mid) + wholeFilesNeitherOldNorNew(mid);
}

std::string Reference::unknownVersions(const Tree& mid, uint64_t* headerSteps) const {
  std::string out;
  for (const auto& [path, bytes] : messageFiles(mid)) {
    // Versions match by contents, not by path, so a message that was moved or renumbered is still
    // known.
    if (known_.count(bytes)) continue;
    // The header may differ here but the text after it must be known. A file shorter than 190
    // bytes has to match as a whole.
    if (bytes.size() >= 190 && knownTexts_.count(bytes.substr(190))) {
      ++*headerSteps;
      continue;
    }
    out += "unknown version of " + path;
    auto it = final_.find(path);
    if (it == final_.end()) it = original_.find(path);
    if (it != original_.end() && it != final_.end())
      out += ": " + bytesDifference(it->second.bytes, bytes);
    out += "\n";
  }
  return out;
}

std::string Reference::lostMessages(const Tree& mid) const {
  std::string out;
  const std::set<std::string> there = anywhere(mid);
  for (const std::string& id : kept_)
    if (!there.count(id)) out += "lost: " + id + "\n";
  return out;
}

std::string Reference::messagesInTwoPlaces(const Tree& mid) const {
  std::string out;
  for (const auto& [id, count] : places(mid)) {
    // The limit is the largest of 1, the count before and the count after: with 2 before and 1
    // after, a third file is reported.
    int allowed = 1;
    if (auto it = placesBefore_.find(id); it != placesBefore_.end())
      allowed = std::max(allowed, it->second);
    if (auto it = placesAfter_.find(id); it != placesAfter_.end())
      allowed = std::max(allowed, it->second);
    if (count > allowed) out += "in two places: " + id + "\n";
  }
  return out;
}

std::string Reference::wholeFilesNeitherOldNorNew(const Tree& mid) const {
  std::string out;
  for (const std::string& path : wholeFiles_) {
    auto now = mid.find(path);
    auto before = original_.find(path), after = final_.find(path);
    if (now == mid.end()) {
      // A file that the original lacked may be missing, since the stopped run may not have reached
      // it.
      if (before != original_.end()) out += "gone: " + path + "\n";
      continue;
    }
    if ((before == original_.end() || before->second.bytes != now->second.bytes) &&
        (after == final_.end() || after->second.bytes != now->second.bytes))
      out += "neither old nor new: " + path + " (" +
             std::to_string(now->second.bytes.size()) + " bytes)\n";
  }
  return out;
}

// `end` is a copy, edited step by step until just unexplained differences remain for the
// comparisons at the end. Temporaries and twins are assigned in `left`, while the other two counts
// are added to, so pass a fresh Leftovers for each rerun.
std::string Reference::rerunProblems(Tree end, const std::vector<std::string>& folders,
                                     int timeLeeway, Leftovers* left) const {
  left->temporaries = temporaries(end);
  for (const std::string& t : left->temporaries) end.erase(t);
  left->badMailTwins = dropBadMailTwins(&end, final_);
  int lost = 0;
  for (auto& [path, e] : end) {
    auto it = final_.find(path);
    if (it == final_.end() || e.isDir || it->second.isDir) continue;
    const TreeEntry& w = it->second;
    // Once the bytes are replaced, the file goes on to the time check below like an unchanged one.
    if (e.bytes != w.bytes && secondLook(w.bytes, e.bytes)) {
      e.bytes = w.bytes;
      ++left->secondLooks;
    }
    // Files whose bytes still differ keep their entry as it is, for the final comparison.
    if (e.bytes != w.bytes) continue;
    const bool wantNew = w.time >= newSince_;
    // Two new times need not be equal, but an old time must match exactly.
    if (wantNew ? e.time >= newSince_ : e.time == w.time) continue;
    // A new time that the rerun finds kept, or an old one it finds lost.
    if (wantNew || lost < timeLeeway) {
      // Only lost old times use up the leeway: with timeLeeway 1, the first such file gets the
      // reference time and a second keeps its own.
      lost += wantNew ? 0 : 1;
      e.time = w.time;
      ++left->timesNotKept;
    }
  }
  // BadMail is kept out of the comparison by path because its numbers may differ, and is compared
  // by contents if `folders` names it.
  std::vector<std::string> others;
  bool badMail = false;
  for (const std::string& f : folders)
    if (f == "badmail")
      badMail = true;
    else
      others.push_back(f);
  return treeDifference(final_, end, others, newSince_) +
         (badMail ? badMailDifference(final_, end) : "");
}
