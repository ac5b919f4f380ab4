// SPDX-License-Identifier: GPL-2.0-or-later
// The per-message check pipeline. ProcessMessage reads as its list of steps: a step
// that may finish with the message answers true when it has, the others change the
// message and go on. Every change waits for the one commit at the end.
#include "run/pipeline.h"

#include <algorithm>
#include <string>

#include "context/log.h"
#include "generate/bounce.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_route.h"
#include "msgstore/message_work.h"
#include "nodelist/nodelist_index.h"
#include "rewrite/points.h"
#include "rewrite/robots.h"
#include "rewrite/tracking.h"
#include "run/run.h"
#include "textutil/text.h"

namespace {

std::string_view fieldBytes(const uint8_t* field, int size) {
  return std::string_view(reinterpret_cast<const char*>(field), size_t(size));
}

bool sysopOccursIn(const MessageWork& work, const uint8_t* field) {
  return nameOccursIn(work.config.sysopName.view(), field, kNameSize);
}

// The 36 bytes of a name field for the debug view; control bytes (the NUL padding
// among them) show as blanks.
std::string shownField(const uint8_t* field, int size) {
  std::string s(fieldBytes(field, size));
  for (char& ch : s)
    if (uint8_t(ch) < 0x20) ch = ' ';
  return s;
}

// A move into the RecMail directory under its next free number; the log line, `what`
// and where it went, names the number actually used.
void keepInRecMail(MessageWork& work, std::string_view what) {
  if (work.config.recMailDir.empty()) {
    // Without a RecMail directory the message stays: moved to the root of a drive it
    // would be lost to the sysop.
    logLine(
        work.log, '~',
        std::string(what) + "left in the netmail area: no RecMail directory configured");
    return;
  }
  moveToRecMail(work, '~', what);
}

// UNPROT: every message loses its marks; its time stays, so only this run sees it.
bool unprotectMessage(MessageWork& work) {
  if (!work.state.UnprotectAllMode) return false;
  if (clearTrackFlags(work.msg.current.header)) writeHeaderRecord(work);
  restoreFileTime(work);
  return true;
}

// With an editor that keeps no time stamp, handled messages are passed over here.
bool skipForEditor(MessageWork& work) {
  const MsgHeader& h = work.msg.current.header;
  return work.state.GoldEdMode && hasTrackFlag(h, Track::Handled) &&
         !hasAttr(h, Attr::Recd) && !hasAttr(h, Attr::Sent);
}

bool disposeOfReceivedMail(MessageWork& work) {
  const MsgHeader& h = work.msg.current.header;
  if (!work.config.handleReceivedMail || !hasAttr(h, Attr::Recd)) return false;
  // Each action is logged once done: a message that another program changes
  // meanwhile stays where it is.
  if (work.config.keepReceivedMail && sysopOccursIn(work, h.toUserName)) {
    keepInRecMail(work, "rec message ");
  } else {
    deleteMessage(work);
    logLine(work.log, '~', "rec message deleted");
  }
  return true;
}

bool moveSentMailToRecMail(MessageWork& work) {
  const MsgHeader& h = work.msg.current.header;
  if (!work.config.keepSentMail || !hasAttr(h, Attr::Sent) ||
      !sysopOccursIn(work, h.fromUserName))
    return false;
  keepInRecMail(work, "sent msg ");
  return true;
}

bool deleteSentMessage(MessageWork& work) {
  if (!work.config.deleteSentMail || !hasAttr(work.msg.current.header, Attr::Sent))
    return false;
  deleteMessage(work);
  logLine(work.log, '~', "sent message deleted ");
  return true;
}

void showDebugView(MessageWork& work) {
  if (!work.state.Debug) return;
  Console& con = work.console;
  const RunState& s = work.state;
  const MsgHeader& h = work.msg.current.header;
  const MessageRoute& p = work.route;
  con.gotoXY(1, 3);
  con.writeLine(s.FromLabel.str() + shownField(h.fromUserName, kNameSize) +
                p.origAddrText.str());
  con.writeLine(s.ToLabel.str() + shownField(h.toUserName, kNameSize) +
                p.destAddrText.str());
  con.writeLine(s.SubjectLabel.str() + p.subjectText.str());
  con.endLine();
  if (p.hasIntl)
    con.writeLine("INTL:" + p.intlText.str());
  else
    con.endLine();
  con.gotoXY(1, 7);
}

// File requests that did not start here are not passed on.
bool deleteForeignFileRequest(MessageWork& work) {
  const MsgHeader& h = work.msg.current.header;
  if (!work.config.deleteFileRequests || !hasAttr(h, Attr::FileRequest) ||
      hasAttr(h, Attr::Local))
    return false;
  deleteMessage(work);
  logLine(work.log, '~',
          "del freq " + work.route.subjectText.str() + " from " +
              work.route.origAddrText.str());
  return true;
}

// Transit mail: one attribute change and one log line for each configured cleaning.
void cleanTransitMail(MessageWork& work) {
  MsgHeader& h = work.msg.current.header;
  const SystemConfig& c = work.config;
  if (!hasAttr(h, Attr::InTransit)) return;
  debugLine(work, "TRANSIT ");
  std::string route = work.route.routeText.str();
  struct Change {
    bool wanted;
    uint16_t bit;
    bool set;
    const char* log;
    const char* debug;
  } changes[] = {
      {c.transitClearCrash != 0, Attr::Crash, false, "del crashbit ", "Delete CRASH "},
      {c.transitClearFileAttach != 0, Attr::FileAttached, false, "del fileattachbit ",
       "Delete FILEATTACH  "},
      {c.transitSetPrivate != 0, Attr::Private, true, "add privatebit ", "Add PRIVATE "},
  };
  for (const Change& ch : changes) {
    if (!ch.wanted || hasAttr(h, ch.bit) == ch.set) continue;
    toggleAttr(h, ch.bit);
    writeHeaderRecord(work);  // logged once done
    logLine(work.log, '*', ch.log + route);
    debugLine(work, ch.debug);
  }
}

void readdressAliases(MessageWork& work) {
  MsgHeader& h = work.msg.current.header;
  const SystemConfig& c = work.config;
  if (hasTrackFlag(h, Track::Handled) || !isOwnNode(work)) return;
  int count = c.aliasCount;
  for (int i = 0; i < count; ++i) {
    const AliasEntry& alias = c.aliases[i];
    if (!alias.enabled || !alias.applied) continue;
    if (!nameOccursIn(alias.name.view(), h.toUserName, kNameSize)) continue;
    setToName(h, c.sysopName.view());
    writeHeaderRecord(work);
    logLine(work.log, '?', "rename to sysop for " + alias.name.str());
  }
  if (c.pointRemapping && !hasTrackFlag(h, Track::ToPointDone)) {
    debugWrite(work, "Aliascheck calling ");
    RemapToPoint(work);
  }
}

// Mail to the boss or to the point-check net may be for a point.
void remapOwnNodeMailToPoints(MessageWork& work) {
  const SystemConfig& c = work.config;
  const MsgHeader& h = work.msg.current.header;
  if (!c.pointRemapping || hasTrackFlag(h, Track::ToPointDone)) return;
  if (!isOwnNode(work) && h.destNet != c.pointCheckNet) return;
  debugLine(work, "Mainpointcheck calling ");
  RemapToPoint(work);
}

// Pointnet mail for a 4D point, and pointnet mail of a system that is itself a point,
// goes to the boss with a TOPT line.
void convertPointnetMail(MessageWork& work) {
  const SystemConfig& c = work.config;
  if (c.pointRemapping && work.msg.current.header.destNet == c.mainPointNet)
    ConvertPointnetTo4D(work);
  if (work.state.IsPoint && work.msg.current.header.destNet == c.mainPointNet)
    ConvertPointSystemTo4D(work);
}

bool isRobotAddress(const MessageWork& work) {
  return isOwnNode(work) && !hasAttr(work.msg.current.header, Attr::Recd);
}

// Robot mail seen among the message's steps, for the run's exit code.
struct RobotMail {
  bool areaFix = false, raid = false;
};

bool detectAreaFix(MessageWork& work, RobotMail& robots) {
  const MsgHeader& h = work.msg.current.header;
  const SystemConfig& c = work.config;
  if (!isRobotAddress(work)) return false;
  bool named = nameOccursIn("AREAFIX", h.toUserName, kNameSize);
  if (!named && !nameOccursIn(c.areaFixAltName.view(), h.toUserName, kNameSize))
    return false;
  const MessageRoute& p = work.route;
  logLine(work.log, '?',
          "to " + p.toText.str() + " " + p.destAddrText.str() + " from " +
              p.origAddrText.str());
  if (c.areaFixExitCode != 0) robots.areaFix = true;
  if (c.areaFixLineEnds && work.state.FrontDoorMode) rewriteWithCrLf(work);
  if (named) RemapToAreaFix(work);
  debugLine(work, "AREAFIX passed ");
  return true;
}

bool detectRaid(MessageWork& work, RobotMail& robots) {
  const MsgHeader& h = work.msg.current.header;
  if (!isRobotAddress(work)) return false;
  if (!nameOccursIn("RAID", h.toUserName, kNameSize) &&
      !nameOccursIn("TICK", h.toUserName, kNameSize))
    return false;
  logLine(work.log, '?',
          "to Raid " + work.route.destAddrText.str() + " from " +
              work.route.origAddrText.str());
  if (work.config.raidExitCode != 0) robots.raid = true;
  debugLine(work, "RAID passed ");
  return true;
}

// Unlisted when neither the index nor the extra listed nodes hold the address. With
// INTL the zone is known; otherwise the zone-aware lookup wants the net and node in
// the own zone and then anywhere.
bool unlisted(MessageWork& work, NodelistIndex& index, uint16_t intlZone,
              uint16_t intlNet, uint16_t intlNode, uint16_t net, uint16_t node) {
  const LookupSettings with{extraListedNodes(work.config),
                            work.state.Debug ? &work.console : nullptr};
  if (work.route.hasIntl)
    return !index.LookupZoneNetNode(with, intlZone, intlNet, intlNode);
  if (work.config.zoneAwareLookup) {
    if (!index.LookupZoneNetNode(with, work.texts.ownAddress.zone, net, node))
      return true;
  }
  return !index.LookupNetNode(with, net, node);
}

void lookUpOrigin(MessageWork& work, NodelistIndex& index) {
  MessageRoute& p = work.route;
  const MsgHeader& h = work.msg.current.header;
  p.origUnlisted = unlisted(work, index, p.origZone, p.intlOrigNet, p.intlOrigNode,
                            h.origNet, h.origNode);
}

void lookUpDestination(MessageWork& work, NodelistIndex& index) {
  MessageRoute& p = work.route;
  const MsgHeader& h = work.msg.current.header;
  p.destUnlisted = unlisted(work, index, p.destZone, p.intlDestNet, p.intlDestNode,
                            h.destNet, h.destNode);
}

bool remappedFromPoint(const MessageWork& work) {
  return hasTrackFlag(work.msg.current.header, Track::FromPointDone);
}

// Mail written under the name of one of the points.
void remapNamedPointMail(MessageWork& work) {
  const SystemConfig& c = work.config;
  if (remappedFromPoint(work)) return;
  if (c.nameFromPointAlways || work.msg.current.header.origNet == c.pointCheckNet)
    RemapFromPointByName(work);
}

// Mail from a point in pointnet form: the pointnets of the AKAs, then the main one.
// Once a call has remapped the message, the origin is the boss and no further call
// applies.
void remapMailFromPoints(MessageWork& work) {
  const SystemConfig& c = work.config;
  if (work.route.origUnlisted || !c.pointRemapping) return;
  int count = c.akaCount;
  for (int i = 0; i < count; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!remappedFromPoint(work) && aka.active &&
        aka.pointNet == work.msg.current.header.origNet)
      RemapFromPoint(work);
  }
  if (!remappedFromPoint(work) && work.msg.current.header.origNet == c.mainPointNet)
    RemapFromPoint(work);
}

