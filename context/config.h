// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration record VELMOR.SYS: 3636 bytes written by the setup tool and read
// once per run into SystemConfig. Switches are bytes, 0 = off; the comment on each
// field gives its offset in the record, by which the switches are known.
#pragma once

#include <cstdint>
#include <string>

#include "textutil/fixed_text.h"

constexpr int kConfigSize = 3636;
constexpr int kMaxAliases = 10, kMaxNodelists = 10, kMaxAkas = 10, kMaxPoints = 50,
              kMaxExtraNodes = 100;

using PathText = FixedText<40>;

struct AliasEntry {  // 38 bytes
  FixedText<35> name;
  uint8_t enabled = 0;  // +36
  uint8_t applied = 0;  // +37; the alias applies only when both bytes are set
};

struct NodelistEntry {  // 15 bytes
  FixedText<12> name;   // file name or pattern
  uint16_t zone = 0;    // +13; zone until the first Zone line, 0 = own zone
};

struct AkaEntry {  // 26 bytes
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  FixedText<13> domain;   // +8
  uint16_t pointNet = 0;  // +22
  uint8_t active = 0;     // +24
};

struct PointEntry {  // 30 bytes
  FixedText<23> name;
  uint16_t pointNet = 0;     // +24
  uint16_t pointNumber = 0;  // +26
  uint8_t fourD = 0;         // +28
  uint8_t remap = 0;         // +29
};

struct ExtraNodeEntry {  // 6 bytes
  uint16_t zone = 0, net = 0, node = 0;
};

// A count never exceeds its table's capacity: decodeConfig takes a larger one as the
// capacity, and a configuration built otherwise keeps to it, so the tables are read up
// to their counts without a second look.
struct SystemConfig {
  FixedText<35> sysopName;  // 4
  // Names under which mail for the sysop arrives.
  AliasEntry aliases[kMaxAliases];  // 40
  uint16_t ownZone = 0;             // 420
  uint16_t ownNet = 0;              // 422
  uint16_t ownNode = 0;             // 424
  uint16_t ownPoint = 0;            // 426
  PathText netmailDir;              // 428
  PathText nodelistDir;             // 469
  PathText systemDir;               // 510
  PathText recMailDir;              // 551
  PathText logPath;                 // 592
  PathText domain;                  // 633
  PathText badMailDir;              // 674
  // Spare paths (also at 2778 and 2819): expanded at start-up, read by nothing else.
  PathText sparePath1;  // 715
  // The three switches at 756, 759 and 760 apply to transit mail only.
  uint8_t transitClearCrash = 0;       // 756
  uint8_t clearInTransit = 0;          // 757
  uint8_t clearOrphan = 0;             // 758
  uint8_t transitClearFileAttach = 0;  // 759
  uint8_t transitSetPrivate = 0;       // 760
  uint8_t languageMarker = 0;          // 761
  uint8_t germanTexts = 0;             // 762
  uint8_t secondLanguageMarker = 0;    // 763
  uint8_t pointRemapping = 0;          // 764
  uint8_t areaFixLineEnds = 0;         // 765
  uint8_t moveBadDest = 0;             // 766
  uint8_t moveBadOrigin = 0;           // 767
  uint8_t keepReceivedMail = 0;        // 768
  // IMM goes from the FLAGS line of transit mail (in FrontDoorMode or DBridgeMode).
  uint8_t stripImm = 0;             // 769
  uint8_t deleteFileRequests = 0;   // 770
  uint8_t echomailCheck = 0;        // 773
  uint8_t compilePrivateNodes = 0;  // 774
  uint8_t compileHeldNodes = 0;     // 775
  uint8_t noVia = 0;                // 778
  uint8_t multiNet = 0;             // 780
  uint8_t handleReceivedMail = 0;   // 781
  uint8_t deleteSentMail = 0;       // 782
  uint8_t copyBadMail = 0;          // 784
  uint8_t ignoreOtherZones = 0;     // 785
  uint8_t nameFromPointAlways = 0;  // 786
  uint8_t remapByName = 0;          // 787
  int16_t timeZone = 0;             // 790; 99 = none
  uint8_t keepSentMail = 0;         // 792
  uint8_t ownPointNets = 0;         // 800
  uint8_t zoneAwareLookup = 0;      // 829
  uint8_t normalColour = 0;         // 836
  uint8_t highlightColour = 0;      // 837
  uint8_t thirdColour = 0;          // 838
  uint8_t warningColour = 0;        // 839
  uint8_t areaFixExitCode = 0;      // 840
  uint8_t raidExitCode = 0;         // 841
  // The point net (fakenet) of the main address.
  uint16_t mainPointNet = 0;               // 842
  uint16_t vavurazaNumber = 0;             // 844
  uint16_t pointCheckNet = 0;              // 846
  uint16_t pointCount = 0;                 // 848
  uint16_t nodelistCount = 0;              // 850
  uint16_t akaCount = 0;                   // 860
  uint16_t aliasCount = 0;                 // 866
  NodelistEntry nodelists[kMaxNodelists];  // 868
  AkaEntry akas[kMaxAkas];                 // 1018
  PointEntry points[kMaxPoints];           // 1278
  PathText sparePath2;                     // 2778
  PathText sparePath3;                     // 2819
  uint16_t extraNodeCount = 0;             // 2860
  // Addresses that count as listed.
  ExtraNodeEntry extraNodes[kMaxExtraNodes];  // 2862
  // A second name that marks AreaFix mail.
  FixedText<20> areaFixAltName;  // 3462
};

// Decodes a record of kConfigSize bytes. Counts above their table's capacity are
// taken as the capacity.
SystemConfig decodeConfig(const uint8_t* rec);
// Encodes into kConfigSize bytes; reserved ranges and bytes after texts are zero.
void encodeConfig(const SystemConfig& config, uint8_t* rec);

class Console;
struct Log;

// Reads VELMOR.SYS at `configPath` (a host path; its name is found ignoring case). A
// file shorter than the record fills its beginning; the rest stays zero. A file that
// can't be opened or read ends the run (kExitNoConfig) with "Bad or missing
// VELMOR.SYS " on the console and the cause through ReportFatalCause.
SystemConfig LoadConfig(Console& console, Log& log, const std::string& configPath);
