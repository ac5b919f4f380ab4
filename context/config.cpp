// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding, encoding and loading the configuration record.
#include "context/config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "context/log.h"
#include "context/stop.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"

namespace {

// Translates between the fixed-size configuration record and SystemConfig. Single bytes, unsigned
// words and paths go through three tables of offset and member pointer that decodeConfig and
// encodeConfig both walk, so one row serves both directions; repeated entries are found at a table
// start plus index times entry size. LoadConfig reads the file, pads it with zeros to the full
// length and hands it to decodeConfig, or reports the cause and throws. Decoding limits the
// counts, while encoding writes them as they stand.
constexpr int kOffAliases = 40, kAliasSize = 38;
// The tables abut, so no entry size or capacity can change alone: 868 + 10 * 15 ends at 1018,
// where the AKAs start, and 1018 + 10 * 26 ends at 1278, where the points start.
constexpr int kOffNodelists = 868, kNodelistSize = 15;
constexpr int kOffAkas = 1018, kAkaSize = 26;
constexpr int kOffPoints = 1278, kPointSize = 30;
constexpr int kOffExtra = 2862, kExtraSize = 6;

// The single-byte switches and their offsets, in one table for decode and encode.
struct ByteField {
  int offset;
  uint8_t SystemConfig::*field;
};
// A single-byte setting needs a row here: without one it would keep its default 0 on decoding, and
// its byte in the record would stay zero on encoding.
const ByteField kBytes[] = {
    {756, &SystemConfig::transitClearCrash},
    {757, &SystemConfig::clearInTransit},
    {758, &SystemConfig::clearOrphan},
    {759, &SystemConfig::transitClearFileAttach},
    {760, &SystemConfig::transitSetPrivate},
    {761, &SystemConfig::languageMarker},
    {762, &SystemConfig::germanTexts},
    {763, &SystemConfig::secondLanguageMarker},
    {764, &SystemConfig::pointRemapping},
    {765, &SystemConfig::areaFixLineEnds},
    {766, &SystemConfig::moveBadDest},
    {767, &SystemConfig::moveBadOrigin},
    {768, &SystemConfig::keepReceivedMail},
    {769, &SystemConfig::stripImm},
    {770, &SystemConfig::deleteFileRequests},
    {773, &SystemConfig::echomailCheck},
    {774, &SystemConfig::compilePrivateNodes},
    {775, &SystemConfig::compileHeldNodes},
    {778, &SystemConfig::noVia},
    {780, &SystemConfig::multiNet},
    {781, &SystemConfig::handleReceivedMail},
    {782, &SystemConfig::deleteSentMail},
    {784, &SystemConfig::copyBadMail},
    {785, &SystemConfig::ignoreOtherZones},
    {786, &SystemConfig::nameFromPointAlways},
    {787, &SystemConfig::remapByName},
    {792, &SystemConfig::keepSentMail},
    {800, &SystemConfig::ownPointNets},
    {829, &SystemConfig::zoneAwareLookup},
    {836, &SystemConfig::normalColour},
    {837, &SystemConfig::highlightColour},
    {838, &SystemConfig::thirdColour},
    {839, &SystemConfig::warningColour},
    {840, &SystemConfig::areaFixExitCode},
    {841, &SystemConfig::raidExitCode},
};

struct WordField {
  int offset;
  uint16_t SystemConfig::*field;
};
// Unsigned words only; timeZone is signed and is handled by name in both directions.
const WordField kWords[] = {
    {420, &SystemConfig::ownZone},       {422, &SystemConfig::ownNet},
    {424, &SystemConfig::ownNode},       {426, &SystemConfig::ownPoint},
    {842, &SystemConfig::mainPointNet},  {844, &SystemConfig::vavurazaNumber},
    {846, &SystemConfig::pointCheckNet}, {848, &SystemConfig::pointCount},
    {850, &SystemConfig::nodelistCount}, {860, &SystemConfig::akaCount},
    {866, &SystemConfig::aliasCount},    {2860, &SystemConfig::extraNodeCount},
};

struct PathField {
  int offset;
  PathText SystemConfig::*field;
};
// Each text takes 41 bytes, a length byte and up to 40 characters, hence the steps 428, 469, 510.
// The domain is no path but has the same form.
const PathField kPaths[] = {
    {428, &SystemConfig::netmailDir},  {469, &SystemConfig::nodelistDir},
    {510, &SystemConfig::systemDir},   {551, &SystemConfig::recMailDir},
    {592, &SystemConfig::logPath},     {633, &SystemConfig::domain},
    {674, &SystemConfig::badMailDir},  {715, &SystemConfig::sparePath1},
    {2778, &SystemConfig::sparePath2}, {2819, &SystemConfig::sparePath3},
};

// The comparison is made in int, so a count of 65535 stays positive and comes out as the cap; 60
// with a cap of 50 gives 50.
uint16_t clampCount(uint16_t n, int cap) { return uint16_t(std::min<int>(n, cap)); }

}  // namespace

