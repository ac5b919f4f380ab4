// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail area as the scan found it: the stamp times, the netmail directory's host
// path, which numbers are present and new, the names they go by, and the next free
// number of each message directory. Every file of the area is reached through the
// directory's path, never through the current directory.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files.h"

// The highest message number a scan accepts.
constexpr int kMaxMsgNo = 2000;

// The message names of a directory that messages are put into, from one listing of it
// in a run: every placement used to list the directory again, a cost that grew with
// each message BadMail or RecMail took.
struct PlacementNames {
  bool upper = false, lower = false;       // message names seen in each case
  std::unordered_set<std::string> folded;  // the message names, in upper case
};

struct NetmailArea {
  // timStamp is VELMOR.TIM's time; zero when the file is missing or ignored, and then
  // every message counts as new.
  FileTime timStamp;
  // The time VELMOR.TIM gets at the end of this run, taken just before the scan reads
  // the directory: a message written after it is newer, so the next run takes it.
  // What the run itself writes gets no later time. Zero until the scan.
  FileTime runStamp;
  // The netmail directory as entered by the scan, a host path from the root; empty
  // until then.
  std::string netmailHostDir;
  // The start-up's reading of the netmail directory: the next free number and the scan
  // take it while the directory is unchanged, instead of reading it again.
  DirListing netmailListing;
  uint16_t nextNetmailNo = 0, nextBadMailNo = 0, nextRecMailNo = 0;
  std::bitset<kMaxMsgNo + 1> presentFlags, newFlags;
  // Names that stand for a number without being its decimal form ("05.MSG"), as the
  // scan found them; a number with its plain name is not here.
  std::map<uint16_t, std::string> otherNames;
  // The name on disk of each number's plain name ("12.msg" for 12.MSG) as the scan
  // found it, so that a message is named without a lookup; empty when not known.
  std::array<std::string, kMaxMsgNo + 1> plainNames;
  // What placing messages learned of each directory, by its host path (the netmail
  // directory's by netmailHostDir); the netmail directory's follows the run's own
  // changes.
  std::map<std::string, PlacementNames> placementNames;
  uint16_t firstNew = 0, lastNew = 0, highestPresent = 0;
  // Message 1 is a tosser's highwater mark: present, never new, never renumbered.
  bool highwaterMark = false;
};

// The host path of the file `name` in the netmail directory; the name alone while no
// scan has entered the directory.
std::string netmailPath(const NetmailArea& area, std::string_view name);

// The name on disk of message `number`: the plain name the scan found, else "N.MSG"
// found ignoring case, else another name the scan found for it ("05.MSG") when no
// plain name exists; "N.MSG" when there is none at all. A plain name, never a path.
std::string messageName(const NetmailArea& area, uint16_t number);
