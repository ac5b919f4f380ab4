// SPDX-License-Identifier: GPL-2.0-or-later
// Remapping mail to and from the system's points.
#include "rewrite/points.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "context/log.h"
#include "context/run.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "textutil/text.h"

namespace {

int pointCount(const SystemConfig& c) { return c.pointCount; }
int akaCount(const SystemConfig& c) { return c.akaCount; }

// A kludge value as a point number; 0 when it is not a number.
uint16_t numberOf(std::string_view text) {
  uint16_t n = 0;
  return readNumber(text, &n) ? n : 0;
}

std::string num(uint16_t n) { return std::to_string(n); }

void debugLine(Run& run, std::string_view text) {
  if (run.state.Debug) run.os.console.writeLine(text);
}

void debugWrite(Run& run, std::string_view text) {
  if (run.state.Debug) run.os.console.write(text);
}

// The in-transit bit is cleared by the conversions that rewrite the message, each
// before its rewrite: cleared in MsgHeader alone, it would stay in the file of a
// message that is left as it is, and a later rewrite would no longer see it.

// A message may carry two TOPT lines; a second one left behind would name another
// point than the line that replaces them.
void deleteToptLines(Run& run) {
  deleteKludge(run, kKeyTopt);
  deleteKludge(run, kKeyTopt);
}

void writeNumberLine(Run& run, std::string_view start, uint16_t n) {
  writeTextLine(run, std::string(start) + num(n));
}

// The Via line of a remap to point `point`; none when the point is this system.
void writePointVia(Run& run, const OwnIdentity& own, uint16_t point) {
  if (point != run.texts.ownAddress.point)
    writeTextLine(run, viaLineText(run, own, " to ." + num(point)));
}

// The marks of a remap to a point, and the header as it now stands into the bytes the
// rewrite writes: address, marks and text reach the file in its one rename. A header
// written on its own before or after the rewrite would, when the other write failed,
// leave a message that the next run remaps a second time or never.
void markToPoint(Run& run) {
  setTrackFlag(run.msg.current.header, Track::ToPointDone);
  setTrackFlag(run.msg.current.header, Track::Handled);
}

// Mail for the VAVUraza number stays at the boss as a private message: of the low byte
// of the attribute, only the private bit stays.
void keepForVavuraza(Run& run, uint16_t point) {
  MessageInWork& m = run.msg;
  const MessageRoute& p = run.pipe;
  clearTransitBit(run);
  deleteToptLines(run);
  m.current.header.Attribute =
      uint16_t((m.current.header.Attribute & 0xFF00) | Attr::Private);
  beginRewrite(run);
  writeHeaderBytes(run);
  writeMessageText(run);
  writeTextLine(run, viaLineText(run, run.texts.own, " from VAVUraza " + num(point)));
  finishMessage(run);
  logLine(run.log, '-',
          "to VAVUraza " + num(point) + " from " + p.fromText.str() + " " +
              p.origAddrText.str());
  Console& con = run.os.console;
  con.write(" to VAVUraza " + num(point) + " from " + num(m.current.header.origNet) +
            "/" + num(m.current.header.origNode));
  if (run.state.Debug) con.endLine();
}

// A 4D point takes its mail at the boss. When the point belongs to the pointnet of an
// AKA, that AKA is the boss, and an INTL line says so.
void toFourDPoint(Run& run, const PointEntry& entry, uint16_t point) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  MsgHeader& h = m.current.header;
  h.destNet = run.texts.ownAddress.net;
  h.destNode = run.texts.ownAddress.node;
  OwnIdentity own = run.texts.own;
  bool switched = false;
  for (int i = 0; i < akaCount(c); ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!aka.active || aka.pointNet != entry.pointNet) continue;
    h.destNet = aka.net;
    h.destNode = aka.node;
    own = akaIdentity(aka);
    switched = true;
  }
  if (switched)
    debugLine(
        run, "changing from " + run.texts.own.addressText.str() + " to " + own.addressText.str());
  debugWrite(run, " 4d-Point " + num(point));
  clearTransitBit(run);
  deleteToptLines(run);
  markToPoint(run);
  beginRewrite(run);
  writeHeaderBytes(run);
  if (own.addressText.view() != run.texts.own.addressText.view()) {
    std::string_view boss = own.addressText.view();
    writeTextLine(run, "\x01INTL " + std::string(boss.substr(0, boss.find('.'))) + " " +
                           run.pipe.intlOrigText.str());
  }
  writeNumberLine(run, "\x01TOPT ", point);
  writeMessageText(run);
  writePointVia(run, own, point);
  finishMessage(run);
  logLine(run.log, '+',
          "to (." + num(point) + ") from " + run.pipe.fromText.str() + " " +
              run.pipe.origAddrText.str());
}

