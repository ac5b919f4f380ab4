// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration record VELMOR.SYS for tests: its layout as the setup tool writes
// it, kept here apart from the configuration code, so that the tests of the decoder and
// of the setup tool prove their offsets against this one table rather than against the
// code under test; and a builder that writes its fields by name. Header-only, with no
// test framework.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Offsets in the record; an entry of a table is at its table's offset plus its index
// times its size, and its fields at the offsets after K...Entry.
namespace SysLayout {
constexpr int kSize = 3636;
constexpr int kSysopName = 4, kAliases = 40, kOwnZone = 420, kOwnNet = 422,
              kOwnNode = 424, kOwnPoint = 426;
// Paths: a length byte and 40 bytes.
constexpr int kNetmailDir = 428, kNodelistDir = 469, kSystemDir = 510, kRecMailDir = 551,
              kLogPath = 592, kDomain = 633, kBadMailDir = 674, kSparePath1 = 715,
              kSparePath2 = 2778, kSparePath3 = 2819;
constexpr int kTimeZone = 790, kMainPointNet = 842, kVavurazaNumber = 844,
              kPointCheckNet = 846, kPointCount = 848, kNodelistCount = 850,
              kAkaCount = 860, kAliasCount = 866, kExtraNodeCount = 2860,
              kAreaFixAltName = 3462;
constexpr int kNodelists = 868, kAkas = 1018, kPoints = 1278, kExtraNodes = 2862;
// Alias entries: 38 bytes, the name, then two switches.
constexpr int kAliasSize = 38, kAliasEnabled = 36, kAliasApplied = 37;
// Nodelist entries: 15 bytes, the file name or pattern, then its zone.
constexpr int kNodelistSize = 15, kNodelistZone = 13;
// AKA entries: 26 bytes.
constexpr int kAkaSize = 26, kAkaZone = 0, kAkaNet = 2, kAkaNode = 4, kAkaPoint = 6,
              kAkaDomain = 8, kAkaPointNet = 22, kAkaActive = 24;
// Point entries: 30 bytes, the name, then the point's address and two switches.
constexpr int kPointSize = 30, kPointNet = 24, kPointNumber = 26, kPointFourD = 28,
              kPointRemap = 29;
// Listed-node entries: 6 bytes.
constexpr int kExtraNodeSize = 6, kExtraZone = 0, kExtraNet = 2, kExtraNode = 4;

constexpr int alias(int i) { return kAliases + kAliasSize * i; }
constexpr int nodelist(int i) { return kNodelists + kNodelistSize * i; }
constexpr int aka(int i) { return kAkas + kAkaSize * i; }
constexpr int point(int i) { return kPoints + kPointSize * i; }
constexpr int extraNode(int i) { return kExtraNodes + kExtraNodeSize * i; }
}  // namespace SysLayout

// The one-byte fields, by the name of their configuration field; the value is the
// offset. Switches are 0 = off.
enum class SysByte : int {
  transitClearCrash = 756,
  clearInTransit = 757,
  clearOrphan = 758,
  transitClearFileAttach = 759,
  transitSetPrivate = 760,
  languageMarker = 761,
  germanTexts = 762,
  secondLanguageMarker = 763,
  pointRemapping = 764,
  areaFixLineEnds = 765,
  moveBadDest = 766,
  moveBadOrigin = 767,
  keepReceivedMail = 768,
  stripImm = 769,
  deleteFileRequests = 770,
  echomailCheck = 773,
  compilePrivateNodes = 774,
  compileHeldNodes = 775,
  noVia = 778,
  multiNet = 780,
  handleReceivedMail = 781,
  deleteSentMail = 782,
  copyBadMail = 784,
  ignoreOtherZones = 785,
  nameFromPointAlways = 786,
  remapByName = 787,
  keepSentMail = 792,
  ownPointNets = 800,
  zoneAwareLookup = 829,
  normalColour = 836,
  highlightColour = 837,
  thirdColour = 838,
  warningColour = 839,
  areaFixExitCode = 840,
  raidExitCode = 841,
};

struct SysAlias {
  std::string_view name = {};
  uint8_t enabled = 0, applied = 0;
};
struct SysNodelist {
  std::string_view name = {};  // file name or pattern
  uint16_t zone = 0;
};
struct SysAka {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  std::string_view domain = {};
  uint16_t pointNet = 0;
  uint8_t active = 0;
};
struct SysPoint {
  std::string_view name = {};
  uint16_t pointNet = 0, pointNumber = 0;
  uint8_t fourD = 0, remap = 0;
};
struct SysExtraNode {
  uint16_t zone = 0, net = 0, node = 0;
};

// A VELMOR.SYS record, all zero until set. A text is written as its length byte and its
// bytes, uncut, so a test can write one beyond its field's capacity.
struct SysBuilder {
  std::vector<uint8_t> rec = std::vector<uint8_t>(SysLayout::kSize, 0);