// Mail between other zones is passed on as it is when the configuration says so.
bool isBetweenOtherZones(const MessageWork& work) {
  const MessageRoute& p = work.route;
  uint16_t own = work.texts.ownAddress.zone;
  return p.hasIntl && work.config.ignoreOtherZones &&
         ((p.destUnlisted && p.destZone != own) || (p.origUnlisted && p.origZone != own));
}

// BadMail can take the message only when a directory is configured; without one the
// message stays where it is, and the log says so.
bool badMailConfigured(MessageWork& work) {
  if (!work.config.badMailDir.empty()) return true;
  logLine(work.log, '!',
          currentMessageName(work) +
              " left in the netmail area: no BadMail directory configured");
  return false;
}

// A copy of the current message in BadMail, when a directory is configured and the
// copy could be made (else the log has said why).
bool copiedToBadMail(MessageWork& work) {
  return badMailConfigured(work) && copyToBadMail(work);
}

void copyToBadMailIfAsked(MessageWork& work) {
  if (work.config.copyBadMail) copiedToBadMail(work);
}

// The move to BadMail ends the message's steps even when there is no directory to
// move it to: it stays as it is now.
bool moveToBadMailIfConfigured(MessageWork& work) {
  if (badMailConfigured(work)) moveToBadMail(work);
  return true;
}