// A 3D point takes its mail at its pointnet address: the mainPointNet, or the pointnet
// of the entry whose name the to-name holds.
void toThreeDPoint(Run& run, uint16_t point) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  MsgHeader& h = m.current.header;
  debugWrite(run, "normal Point ");
  clearTransitBit(run);
  deleteToptLines(run);
  h.destNet = c.mainPointNet;
  for (int i = 0; i < pointCount(c); ++i)
    if (nameOccursIn(c.points[i].name.view(), h.toUserName, kNameSize))
      h.destNet = c.points[i].pointNet;
  h.destNode = point;
  markToPoint(run);
  beginRewrite(run);
  writeHeaderBytes(run);
  writeMessageText(run);
  writePointVia(run, run.texts.own, point);
  finishMessage(run);
  Console& con = run.os.console;
  con.write("to ." + num(point) + " ");
  if (run.state.Debug) con.endLine();
  logLine(run.log, '-',
          "to (." + num(point) + ") from " + run.pipe.fromText.str() + " " +
              run.pipe.origAddrText.str());
}

// Pointnet mail for point `point` becomes mail to the boss with a TOPT line.
void pointnetTo4D(Run& run, uint16_t point, std::string_view debugText) {
  MessageInWork& m = run.msg;
  if (!loadMessage(run)) return;
  m.current.header.destNet = run.texts.ownAddress.net;
  m.current.header.destNode = run.texts.ownAddress.node;
  markToPoint(run);
  beginRewrite(run);
  writeHeaderBytes(run);
  writeNumberLine(run, "\x01TOPT ", point);
  writeMessageText(run);
  writeTextLine(run, viaLineText(run, run.texts.own, " to ." + num(point)));
  finishMessage(run);
  logLine(run.log, '?',
          "to 4D (." + num(point) + ") from " + run.pipe.fromText.str() + " " +
              run.pipe.origAddrText.str());
  debugLine(run, debugText);
}

// The line that ends the text of mail from a point.
std::string fromPointVia(const Run& run, const OwnIdentity& own, std::string_view point) {
  return viaLineText(run, own, " from ." + std::string(point));
}

// The rewrite of mail that a point sent: the new origin and the marks FromPointDone
// and Handled in the header, then FMPT first (an old FMPT line removed when
// `replaceFmpt`), a new MSGID from `msgidAddress` and the point when the old one names
// the pointnet address (`netText`, ":net/"), the text and the Via line. False, with the
// old file time back, when the file was refused.
bool rewriteFromPoint(Run& run, const OwnIdentity& own, uint16_t newNet, uint16_t newNode,
                      const std::string& point, const std::string& netText,
                      const std::string& msgidAddress, bool replaceFmpt) {
  MessageInWork& m = run.msg;
  m.current.header.origNet = newNet;
  m.current.header.origNode = newNode;
  setTrackFlag(m.current.header, Track::FromPointDone);
  setTrackFlag(m.current.header, Track::Handled);
  if (!loadMessage(run)) {
    writeHeaderRecord(run);  // a message that can't be loaded is marked all the same
    restoreFileTime(run);
    return false;
  }
  // Origin and marks reach the file with the FMPT line, in the one rename of the
  // rewrite: marked before a failed rewrite, the message would never get its FMPT.
  clearTransitBit(run);
  if (replaceFmpt) deleteKludge(run, kKeyFmpt);
  std::string msgid = kludgeValue(run, kKeyMsgid);
  beginRewrite(run);
  writeHeaderBytes(run);
  writeTextLine(run,
                "\x01"
                "FMPT " +
                    point);
  if (msgid.find(netText) != std::string::npos) {
    deleteKludge(run, kKeyMsgid);
    writeTextLine(run, "\x01MSGID: " + msgidAddress + "." + point + own.domainText.str() +
                           " " + msgidSerial(run));
  }
  writeMessageText(run);
  writeTextLine(run, fromPointVia(run, own, point));
  finishMessage(run);
  return true;
}

}  // namespace

void RemapToPoint(Run& run) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  const MessageRoute& p = run.pipe;
  debugLine(run, "Remapp_to_Point");
  if (!loadMessage(run)) return;
  std::string pointText = kludgeValue(run, kKeyTopt);

  const PointEntry* entry = nullptr;
  if (c.remapByName) {
    for (int i = 0; i < pointCount(c) && !entry; ++i) {
      const PointEntry& e = c.points[i];
      if (!e.remap ||
          !nameOccursIn(e.name.view(), m.current.header.toUserName, kNameSize))
        continue;
      entry = &e;
      pointText = num(e.pointNumber);
      debugLine(run, " found : " + p.toText.str() + " " + (e.fourD ? "TRUE" : "FALSE"));
    }
  }
  // A message without a TOPT line names no point number, not point 0: an entry for
  // point 0 must not catch every message to the boss.
  if (!entry && !pointText.empty()) {
    uint16_t wanted = numberOf(pointText);
    for (int i = 0; i < pointCount(c); ++i)
      if (c.points[i].pointNumber == wanted) entry = &c.points[i];
  }
  if (p.hasIntl && deleteKludge(run, kKeyIntl)) debugLine(run, "Deleting INTL");

  uint16_t point = numberOf(pointText);
  if (point > 0 && point == c.vavurazaNumber)
    keepForVavuraza(run, point);
  else if (entry && entry->fourD)
    toFourDPoint(run, *entry, point);
  else if (!pointText.empty())
    toThreeDPoint(run, point);
  restoreFileTime(run);
}