// No length is passed along, so the caller must supply a full record; LoadConfig pads a short file
// for this reason.
SystemConfig decodeConfig(const uint8_t* rec) {
  SystemConfig c;
  c.sysopName = getText<35>(rec, 4);
  for (const ByteField& f : kBytes) c.*f.field = rec[f.offset];
  for (const WordField& f : kWords) c.*f.field = getU16(rec, f.offset);
  for (const PathField& f : kPaths) c.*f.field = getText<40>(rec, f.offset);
  c.timeZone = getS16(rec, 790);
  // The limits must come after the loop over kWords, which stores the counts just as the record
  // has them.
  c.aliasCount = clampCount(c.aliasCount, kMaxAliases);
  c.nodelistCount = clampCount(c.nodelistCount, kMaxNodelists);
  c.akaCount = clampCount(c.akaCount, kMaxAkas);
  c.pointCount = clampCount(c.pointCount, kMaxPoints);
  c.extraNodeCount = clampCount(c.extraNodeCount, kMaxExtraNodes);
  // All slots are decoded, not just those below aliasCount, so encoding can write back entries
  // beyond the count too. Slot 9 starts at 40 + 9 * 38 = 382 and its two switches are bytes 418
  // and 419, right before ownZone at 420.
  for (int i = 0; i < kMaxAliases; ++i) {
    const int o = kOffAliases + i * kAliasSize;
    c.aliases[i].name = getText<35>(rec, o);
    c.aliases[i].enabled = rec[o + 36];
    c.aliases[i].applied = rec[o + 37];
  }
  for (int i = 0; i < kMaxNodelists; ++i) {
    const int o = kOffNodelists + i * kNodelistSize;
    c.nodelists[i].name = getText<12>(rec, o);
    c.nodelists[i].zone = getU16(rec, o + 13);
  }
  for (int i = 0; i < kMaxAkas; ++i) {
    const int o = kOffAkas + i * kAkaSize;
    AkaEntry& a = c.akas[i];
    a.zone = getU16(rec, o);
    a.net = getU16(rec, o + 2);
    a.node = getU16(rec, o + 4);
    a.point = getU16(rec, o + 6);
    a.domain = getText<13>(rec, o + 8);
    // The domain with its length byte fills +8 to +21, so this word follows directly. Byte +25 of
    // the entry belongs to no field and is lost in a round trip.
    a.pointNet = getU16(rec, o + 22);
    a.active = rec[o + 24];
  }
  for (int i = 0; i < kMaxPoints; ++i) {
    const int o = kOffPoints + i * kPointSize;
    PointEntry& p = c.points[i];
    p.name = getText<23>(rec, o);
    p.pointNet = getU16(rec, o + 24);
    p.pointNumber = getU16(rec, o + 26);
    p.fourD = rec[o + 28];
    p.remap = rec[o + 29];
  }
  for (int i = 0; i < kMaxExtraNodes; ++i) {
    const int o = kOffExtra + i * kExtraSize;
    c.extraNodes[i] = {getU16(rec, o), getU16(rec, o + 2), getU16(rec, o + 4)};
  }
  c.areaFixAltName = getText<20>(rec, 3462);
  return c;
}