// Deleted only once its copy is in BadMail, when copies are kept.
bool deleteUnlistedBothEnds(MessageWork& work) {
  const MessageRoute& p = work.route;
  if (!p.origUnlisted || !p.destUnlisted) return false;
  Console& con = work.console;
  if (work.state.Verbose)
    con.write("unlisted origin and destination Deleting: " + currentMessageName(work));
  if (work.state.Debug) con.endLine();
  logLine(work.log, '*', "bad org & dest " + p.routeText.str());
  if (work.config.copyBadMail && !copiedToBadMail(work)) return true;
  deleteMessage(work);
  return true;
}

bool warnUnlistedOrigin(MessageWork& work) {
  const MessageRoute& p = work.route;
  const SystemConfig& c = work.config;
  if (!p.origUnlisted || hasTrackFlag(work.msg.current.header, Track::BadOrigDone))
    return false;
  if (work.state.Verbose) work.console.write("bad orig " + p.origAddrText.str());
  copyToBadMailIfAsked(work);
  // A file the warning refused (its console line says "left alone") stays as it is.
  if (!WarnWrongOrigin(work)) return true;
  if (c.copyBadMail) {
    // Its steps end here, before the tracking step would hand it back to the tosser.
    if (handBackToTosser(work.state.TosserMode, isForThisSystem(work),
                         work.msg.current.header)) {
      writeHeaderRecord(work);
      restoreFileTime(work);
    }
    return true;
  }
  if (!c.moveBadOrigin) return false;
  return moveToBadMailIfConfigured(work);
}

