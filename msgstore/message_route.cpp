// SPDX-License-Identifier: GPL-2.0-or-later
// The route of a message, from its header and its kludges.
#include "msgstore/message_route.h"

#include <string>
#include <string_view>

#include "context/address.h"
#include "context/run_texts.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_work.h"
#include "textutil/text.h"

namespace {

uint16_t kludgeNumber(const MessageWork& work, std::string_view key) {
  uint16_t n = 0;
  return readNumber(kludgeValue(work, key), &n) ? n : 0;
}

// "(zone:net/node.point)", as the log and the returned messages show an address.
std::string pointText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  std::string s = "(";
  s += fullAddressText({zone, net, node, point});
  s += ')';
  return s;
}

}  // namespace

void PrepareMessage(MessageWork& work) {
  MessageRoute& p = work.route;
  const MsgHeader& h = work.msg.current.header;
  uint16_t ownZone = work.texts.ownAddress.zone;
  p.destZone = p.origZone = ownZone;
  p.intlText = kludgeValue(work, kKeyIntl);
  if (!p.intlText.empty()) {
    std::string_view intl = p.intlText.view();
    size_t blank = intl.find(' ');
    p.intlDestText = intl.substr(0, blank);
    p.intlOrigText = blank == std::string_view::npos ? "" : intl.substr(blank + 1);
    MsgAddress dest = parseAddress(work.texts.ownAddress, p.intlDestText.view());
    MsgAddress orig = parseAddress(work.texts.ownAddress, p.intlOrigText.view());
    p.destZone = dest.zone ? dest.zone : ownZone;
    p.origZone = orig.zone ? orig.zone : ownZone;
    p.intlDestNet = dest.net;
    p.intlDestNode = dest.node;
    p.intlOrigNet = orig.net;
    p.intlOrigNode = orig.node;
    p.hasIntl = true;
  }
  p.destPoint = kludgeNumber(work, kKeyTopt);
  p.origPoint = kludgeNumber(work, kKeyFmpt);
  p.fromText = fieldText(h.fromUserName, kNameSize);
  p.toText = fieldText(h.toUserName, kNameSize);
  p.subjectText = fieldText(h.subject, kSubjectTextSize);
  if (p.intlOrigText.empty())
    p.intlOrigText = zoneNetNodeText(p.origZone, h.origNet, h.origNode);
  p.origAddrText = pointText(p.origZone, h.origNet, h.origNode, p.origPoint);
  p.destAddrText = pointText(p.destZone, h.destNet, h.destNode, p.destPoint);
  p.routeText = p.origAddrText.str() + " to " + p.destAddrText.str();
}
