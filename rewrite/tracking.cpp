// SPDX-License-Identifier: GPL-2.0-or-later
// The tracking step.
#include "rewrite/tracking.h"

#include <algorithm>

#include "context/log.h"
#include "context/run.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"

namespace {

// The FLAGS line comes back first after the header, without IMM, for the mailers that
// would otherwise send the message at once instead of routing it.
void writeStrippedFlags(Run& run) {
  std::string value = kludgeValue(run, kKeyFlags);
  // A line without a blank has no value: kludgeValue gives the line itself.
  if (value.empty() || value[0] == '\x01') return;
  deleteKludge(run, kKeyFlags);
  value = StripImmFlag(value);
  if (value.size() < 2) return;
  writeTextLine(run,
                "\x01"
                "FLAGS " +
                    value);
}

// The Via line, from the AKA that serves the message's nets when the system serves
// several networks and the message runs through none of the main net.
void writeViaLine(Run& run) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  OwnIdentity own = run.texts.own;
  const MsgHeader& h = m.current.header;
  uint16_t mainNet = run.texts.ownAddress.net;
  if (c.multiNet && h.origNet != mainNet && h.destNet != mainNet) {
    int count = c.akaCount;
    for (int i = 0; i < count; ++i) {
      const AkaEntry& aka = c.akas[i];
      if (aka.net != h.destNet && aka.pointNet != h.destNet && aka.net != h.origNet)
        continue;
      own = akaIdentity(aka);
      if (run.state.Debug)
        run.os.console.writeLine("swapping to " + own.addressText.str());
    }
  }
  writeTextLine(run, viaLineText(run, own, ""));
}

// PID and TZ of local mail. A message returned or warned about earlier in this run,
// or written with a TZ line of its own, keeps the one it has.
void writeLocalKludges(Run& run) {
  writePidLine(run);
  if (kludgeValue(run, kKeyTz).empty()) writeTzLine(run);
}

}  // namespace

std::string StripImmFlag(std::string_view value) {
  std::string v(value);
  if (v.find("IMM ") != std::string::npos) v.erase(v.find("IMM"), 4);
  size_t at = v.find("IMM");
  if (at != std::string::npos) v.erase(at, 3);
  return v;
}

void TrackingStep(Run& run) {
  MessageInWork& m = run.msg;
  const SystemConfig& c = run.config;
  if (run.state.Debug) run.os.console.writeLine("Tracking");
  setTrackFlag(m.current.header, Track::Handled);
  if (!loadMessage(run)) {
    writeHeaderRecord(run);  // a message that can't be loaded is marked all the same
    return;
  }
  const bool local = hasAttr(m.current.header, Attr::Local);
  // Handed back to the tosser in the same rewrite, so tracked mail never stays behind.
  const bool forThisSystem =
      (isOwnNode(run) && run.pipe.destPoint == c.ownPoint) || isOwnPointNet(run);
  handBackToTosser(run.state.TosserMode, forThisSystem, m.current.header);
  // The mark reaches the file with the Via line, in the one rename of the rewrite: a
  // message marked before its rewrite failed would never get its Via line.
  clearTransitBit(run);
  beginRewrite(run);
  writeHeaderBytes(run);
  if ((run.state.FrontDoorMode || run.state.DBridgeMode) && !local && c.stripImm)
    writeStrippedFlags(run);
  if (local) writeLocalKludges(run);
  writeMessageText(run);
  if (!local && !c.noVia) writeViaLine(run);
  finishMessage(run);
  const MessageRoute& p = run.pipe;
  logLine(run.log, '+',
          p.fromText.str() + " " + p.origAddrText.str() + " to " + p.toText.str() + " " +
              p.destAddrText.str());
  restoreFileTime(run);
}
