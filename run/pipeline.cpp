// SPDX-License-Identifier: GPL-2.0-or-later
// The per-message check pipeline. ProcessMessage reads as its list of steps; each step
// answers true when it has finished with the message.
#include "run/pipeline.h"

#include <algorithm>
#include <string>

#include "context/log.h"
#include "context/run.h"
#include "generate/bounce.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "nodelist/nodelist_index.h"
#include "rewrite/points.h"
#include "rewrite/robots.h"
#include "rewrite/tracking.h"
#include "textutil/text.h"

namespace {

std::string_view fieldBytes(const uint8_t* field, int size) {
  return std::string_view(reinterpret_cast<const char*>(field), size_t(size));
}

bool sysopOccursIn(const Run& run, const uint8_t* field) {
  return nameOccursIn(run.config.sysopName.view(), field, kNameSize);
}

void debugLine(Run& run, std::string_view text) {
  if (run.state.Debug) run.os.console.writeLine(text);
}

void debugWrite(Run& run, std::string_view text) {
  if (run.state.Debug) run.os.console.write(text);
}

// The 36 bytes of a name field for the debug view; control bytes (the NUL padding
// among them) show as blanks.
std::string shownField(const uint8_t* field, int size) {
  std::string s(fieldBytes(field, size));
  for (char& ch : s)
    if (uint8_t(ch) < 0x20) ch = ' ';
  return s;
}

uint16_t kludgeNumber(const Run& run, std::string_view key) {
  uint16_t n = 0;
  return readNumber(kludgeValue(run, key), &n) ? n : 0;
}

// "(zone:net/node.point)", as the log and the returned messages show an address.
std::string pointText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  std::string s = "(";
  s += fullAddressText({zone, net, node, point});
  s += ')';
  return s;
}

// A move into the RecMail directory under its next free number; the log line, `what`
// and where it went, names the number actually used.
void keepInRecMail(Run& run, std::string_view what) {
  if (run.config.recMailDir.empty()) {
    // Without a RecMail directory the message stays: moved to the root of a drive it
    // would be lost to the sysop.
    logLine(
        run.log, '~',
        std::string(what) + "left in the netmail area: no RecMail directory configured");
    return;
  }
  moveToRecMail(run, '~', what);
}

// UNPROT: every message loses its marks; its time stays, so only this run sees it.
bool unprotectAll(Run& run) {
  if (!run.state.UnprotectAllMode) return false;
  if (clearTrackFlags(run.msg.current.header)) writeHeaderRecord(run);
  restoreFileTime(run);
  return true;
}

// With an editor that keeps no time stamp, handled messages are passed over here.
bool editorSkip(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  return run.state.GoldEdMode && hasTrackFlag(h, Track::Handled) &&
         !hasAttr(h, Attr::Recd) && !hasAttr(h, Attr::Sent);
}

bool receivedMail(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  if (!run.config.handleReceivedMail || !hasAttr(h, Attr::Recd)) return false;
  // Each action is logged once done: a message that another program changes
  // meanwhile stays where it is.
  if (run.config.keepReceivedMail && sysopOccursIn(run, h.toUserName)) {
    keepInRecMail(run, "rec message ");
  } else {
    deleteMessage(run);
    logLine(run.log, '~', "rec message deleted");
  }
  return true;
}

bool sentMailKept(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  if (!run.config.keepSentMail || !hasAttr(h, Attr::Sent) ||
      !sysopOccursIn(run, h.fromUserName))
    return false;
  keepInRecMail(run, "sent msg ");
  return true;
}

bool sentMailDeleted(Run& run) {
  if (!run.config.deleteSentMail || !hasAttr(run.msg.current.header, Attr::Sent))
    return false;
  deleteMessage(run);
  logLine(run.log, '~', "sent message deleted ");
  return true;
}

void debugView(Run& run) {
  if (!run.state.Debug) return;
  Console& con = run.os.console;
  const RunState& s = run.state;
  const MsgHeader& h = run.msg.current.header;
  const MessageRoute& p = run.pipe;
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
bool fileRequest(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  if (!run.config.deleteFileRequests || !hasAttr(h, Attr::FileRequest) ||
      hasAttr(h, Attr::Local))
    return false;
  deleteMessage(run);
  logLine(
      run.log, '~',
      "del freq " + run.pipe.subjectText.str() + " from " + run.pipe.origAddrText.str());
  return true;
}

// Transit mail: one attribute change and one log line for each configured cleaning.
void transitCleaning(Run& run) {
  MsgHeader& h = run.msg.current.header;
  const SystemConfig& c = run.config;
  if (!hasAttr(h, Attr::InTransit)) return;
  debugLine(run, "TRANSIT ");
  std::string route = run.pipe.routeText.str();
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
    writeHeaderRecord(run);  // logged once done
    logLine(run.log, '*', ch.log + route);
    debugLine(run, ch.debug);
  }
}

