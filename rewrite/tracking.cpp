// SPDX-License-Identifier: GPL-2.0-or-later
// The tracking step.
#include "rewrite/tracking.h"

#include <algorithm>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "msgstore/header.h"
#include "msgstore/highwater.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

// The FLAGS line comes back first after the header, without IMM, for the mailers that
// would otherwise send the message at once instead of routing it.
void writeStrippedFlags(MessageWork& work) {
  std::string value = kludgeValue(work, kKeyFlags);
  // A line without a blank has no value: kludgeValue gives the line itself.
  if (value.empty() || value[0] == '\x01') return;
  deleteKludge(work, kKeyFlags);
  value = StripImmFlag(value);
  if (value.size() < 2) return;
  writeTextLine(work,
                "\x01"
                "FLAGS " +
                    value);
}

// The Via line, from the AKA that serves the message's nets when the system serves
// several networks and the message runs through none of the main net.
void writeViaLine(MessageWork& work) {
  MessageInWork& m = work.msg;
  const SystemConfig& c = work.config;
  OwnIdentity own = work.texts.own;
  const MsgHeader& h = m.current.header;
  uint16_t mainNet = work.texts.ownAddress.net;
  if (c.multiNet && h.origNet != mainNet && h.destNet != mainNet) {
    int count = c.akaCount;
    for (int i = 0; i < count; ++i) {
      const AkaEntry& aka = c.akas[i];
      if (aka.net != h.destNet && aka.pointNet != h.destNet && aka.net != h.origNet)
        continue;
      own = akaIdentity(aka);
      if (work.state.Debug)
        work.console.writeLine("swapping to " + own.addressText.str());
    }
  }
  writeTextLine(work, viaLineText(work, own, ""));
}

// PID and TZ of local mail. A message returned or warned about earlier in this run,
// or written with a TZ line of its own, keeps the one it has.
void writeLocalKludges(MessageWork& work) {
  writePidLine(work);
  if (kludgeValue(work, kKeyTz).empty()) writeTzLine(work);
}

}  // namespace

std::string StripImmFlag(std::string_view value) {
  std::string v(value);
  if (v.find("IMM ") != std::string::npos) v.erase(v.find("IMM"), 4);
  size_t at = v.find("IMM");
  if (at != std::string::npos) v.erase(at, 3);
  return v;
}

void TrackingStep(MessageWork& work) {
  MessageInWork& m = work.msg;
  const SystemConfig& c = work.config;
  if (work.state.Debug) work.console.writeLine("Tracking");
  setTrackFlag(m.current.header, Track::Handled);
  if (!loadMessage(work)) {
    writeHeaderRecord(work);  // a message that can't be loaded is marked all the same
    return;
  }
  const bool local = hasAttr(m.current.header, Attr::Local);
  // Handed back to the tosser in the same rewrite, so tracked mail never stays behind.
  handBackToTosser(work.state.TosserMode, isForThisSystem(work), m.current.header);
  // The mark reaches the file with the Via line, in the one rename of the rewrite: a
  // message marked before its rewrite failed would never get its Via line.
  clearTransitBit(work);
  beginRewrite(work);
  writeHeaderBytes(work);
  if ((work.state.FrontDoorMode || work.state.DBridgeMode) && !local && c.stripImm)
    writeStrippedFlags(work);
  if (local) writeLocalKludges(work);
  writeMessageText(work);
  if (!local && !c.noVia) writeViaLine(work);
  finishMessage(work);
  const MessageRoute& p = work.route;
  logLine(work.log, '+',
          p.fromText.str() + " " + p.origAddrText.str() + " to " + p.toText.str() + " " +
              p.destAddrText.str());
  restoreFileTime(work);
}