bool returnUnlistedDestination(MessageWork& work) {
  const MessageRoute& p = work.route;
  const SystemConfig& c = work.config;
  MsgHeader& h = work.msg.current.header;
  if (!p.destUnlisted || hasTrackFlag(h, Track::BadDestDone)) return false;
  if (c.ownPointNets && isOwnPointNet(work)) {
    // Mail to an own point net that the nodelist does not list goes to the boss.
    h.destNet = work.texts.ownAddress.net;
    h.destNode = work.texts.ownAddress.node;
    setTrackFlag(h, Track::BadDestDone);
    writeHeaderRecord(work);
    return true;
  }
  Console& con = work.console;
  if (work.state.Verbose) con.write("bad dest " + p.destAddrText.str());
  if (work.state.Debug) con.endLine();
  copyToBadMailIfAsked(work);
  // A file the bounce refused (its console line says "left alone") stays as it is: no
  // move to BadMail of mail whose sender was never told.
  if (!ReturnBadDestination(work)) return true;
  // The returned message may now go to one of the points.
  if (c.pointRemapping && isOwnNode(work)) {
    debugWrite(work, "Calling ");
    RemapToPoint(work);
  }
  if (c.copyBadMail) return true;
  if (!c.moveBadDest) return false;
  return moveToBadMailIfConfigured(work);
}