void aliases(Run& run) {
  MsgHeader& h = run.msg.current.header;
  const SystemConfig& c = run.config;
  if (hasTrackFlag(h, Track::Handled) || !isOwnNode(run)) return;
  int count = c.aliasCount;
  for (int i = 0; i < count; ++i) {
    const AliasEntry& alias = c.aliases[i];
    if (!alias.enabled || !alias.applied) continue;
    if (!nameOccursIn(alias.name.view(), h.toUserName, kNameSize)) continue;
    setToName(h, c.sysopName.view());
    writeHeaderRecord(run);
    logLine(run.log, '?', "rename to sysop for " + alias.name.str());
  }
  if (c.pointRemapping && !hasTrackFlag(h, Track::ToPointDone)) {
    debugWrite(run, "Aliascheck calling ");
    RemapToPoint(run);
  }
}

// Mail to the boss or to the point-check net may be for a point.
void ownNodePoints(Run& run) {
  const SystemConfig& c = run.config;
  const MsgHeader& h = run.msg.current.header;
  if (!c.pointRemapping || hasTrackFlag(h, Track::ToPointDone)) return;
  if (!isOwnNode(run) && h.destNet != c.pointCheckNet) return;
  debugLine(run, "Mainpointcheck calling ");
  RemapToPoint(run);
}

// Pointnet mail for a 4D point, and pointnet mail of a system that is itself a point,
// goes to the boss with a TOPT line.
void pointnetPoints(Run& run) {
  const SystemConfig& c = run.config;
  if (c.pointRemapping && run.msg.current.header.destNet == c.mainPointNet)
    ConvertPointnetTo4D(run);
  if (run.state.IsPoint && run.msg.current.header.destNet == c.mainPointNet)
    ConvertPointSystemTo4D(run);
}

bool robotAddress(const Run& run) {
  return isOwnNode(run) && !hasAttr(run.msg.current.header, Attr::Recd);
}

bool areaFix(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  const SystemConfig& c = run.config;
  if (!robotAddress(run)) return false;
  bool named = nameOccursIn("AREAFIX", h.toUserName, kNameSize);
  if (!named && !nameOccursIn(c.areaFixAltName.view(), h.toUserName, kNameSize))
    return false;
  const MessageRoute& p = run.pipe;
  logLine(run.log, '?',
          "to " + p.toText.str() + " " + p.destAddrText.str() + " from " +
              p.origAddrText.str());
  if (c.areaFixExitCode != 0) run.state.AreaFixDetected = true;
  if (c.areaFixLineEnds && run.state.FrontDoorMode) rewriteWithCrLf(run);
  if (named) RemapToAreaFix(run);
  debugLine(run, "AREAFIX passed ");
  return true;
}

bool raid(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  if (!robotAddress(run)) return false;
  if (!nameOccursIn("RAID", h.toUserName, kNameSize) &&
      !nameOccursIn("TICK", h.toUserName, kNameSize))
    return false;
  logLine(
      run.log, '?',
      "to Raid " + run.pipe.destAddrText.str() + " from " + run.pipe.origAddrText.str());
  if (run.config.raidExitCode != 0) run.state.RaidDetected = true;
  debugLine(run, "RAID passed ");
  return true;
}

// Unlisted when neither the index nor the extra listed nodes hold the address. With
// INTL the zone is known; otherwise the zone-aware lookup wants the net and node in
// the own zone and then anywhere.
bool unlisted(Run& run, uint16_t intlZone, uint16_t intlNet, uint16_t intlNode,
              uint16_t net, uint16_t node) {
  const LookupSettings with{extraListedNodes(run.config),
                            run.state.Debug ? &run.os.console : nullptr};
  NodelistIndex& index = run.index;
  if (run.pipe.hasIntl)
    return !index.LookupZoneNetNode(with, intlZone, intlNet, intlNode);
  if (run.config.zoneAwareLookup) {
    if (!index.LookupZoneNetNode(with, run.texts.ownAddress.zone, net, node)) return true;
  }
  return !index.LookupNetNode(with, net, node);
}

void lookUpOrigin(Run& run) {
  MessageRoute& p = run.pipe;
  const MsgHeader& h = run.msg.current.header;
  p.origUnlisted =
      unlisted(run, p.origZone, p.intlOrigNet, p.intlOrigNode, h.origNet, h.origNode);
}