void ConvertPointnetTo4D(Run& run) {
  const SystemConfig& c = run.config;
  uint16_t node = run.msg.current.header.destNode;
  for (int i = 0; i < pointCount(c); ++i) {
    const PointEntry& e = c.points[i];
    if (e.pointNumber != node || !e.fourD) continue;
    if (!run.state.Debug) run.os.console.write("4d-Point ");
    pointnetTo4D(run, e.pointNumber, " Remapp to Point (II-3D) passed ");
    return;
  }
}

void ConvertPointSystemTo4D(Run& run) {
  pointnetTo4D(run, run.msg.current.header.destNode, " PointSystem (3D to 4D) passed ");
}

void RemapFromPoint(Run& run) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  const MessageRoute& p = run.pipe;
  debugLine(run, "Remapp_from_Point");
  OwnIdentity own = run.texts.own;
  const MsgHeader before = m.current.header;
  std::string point = num(before.origNode);
  std::string netText = num(c.mainPointNet);
  uint16_t newNet = run.texts.ownAddress.net, newNode = run.texts.ownAddress.node;
  uint16_t msgidZone = run.texts.ownAddress.zone;
  for (int i = 0; i < pointCount(c); ++i) {
    const PointEntry& e = c.points[i];
    if (!e.remap) continue;
    if (e.pointNet != before.origNet &&
        !nameOccursIn(e.name.view(), before.fromUserName, kNameSize))
      continue;
    netText = num(e.pointNet);
    if (e.pointNet == c.mainPointNet) continue;
    for (int k = 0; k < akaCount(c); ++k) {
      const AkaEntry& aka = c.akas[k];
      if (aka.pointNet != e.pointNet) continue;
      newNet = aka.net;
      newNode = aka.node;
      msgidZone = aka.zone;
      own = akaIdentity(aka);
    }
  }
  netText = ":" + netText + "/";
  if (!rewriteFromPoint(run, own, newNet, newNode, point, netText,
                        zoneNetNodeText(msgidZone, newNet, newNode), false))
    return;
  logLine(run.log, '+',
          "remapped from " + p.fromText.str() + " (." + point + ") to " + p.toText.str() +
              " " + p.destAddrText.str());
  run.os.console.write("Remapping from Point " + point);
  if (run.state.Debug) run.os.console.endLine();
  restoreFileTime(run);
}

void NameFromPoint(Run& run) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  const MessageRoute& p = run.pipe;
  debugLine(run, "Name_from_Point");
  OwnIdentity own = run.texts.own;
  std::string point;
  std::string netText = num(c.mainPointNet);
  uint16_t newNet = 0, newNode = 0;
  bool akaTaken = false;
  for (int i = 0; i < pointCount(c); ++i) {
    const PointEntry& e = c.points[i];
    if (!e.remap ||
        !nameOccursIn(e.name.view(), m.current.header.fromUserName, kNameSize))
      continue;
    point = num(e.pointNumber);
    netText = num(e.pointNet);
    if (e.pointNet == c.mainPointNet) continue;
    for (int k = 0; k < akaCount(c); ++k) {
      const AkaEntry& aka = c.akas[k];
      if (aka.pointNet != e.pointNet) continue;
      newNet = aka.net;
      newNode = aka.node;
      akaTaken = true;
      own = akaIdentity(aka);
      debugLine(run, "Changing to " + own.addressText.str());
    }
  }
  netText = ":" + netText + "/";
  if (point.empty()) return;

  if (!akaTaken) {
    newNet = run.texts.ownAddress.net;
    newNode = run.texts.ownAddress.node;
  }
  std::string_view from = own.addressText.view();
  if (!rewriteFromPoint(run, own, newNet, newNode, point, netText,
                        std::string(from.substr(0, from.find('.'))), true))
    return;
  run.os.console.write("Remapping from Point " + point + " to " +
                       num(m.current.header.destNet) + "/" +
                       num(m.current.header.destNode));
  restoreFileTime(run);
  logLine(run.log, '+',
          p.fromText.str() + " (." + point + ") to " + p.toText.str() + " " +
              p.destAddrText.str());
}
