// SPDX-License-Identifier: GPL-2.0-or-later
// Remapping mail to and from the system's points.
#include "rewrite/points.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "textutil/text.h"

namespace {

// A kludge value as a point number; 0 when it is not a number.
uint16_t numberOf(std::string_view text) {
  uint16_t n = 0;
  return readNumber(text, &n) ? n : 0;
}

std::string num(uint16_t n) { return std::to_string(n); }

// The in-transit bit is cleared by the conversions that rewrite the message, each
// before its rewrite: cleared in MsgHeader alone, it would stay in the file of a
// message that is left as it is, and a later rewrite would no longer see it.

// A message may carry two TOPT lines; a second one left behind would name another
// point than the line that replaces them.
void deleteToptLines(MessageWork& work) {
  deleteKludge(work, kKeyTopt);
  deleteKludge(work, kKeyTopt);
}

void writeNumberLine(MessageWork& work, std::string_view start, uint16_t n) {
  writeTextLine(work, std::string(start) + num(n));
}

// The Via line of a remap to point `point`; none when the point is this system.
void writePointVia(MessageWork& work, const OwnIdentity& own, uint16_t point) {
  if (point != work.texts.ownAddress.point)
    writeTextLine(work, viaLineText(work, own, " to ." + num(point)));
}

// The marks of a remap to a point, and the header as it now stands into the bytes the
// rewrite writes: address, marks and text reach the file in its one rename. A header
// written on its own before or after the rewrite would, when the other write failed,
// leave a message that the next run remaps a second time or never.
void markToPoint(MessageWork& work) {
  setTrackFlag(work.msg.current.header, Track::ToPointDone);
  setTrackFlag(work.msg.current.header, Track::Handled);
}

// Mail for the VAVUraza number stays at the boss as a private message: of the low byte
// of the attribute, only the private bit stays.
void keepForVavuraza(MessageWork& work, uint16_t point) {
  MessageInWork& m = work.msg;
  const MessageRoute& p = work.route;
  clearTransitBit(work);
  deleteToptLines(work);
  m.current.header.Attribute =
      uint16_t((m.current.header.Attribute & 0xFF00) | Attr::Private);
  beginRewrite(work);
  writeHeaderBytes(work);
  writeMessageText(work);
  writeTextLine(work, viaLineText(work, work.texts.own, " from VAVUraza " + num(point)));
  finishMessage(work);
  logLine(work.log, '-',
          "to VAVUraza " + num(point) + " from " + p.fromText.str() + " " +
              p.origAddrText.str());
  Console& con = work.console;
  con.write(" to VAVUraza " + num(point) + " from " + num(m.current.header.origNet) +
            "/" + num(m.current.header.origNode));
  if (work.state.Debug) con.endLine();
}

// A 4D point takes its mail at the boss. When the point belongs to the pointnet of an
// AKA, that AKA is the boss, and an INTL line says so.
void toFourDPoint(MessageWork& work, const PointEntry& entry, uint16_t point) {
  MessageInWork& m = work.msg;
  const SystemConfig& c = work.config;
  MsgHeader& h = m.current.header;
  h.destNet = work.texts.ownAddress.net;
  h.destNode = work.texts.ownAddress.node;
  OwnIdentity own = work.texts.own;
  bool switched = false;
  for (int i = 0; i < c.akaCount; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!aka.active || aka.pointNet != entry.pointNet) continue;
    h.destNet = aka.net;
    h.destNode = aka.node;
    own = akaIdentity(aka);
    switched = true;
  }
  if (switched)
    debugLine(work, "changing from " + work.texts.own.addressText.str() + " to " +
                        own.addressText.str());
  debugWrite(work, " 4d-Point " + num(point));
  clearTransitBit(work);
  deleteToptLines(work);
  markToPoint(work);
  beginRewrite(work);
  writeHeaderBytes(work);
  if (own.addressText.view() != work.texts.own.addressText.view()) {
    std::string_view boss = own.addressText.view();
    writeTextLine(work, "\x01INTL " + std::string(boss.substr(0, boss.find('.'))) + " " +
                            work.route.intlOrigText.str());
  }
  writeNumberLine(work, "\x01TOPT ", point);
  writeMessageText(work);
  writePointVia(work, own, point);
  finishMessage(work);
  logLine(work.log, '+',
          "to (." + num(point) + ") from " + work.route.fromText.str() + " " +
              work.route.origAddrText.str());
}