// A file attach is marked handled without a rewrite, so the attached file's name in
// the subject stays as the mailer needs it.
void markFileAttach(MessageWork& work) {
  const MsgHeader& h = work.msg.current.header;
  if (hasTrackFlag(h, Track::Handled) || !hasAttr(h, Attr::FileAttached)) return;
  if (!openHeader(work)) return;
  setTrackFlag(work.msg.current.header, Track::Handled);
  writeHeaderRecord(work);
}

void trackMessage(MessageWork& work) {
  if (!hasTrackFlag(work.msg.current.header, Track::Handled)) TrackingStep(work);
}

void checkAddresses(MessageWork& work, NodelistIndex& index) {
  if (!work.state.Debug && work.state.Verbose) work.console.write(" tracking ");
  work.route.origUnlisted = work.route.destUnlisted = false;
  remapNamedPointMail(work);
  lookUpOrigin(work, index);
  remapMailFromPoints(work);
  lookUpDestination(work, index);
  if (!isBetweenOtherZones(work)) {
    if (deleteUnlistedBothEnds(work)) return;
    if (warnUnlistedOrigin(work)) return;
    if (returnUnlistedDestination(work)) return;
    markFileAttach(work);
  }
  trackMessage(work);
}

}  // namespace

namespace {

void runSteps(MessageWork& work, NodelistIndex& index, RobotMail& robots) {
  if (!openHeader(work)) return;
  if (unprotectMessage(work)) return;
  if (skipForEditor(work)) return;
  if (disposeOfReceivedMail(work)) return;
  if (moveSentMailToRecMail(work)) return;
  if (deleteSentMessage(work)) return;
  if (!loadMessage(work)) return;
  PrepareMessage(work);
  showDebugView(work);
  if (deleteForeignFileRequest(work)) return;
  cleanTransitMail(work);
  debugLine(work, "Transit check 1 passed ");
  restoreFileTime(work);
  if (work.config.echomailCheck) ReturnEchomail(work);
  readdressAliases(work);
  remapOwnNodeMailToPoints(work);
  convertPointnetMail(work);
  if (detectAreaFix(work, robots)) return;
  if (detectRaid(work, robots)) return;
  checkAddresses(work, index);
}

// The exit code tells of robot mail seen, even when the run then stops.
void noteRobotMail(RunState& state, const RobotMail& robots) {
  if (robots.areaFix) state.AreaFixDetected = true;
  if (robots.raid) state.RaidDetected = true;
}

}  // namespace

void ProcessMessage(Run& run) {
  // The message is this function's, for its steps and its commit; nothing of it
  // reaches the next message.
  MessageInWork message;
  message.currentMsgNo = run.msg.currentMsgNo;
  MessageRoute route;
  MessageWork work = run.work(message, route);
  MessageInWorkScope kept(work);
  RobotMail robots;
  try {
    runSteps(work, run.index, robots);
  } catch (...) {
    noteRobotMail(run.state, robots);
    throw;
  }
  noteRobotMail(run.state, robots);
  commitMessage(work);
}