void encodeConfig(const SystemConfig& c, uint8_t* rec) {
  // Clearing has to come first: bytes that no field owns, such as 771 and 772, would otherwise
  // keep what the caller's buffer held, and a later clearing would wipe the fields.
  std::memset(rec, 0, kConfigSize);
  putText(rec, 4, c.sysopName);
  for (const ByteField& f : kBytes) rec[f.offset] = c.*f.field;
  for (const WordField& f : kWords) putU16(rec, f.offset, c.*f.field);
  for (const PathField& f : kPaths) putText(rec, f.offset, c.*f.field);
  putS16(rec, 790, c.timeZone);
  for (int i = 0; i < kMaxAliases; ++i) {
    const int o = kOffAliases + i * kAliasSize;
    putText(rec, o, c.aliases[i].name);
    rec[o + 36] = c.aliases[i].enabled;
    rec[o + 37] = c.aliases[i].applied;
  }
  for (int i = 0; i < kMaxNodelists; ++i) {
    const int o = kOffNodelists + i * kNodelistSize;
    putText(rec, o, c.nodelists[i].name);
    putU16(rec, o + 13, c.nodelists[i].zone);
  }
  for (int i = 0; i < kMaxAkas; ++i) {
    const int o = kOffAkas + i * kAkaSize;
    const AkaEntry& a = c.akas[i];
    putU16(rec, o, a.zone);
    putU16(rec, o + 2, a.net);
    putU16(rec, o + 4, a.node);
    putU16(rec, o + 6, a.point);
    putText(rec, o + 8, a.domain);
    putU16(rec, o + 22, a.pointNet);
    rec[o + 24] = a.active;
  }
  for (int i = 0; i < kMaxPoints; ++i) {
    const int o = kOffPoints + i * kPointSize;
    const PointEntry& p = c.points[i];
    putText(rec, o, p.name);
    putU16(rec, o + 24, p.pointNet);
    putU16(rec, o + 26, p.pointNumber);
    rec[o + 28] = p.fourD;
    rec[o + 29] = p.remap;
  }
  for (int i = 0; i < kMaxExtraNodes; ++i) {
    const int o = kOffExtra + i * kExtraSize;
    putU16(rec, o, c.extraNodes[i].zone);
    putU16(rec, o + 2, c.extraNodes[i].net);
    putU16(rec, o + 4, c.extraNodes[i].node);
  }
  putText(rec, 3462, c.areaFixAltName);
}

SystemConfig LoadConfig(Console& console, Log& log, const std::string& configPath) {
  std::string data;
  std::string path = resolveCase(configPath);
  // The record and no more: bytes after it are never read, a FIFO or a device is
  // refused without waiting on it.
  if (!tryReadFileStart(path, &data, kConfigSize)) {
    // Saved before anything else runs, since the console output and the environment lookups below
    // may change errno.
    int err = errno;
    console.writeLine("Bad or missing VELMOR.SYS ");
    // Say where the record was looked for and how to point velmor at the right
    // directory: a sysop who has not set VELMOR may not know where that is.
    std::string dir = envValue("VELMOR");
    // Names the path after the case lookup, the one that was really tried, which can differ from
    // configPath in its letters.
    std::string text = "can't read " + path + ": " + errorText(err);
    if (!dir.empty())
      text += "; the system directory is named by VELMOR=" + dir;
    else if (!builtInProgramDir().empty())
      text +=
          "; VELMOR is not set, so velmor looked in the directory it was built for: "
          "write VELMOR.SYS there, or set VELMOR to the system directory that holds it";
    else
      text +=
          "; VELMOR is not set, so velmor looked in its program's directory: set "
          "VELMOR to the system directory that holds VELMOR.SYS";
    ReportFatalCause(console, log, text);
    // Thrown only after the cause is reported, because the exception carries just the exit code.
    throw RunStop{kExitNoConfig};
  }
  // The zeros stand in for whatever a short file lacks. With 1000 bytes, akaCount at 860 is real
  // while the AKA table at 1018 is all zero, so a count of 1 can go with an empty entry.
  uint8_t rec[kConfigSize] = {};
  std::copy_n(data.begin(), std::min<size_t>(data.size(), kConfigSize), rec);
  return decodeConfig(rec);
}