// A 3D point takes its mail at its pointnet address: the mainPointNet, or the pointnet
// of the entry whose name the to-name holds.
void toThreeDPoint(MessageWork& work, uint16_t point) {
  MessageInWork& m = work.msg;
  const SystemConfig& c = work.config;
  MsgHeader& h = m.current.header;
  debugWrite(work, "normal Point ");
  clearTransitBit(work);
  deleteToptLines(work);
  h.destNet = c.mainPointNet;
  for (int i = 0; i < c.pointCount; ++i)
    if (nameOccursIn(c.points[i].name.view(), h.toUserName, kNameSize))
      h.destNet = c.points[i].pointNet;
  h.destNode = point;
  markToPoint(work);
  beginRewrite(work);
  writeHeaderBytes(work);
  writeMessageText(work);
  writePointVia(work, work.texts.own, point);
  finishMessage(work);
  Console& con = work.console;
  con.write("to ." + num(point) + " ");
  if (work.state.Debug) con.endLine();
  logLine(work.log, '-',
          "to (." + num(point) + ") from " + work.route.fromText.str() + " " +
              work.route.origAddrText.str());
}

// Pointnet mail for point `point` becomes mail to the boss with a TOPT line.
void pointnetTo4D(MessageWork& work, uint16_t point, std::string_view debugText) {
  MessageInWork& m = work.msg;
  if (!loadMessage(work)) return;
  m.current.header.destNet = work.texts.ownAddress.net;
  m.current.header.destNode = work.texts.ownAddress.node;
  markToPoint(work);
  beginRewrite(work);
  writeHeaderBytes(work);
  writeNumberLine(work, "\x01TOPT ", point);
  writeMessageText(work);
  writeTextLine(work, viaLineText(work, work.texts.own, " to ." + num(point)));
  finishMessage(work);
  logLine(work.log, '?',
          "to 4D (." + num(point) + ") from " + work.route.fromText.str() + " " +
              work.route.origAddrText.str());
  debugLine(work, debugText);
}

// The two ways mail is known as a point's: RemapFromPoint takes an entry by its
// pointnet (the origin net) or by the from-name, RemapFromPointByName by the
// from-name alone and shows each AKA it takes in the debug view.
enum class PointSender { ByPointnetOrName, ByName };

// What the point table and the AKAs say of mail that a point sent: the entry taken,
// and where the mail leaves from.
struct PointOrigin {
  const PointEntry* entry = nullptr;  // the last remapped entry taken
  std::string pointnetText;  // ":net/" of that entry's pointnet; mainPointNet's if none
  // The last AKA whose pointnet is that of an entry taken outside mainPointNet, else
  // the main address.
  OwnIdentity own;
  uint16_t zone = 0, net = 0, node = 0;
};

// The point table walked in order, and for each entry taken the AKAs: the last of
// each wins.
PointOrigin findPointOrigin(MessageWork& work, PointSender by) {
  const SystemConfig& c = work.config;
  const MsgHeader& h = work.msg.current.header;
  const MsgAddress& main = work.texts.ownAddress;
  PointOrigin found{nullptr, "", work.texts.own, main.zone, main.net, main.node};
  uint16_t pointNet = c.mainPointNet;
  for (int i = 0; i < c.pointCount; ++i) {
    const PointEntry& e = c.points[i];
    if (!e.remap) continue;
    bool byPointnet = by == PointSender::ByPointnetOrName && e.pointNet == h.origNet;
    if (!byPointnet && !nameOccursIn(e.name.view(), h.fromUserName, kNameSize)) continue;
    found.entry = &e;
    pointNet = e.pointNet;
    if (e.pointNet == c.mainPointNet) continue;
    for (int k = 0; k < c.akaCount; ++k) {
      const AkaEntry& aka = c.akas[k];
      if (aka.pointNet != e.pointNet) continue;
      found.own = akaIdentity(aka);
      found.zone = aka.zone, found.net = aka.net, found.node = aka.node;
      if (by == PointSender::ByName)
        debugLine(work, "Changing to " + found.own.addressText.str());
    }
  }
  const std::string net = num(pointNet);  // GCC 12 warns of ":" + a temporary
  found.pointnetText = ":" + net + "/";
  return found;
}

// With remapping by name: the first remapped entry whose name the to-name holds.
const PointEntry* entryByToName(MessageWork& work) {
  const SystemConfig& c = work.config;
  for (int i = 0; i < c.pointCount; ++i) {
    const PointEntry& e = c.points[i];
    if (!e.remap ||
        !nameOccursIn(e.name.view(), work.msg.current.header.toUserName, kNameSize))
      continue;
    debugLine(work,
              " found : " + work.route.toText.str() + " " + (e.fourD ? "TRUE" : "FALSE"));
    return &e;
  }
  return nullptr;
}

// The last entry for point `point`; null when there is none.
const PointEntry* lastEntryFor(const SystemConfig& c, uint16_t point) {
  const PointEntry* entry = nullptr;
  for (int i = 0; i < c.pointCount; ++i)
    if (c.points[i].pointNumber == point) entry = &c.points[i];
  return entry;
}

// The line that ends the text of mail from a point.
std::string fromPointVia(const MessageWork& work, const OwnIdentity& own,
                         std::string_view point) {
  return viaLineText(work, own, " from ." + std::string(point));
}