void lookUpDestination(Run& run) {
  MessageRoute& p = run.pipe;
  const MsgHeader& h = run.msg.current.header;
  p.destUnlisted =
      unlisted(run, p.destZone, p.intlDestNet, p.intlDestNode, h.destNet, h.destNode);
}

bool fromPointDone(const Run& run) {
  return hasTrackFlag(run.msg.current.header, Track::FromPointDone);
}

// Mail written under the name of one of the points.
void nameFromPoint(Run& run) {
  const SystemConfig& c = run.config;
  if (fromPointDone(run)) return;
  if (c.nameFromPointAlways || run.msg.current.header.origNet == c.pointCheckNet)
    NameFromPoint(run);
}

// Mail from a point in pointnet form: the pointnets of the AKAs, then the main one.
// Once a call has remapped the message, the origin is the boss and no further call
// applies.
void remapFromPoint(Run& run) {
  const SystemConfig& c = run.config;
  if (run.pipe.origUnlisted || !c.pointRemapping) return;
  int count = c.akaCount;
  for (int i = 0; i < count; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!fromPointDone(run) && aka.active &&
        aka.pointNet == run.msg.current.header.origNet)
      RemapFromPoint(run);
  }
  if (!fromPointDone(run) && run.msg.current.header.origNet == c.mainPointNet)
    RemapFromPoint(run);
}

// Mail between other zones is passed on as it is when the configuration says so.
bool otherZone(const Run& run) {
  const MessageRoute& p = run.pipe;
  uint16_t own = run.texts.ownAddress.zone;
  return p.hasIntl && run.config.ignoreOtherZones &&
         ((p.destUnlisted && p.destZone != own) || (p.origUnlisted && p.origZone != own));
}

// BadMail can take the message only when a directory is configured; without one the
// message stays where it is, and the log says so.
bool badMailConfigured(Run& run) {
  if (!run.config.badMailDir.empty()) return true;
  logLine(run.log, '!',
          currentMessageName(run) +
              " left in the netmail area: no BadMail directory configured");
  return false;
}

// A copy of the current message in BadMail, when a directory is configured and the
// copy could be made (else the log has said why).
bool keptInBadMail(Run& run) { return badMailConfigured(run) && copyToBadMail(run); }

void copyIntoBadMail(Run& run) {
  if (run.config.copyBadMail) keptInBadMail(run);
}

// The move to BadMail ends the message's steps even when there is no directory to
// move it to: it stays as it is now.
bool movedToBadMail(Run& run) {
  if (badMailConfigured(run)) moveToBadMail(run);
  return true;
}

// Deleted only once its copy is in BadMail, when copies are kept.
bool bothUnlisted(Run& run) {
  const MessageRoute& p = run.pipe;
  if (!p.origUnlisted || !p.destUnlisted) return false;
  Console& con = run.os.console;
  if (run.state.Verbose)
    con.write("unlisted origin and destination Deleting: " + currentMessageName(run));
  if (run.state.Debug) con.endLine();
  logLine(run.log, '*', "bad org & dest " + p.routeText.str());
  if (run.config.copyBadMail && !keptInBadMail(run)) return true;
  deleteMessage(run);
  return true;
}

bool originUnlisted(Run& run) {
  const MessageRoute& p = run.pipe;
  const SystemConfig& c = run.config;
  if (!p.origUnlisted || hasTrackFlag(run.msg.current.header, Track::BadOrigDone))
    return false;
  if (run.state.Verbose) run.os.console.write("bad orig " + p.origAddrText.str());
  copyIntoBadMail(run);
  // A file the warning refused (its console line says "left alone") stays as it is.
  if (!WarnWrongOrigin(run)) return true;
  if (c.copyBadMail) {
    // Its steps end here, before the tracking step would hand it back to the tosser.
    const bool forThisSystem =
        (isOwnNode(run) && run.pipe.destPoint == c.ownPoint) || isOwnPointNet(run);
    if (handBackToTosser(run.state.TosserMode, forThisSystem, run.msg.current.header)) {
      writeHeaderRecord(run);
      restoreFileTime(run);
    }
    return true;
  }
  if (!c.moveBadOrigin) return false;
  return movedToBadMail(run);
}

