// SPDX-License-Identifier: GPL-2.0-or-later
// The working values of the message being checked: its INTL, TOPT and FMPT kludges,
// its names and subject as texts, and its addresses as the log and the returned
// messages show them. Rebuilt for every message, so nothing of one message reaches
// the next.
#pragma once

#include <cstdint>

#include "textutil/fixed_text.h"

struct MessageRoute {
  bool hasIntl = false;
  FixedText<50> intlText;
  FixedText<25> intlDestText, intlOrigText;
  uint16_t destZone = 0, origZone = 0;  // the own zone without INTL or for zone 0
  uint16_t intlDestNet = 0, intlDestNode = 0, intlOrigNet = 0, intlOrigNode = 0;
  uint16_t destPoint = 0, origPoint = 0;  // TOPT and FMPT, 0 when absent
  FixedText<36> fromText, toText;
  FixedText<64> subjectText;
  FixedText<25> origAddrText, destAddrText;  // "(zone:net/node.point)"
  FixedText<50> routeText;                   // origAddrText " to " destAddrText
  bool origUnlisted = false, destUnlisted = false;
};

struct MessageWork;

// Fills the route of the message in work from its header and its loaded text: INTL,
// TOPT and FMPT, the names, the subject and the address texts.
void PrepareMessage(MessageWork& work);