// The rewrite of mail that a point sent: the origin `from` names and the marks
// FromPointDone and Handled in the header, then FMPT first (an old FMPT line removed
// when `replaceFmpt`), a new MSGID from `msgidAddress` and the point when the old one
// names the pointnet address, the text and the Via line. False, with the old file time
// back, when the file was refused.
bool rewriteFromPoint(MessageWork& work, const PointOrigin& from,
                      const std::string& point, const std::string& msgidAddress,
                      bool replaceFmpt) {
  MessageInWork& m = work.msg;
  const OwnIdentity& own = from.own;
  m.current.header.origNet = from.net;
  m.current.header.origNode = from.node;
  setTrackFlag(m.current.header, Track::FromPointDone);
  setTrackFlag(m.current.header, Track::Handled);
  if (!loadMessage(work)) {
    writeHeaderRecord(work);  // a message that can't be loaded is marked all the same
    restoreFileTime(work);
    return false;
  }
  // Origin and marks reach the file with the FMPT line, in the one rename of the
  // rewrite: marked before a failed rewrite, the message would never get its FMPT.
  clearTransitBit(work);
  if (replaceFmpt) deleteKludge(work, kKeyFmpt);
  std::string msgid = kludgeValue(work, kKeyMsgid);
  beginRewrite(work);
  writeHeaderBytes(work);
  writeTextLine(work,
                "\x01"
                "FMPT " +
                    point);
  if (msgid.find(from.pointnetText) != std::string::npos) {
    deleteKludge(work, kKeyMsgid);
    writeTextLine(work, "\x01MSGID: " + msgidAddress + "." + point +
                            own.domainText.str() + " " + msgidSerial(work));
  }
  writeMessageText(work);
  writeTextLine(work, fromPointVia(work, own, point));
  finishMessage(work);
  return true;
}

}  // namespace

void RemapToPoint(MessageWork& work) {
  const SystemConfig& c = work.config;
  debugLine(work, "Remapp_to_Point");
  if (!loadMessage(work)) return;
  std::string pointText = kludgeValue(work, kKeyTopt);

  const PointEntry* entry = c.remapByName ? entryByToName(work) : nullptr;
  if (entry) pointText = num(entry->pointNumber);
  // A message without a TOPT line names no point number, not point 0: an entry for
  // point 0 must not catch every message to the boss.
  if (!entry && !pointText.empty()) entry = lastEntryFor(c, numberOf(pointText));
  if (work.route.hasIntl && deleteKludge(work, kKeyIntl))
    debugLine(work, "Deleting INTL");

  uint16_t point = numberOf(pointText);
  if (point > 0 && point == c.vavurazaNumber)
    keepForVavuraza(work, point);
  else if (entry && entry->fourD)
    toFourDPoint(work, *entry, point);
  else if (!pointText.empty())
    toThreeDPoint(work, point);
  restoreFileTime(work);
}

void ConvertPointnetTo4D(MessageWork& work) {
  const SystemConfig& c = work.config;
  uint16_t node = work.msg.current.header.destNode;
  for (int i = 0; i < c.pointCount; ++i) {
    const PointEntry& e = c.points[i];
    if (e.pointNumber != node || !e.fourD) continue;
    if (!work.state.Debug) work.console.write("4d-Point ");
    pointnetTo4D(work, e.pointNumber, " Remapp to Point (II-3D) passed ");
    return;
  }
}

void ConvertPointSystemTo4D(MessageWork& work) {
  pointnetTo4D(work, work.msg.current.header.destNode, " PointSystem (3D to 4D) passed ");
}

void RemapFromPoint(MessageWork& work) {
  const MessageRoute& p = work.route;
  debugLine(work, "Remapp_from_Point");
  std::string point = num(work.msg.current.header.origNode);
  const PointOrigin from = findPointOrigin(work, PointSender::ByPointnetOrName);
  if (!rewriteFromPoint(work, from, point,
                        zoneNetNodeText(from.zone, from.net, from.node), false))
    return;
  logLine(work.log, '+',
          "remapped from " + p.fromText.str() + " (." + point + ") to " + p.toText.str() +
              " " + p.destAddrText.str());
  work.console.write("Remapping from Point " + point);
  if (work.state.Debug) work.console.endLine();
  restoreFileTime(work);
}

void RemapFromPointByName(MessageWork& work) {
  MessageInWork& m = work.msg;
  const MessageRoute& p = work.route;
  debugLine(work, "Name_from_Point");
  const PointOrigin from = findPointOrigin(work, PointSender::ByName);
  if (!from.entry) return;

  std::string point = num(from.entry->pointNumber);
  std::string_view boss = from.own.addressText.view();
  if (!rewriteFromPoint(work, from, point, std::string(boss.substr(0, boss.find('.'))),
                        true))
    return;
  work.console.write("Remapping from Point " + point + " to " +
                     num(m.current.header.destNet) + "/" +
                     num(m.current.header.destNode));
  restoreFileTime(work);
  logLine(work.log, '+',
          p.fromText.str() + " (." + point + ") to " + p.toText.str() + " " +
              p.destAddrText.str());
}