bool destinationUnlisted(Run& run) {
  const MessageRoute& p = run.pipe;
  const SystemConfig& c = run.config;
  MsgHeader& h = run.msg.current.header;
  if (!p.destUnlisted || hasTrackFlag(h, Track::BadDestDone)) return false;
  if (c.ownPointNets && isOwnPointNet(run)) {
    // Mail to an own point net that the nodelist does not list goes to the boss.
    h.destNet = run.texts.ownAddress.net;
    h.destNode = run.texts.ownAddress.node;
    setTrackFlag(h, Track::BadDestDone);
    writeHeaderRecord(run);
    return true;
  }
  Console& con = run.os.console;
  if (run.state.Verbose) con.write("bad dest " + p.destAddrText.str());
  if (run.state.Debug) con.endLine();
  copyIntoBadMail(run);
  // A file the bounce refused (its console line says "left alone") stays as it is: no
  // move to BadMail of mail whose sender was never told.
  if (!ReturnBadDestination(run)) return true;
  // The returned message may now go to one of the points.
  if (c.pointRemapping && isOwnNode(run)) {
    debugWrite(run, "Calling ");
    RemapToPoint(run);
  }
  if (c.copyBadMail) return true;
  if (!c.moveBadDest) return false;
  return movedToBadMail(run);
}

// A file attach is marked handled without a rewrite, so the attached file's name in
// the subject stays as the mailer needs it.
void markFileAttach(Run& run) {
  const MsgHeader& h = run.msg.current.header;
  if (hasTrackFlag(h, Track::Handled) || !hasAttr(h, Attr::FileAttached)) return;
  if (!openHeader(run)) return;
  setTrackFlag(run.msg.current.header, Track::Handled);
  writeHeaderRecord(run);
}

void track(Run& run) {
  if (!hasTrackFlag(run.msg.current.header, Track::Handled)) TrackingStep(run);
}

void addressChecks(Run& run) {
  if (!run.state.Debug && run.state.Verbose) run.os.console.write(" tracking ");
  run.pipe.origUnlisted = run.pipe.destUnlisted = false;
  nameFromPoint(run);
  lookUpOrigin(run);
  remapFromPoint(run);
  lookUpDestination(run);
  if (!otherZone(run)) {
    if (bothUnlisted(run)) return;
    if (originUnlisted(run)) return;
    if (destinationUnlisted(run)) return;
    markFileAttach(run);
  }
  track(run);
}

}  // namespace

void PrepareMessage(Run& run) {
  MessageRoute& p = run.pipe;
  const MsgHeader& h = run.msg.current.header;
  uint16_t ownZone = run.texts.ownAddress.zone;
  p.destZone = p.origZone = ownZone;
  p.intlText = kludgeValue(run, kKeyIntl);
  if (!p.intlText.empty()) {
    std::string_view intl = p.intlText.view();
    size_t blank = intl.find(' ');
    p.intlDestText = intl.substr(0, blank);
    p.intlOrigText = blank == std::string_view::npos ? "" : intl.substr(blank + 1);
    MsgAddress dest = parseAddress(run.texts.ownAddress, p.intlDestText.view());
    MsgAddress orig = parseAddress(run.texts.ownAddress, p.intlOrigText.view());
    p.destZone = dest.zone ? dest.zone : ownZone;
    p.origZone = orig.zone ? orig.zone : ownZone;
    p.intlDestNet = dest.net;
    p.intlDestNode = dest.node;
    p.intlOrigNet = orig.net;
    p.intlOrigNode = orig.node;
    p.hasIntl = true;
  }
  p.destPoint = kludgeNumber(run, kKeyTopt);
  p.origPoint = kludgeNumber(run, kKeyFmpt);
  p.fromText = fieldText(h.fromUserName, kNameSize);
  p.toText = fieldText(h.toUserName, kNameSize);
  p.subjectText = fieldText(h.subject, kSubjectTextSize);
  if (p.intlOrigText.empty())
    p.intlOrigText = zoneNetNodeText(p.origZone, h.origNet, h.origNode);
  p.origAddrText = pointText(p.origZone, h.origNet, h.origNode, p.origPoint);
  p.destAddrText = pointText(p.destZone, h.destNet, h.destNode, p.destPoint);
  p.routeText = p.origAddrText.str() + " to " + p.destAddrText.str();
}

namespace {

void runSteps(Run& run) {
  if (!openHeader(run)) return;
  if (unprotectAll(run)) return;
  if (editorSkip(run)) return;
  if (receivedMail(run)) return;
  if (sentMailKept(run)) return;
  if (sentMailDeleted(run)) return;
  if (!loadMessage(run)) return;
  PrepareMessage(run);
  debugView(run);
  if (fileRequest(run)) return;
  transitCleaning(run);
  debugLine(run, "Transit check 1 passed ");
  restoreFileTime(run);
  if (run.config.echomailCheck) ReturnEchomail(run);
  aliases(run);
  ownNodePoints(run);
  pointnetPoints(run);
  if (areaFix(run)) return;
  if (raid(run)) return;
  addressChecks(run);
}

}  // namespace

void ProcessMessage(Run& run) {
  run.pipe = MessageRoute{};
  KeptMessageFile kept(run);
  runSteps(run);
  commitMessage(run);
}
