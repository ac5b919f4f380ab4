// SPDX-License-Identifier: GPL-2.0-or-later
// The message store's run-wide state: the current message, the own address in use,
// the date texts of the run, and the results of the netmail scan.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "context/address.h"
#include "context/msg_header.h"
#include "msgstore/message.h"
#include "platform/files.h"
#include "textutil/fixed_text.h"

constexpr int kMaxMsgNo = 2000;

// The message names of a directory that messages are put into, from one listing of it
// in a run: every placement used to list the directory again, a cost that grew with
// each message BadMail or RecMail took.
struct PlacementNames {
  bool upper = false, lower = false;       // message names seen in each case
  std::unordered_set<std::string> folded;  // the message names, in upper case
};

struct MessageStore {
  // The current message: its number, and the message as a value once read.
  uint16_t currentMsgNo = 0;
  Message current;
  bool inWork = false;
  // The header as the message came, for the texts of the message returned to its
  // sender.
  ::MsgHeader savedHeader;  // one message is being worked through: changes wait
  // The text as loadMessage last took it, which the kludge functions search and change
  // for the rewrite to come: a change here reaches the message only through a
  // rewrite, and the next load starts from the message's text again.
  std::string working;
  std::string rewriting;  // the rewrite stream's bytes since beginRewrite
  bool rewriteOpen = false;

  // The own address in use and the texts of the lines the run writes.
  MsgAddress ownAddress;
  OwnIdentity own;  // the main address as the lines show it
  Text255 viaText;  // "Via Velmor" + version suffix + " "
  uint32_t msgidCounter = 0;
  Text255 logDateText;        // "Sat 05 Jan 1991 13:38"
  FixedText<20> ftsDateText;  // "05 Jan 91  13:38:55" and a NUL

  // The netmail scan. timStamp is VELMOR.TIM's time; zero when the file is missing or
  // ignored, and then every message counts as new.
  FileTime timStamp;
  // The time VELMOR.TIM gets at the end of this run, taken just before the scan reads
  // the directory: a message written after it is newer, so the next run takes it.
  // What the run itself writes gets no later time. Zero until the scan.
  FileTime runStamp;
  std::string netmailHostDir;  // the netmail directory as entered by the scan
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
  // What placing messages learned of each directory, by its host path (the current
  // directory's from the root); the netmail directory's follows the run's own changes.
  std::map<std::string, PlacementNames> placementNames;
  uint16_t firstNew = 0, lastNew = 0, highestPresent = 0;
  // Message 1 is a tosser's highwater mark: present, never new, never renumbered.
  bool highwaterMark = false;
};