  // Bytes at an offset, for what has no name: reserved bytes, a length byte alone.
  SysBuilder& u8(int off, uint8_t v) {
    rec.at(size_t(off)) = v;
    return *this;
  }
  SysBuilder& u16(int off, uint16_t v) {
    rec.at(size_t(off)) = uint8_t(v & 0xFF);
    rec.at(size_t(off) + 1) = uint8_t(v >> 8);
    return *this;
  }
  SysBuilder& text(int off, std::string_view s) {
    rec.at(size_t(off)) = uint8_t(s.size());
    for (size_t i = 0; i < s.size(); ++i) rec.at(size_t(off) + 1 + i) = uint8_t(s[i]);
    return *this;
  }

  SysBuilder& set(SysByte field, uint8_t v = 1) { return u8(int(field), v); }
  SysBuilder& sysopName(std::string_view s) { return text(SysLayout::kSysopName, s); }
  SysBuilder& address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    using namespace SysLayout;
    return u16(kOwnZone, zone)
        .u16(kOwnNet, net)
        .u16(kOwnNode, node)
        .u16(kOwnPoint, point);
  }
  SysBuilder& netmailDir(std::string_view s) { return text(SysLayout::kNetmailDir, s); }
  SysBuilder& nodelistDir(std::string_view s) { return text(SysLayout::kNodelistDir, s); }
  SysBuilder& systemDir(std::string_view s) { return text(SysLayout::kSystemDir, s); }
  SysBuilder& recMailDir(std::string_view s) { return text(SysLayout::kRecMailDir, s); }
  SysBuilder& logPath(std::string_view s) { return text(SysLayout::kLogPath, s); }
  SysBuilder& domain(std::string_view s) { return text(SysLayout::kDomain, s); }
  SysBuilder& badMailDir(std::string_view s) { return text(SysLayout::kBadMailDir, s); }
  SysBuilder& sparePath3(std::string_view s) { return text(SysLayout::kSparePath3, s); }
  SysBuilder& areaFixAltName(std::string_view s) {
    return text(SysLayout::kAreaFixAltName, s);
  }
  SysBuilder& timeZone(int16_t v) { return u16(SysLayout::kTimeZone, uint16_t(v)); }
  SysBuilder& mainPointNet(uint16_t v) { return u16(SysLayout::kMainPointNet, v); }
  SysBuilder& vavurazaNumber(uint16_t v) { return u16(SysLayout::kVavurazaNumber, v); }
  SysBuilder& pointCount(uint16_t v) { return u16(SysLayout::kPointCount, v); }
  SysBuilder& nodelistCount(uint16_t v) { return u16(SysLayout::kNodelistCount, v); }
  SysBuilder& akaCount(uint16_t v) { return u16(SysLayout::kAkaCount, v); }
  SysBuilder& aliasCount(uint16_t v) { return u16(SysLayout::kAliasCount, v); }
  SysBuilder& extraNodeCount(uint16_t v) { return u16(SysLayout::kExtraNodeCount, v); }

  // Table entry `i`, every field of it; the table's count is set on its own.
  SysBuilder& alias(int i, const SysAlias& a) {
    const int o = SysLayout::alias(i);
    return text(o, a.name)
        .u8(o + SysLayout::kAliasEnabled, a.enabled)
        .u8(o + SysLayout::kAliasApplied, a.applied);
  }
  SysBuilder& nodelist(int i, const SysNodelist& n) {
    const int o = SysLayout::nodelist(i);
    return text(o, n.name).u16(o + SysLayout::kNodelistZone, n.zone);
  }
  SysBuilder& aka(int i, const SysAka& a) {
    using namespace SysLayout;
    const int o = SysLayout::aka(i);
    return u16(o + kAkaZone, a.zone)
        .u16(o + kAkaNet, a.net)
        .u16(o + kAkaNode, a.node)
        .u16(o + kAkaPoint, a.point)
        .text(o + kAkaDomain, a.domain)
        .u16(o + kAkaPointNet, a.pointNet)
        .u8(o + kAkaActive, a.active);
  }
  SysBuilder& point(int i, const SysPoint& p) {
    using namespace SysLayout;
    const int o = SysLayout::point(i);
    return text(o, p.name)
        .u16(o + kPointNet, p.pointNet)
        .u16(o + kPointNumber, p.pointNumber)
        .u8(o + kPointFourD, p.fourD)
        .u8(o + kPointRemap, p.remap);
  }
  SysBuilder& extraNode(int i, const SysExtraNode& n) {
    using namespace SysLayout;
    const int o = SysLayout::extraNode(i);
    return u16(o + kExtraZone, n.zone)
        .u16(o + kExtraNet, n.net)
        .u16(o + kExtraNode, n.node);
  }

  std::string bytes() const { return std::string(rec.begin(), rec.end()); }
};
