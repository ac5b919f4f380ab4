// The message store's run-wide state: the own address in use, the date texts of the
// run, the current message number and the results of the netmail scan.
#pragma once

#include <bitset>
#include <cstdint>

#include "textutil/fixed_text.h"

constexpr int kMaxMsgNo = 2000;

// A FidoNet address; 16-bit parts.
struct MsgAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct MessageStore {
  MsgAddress ownAddress;
  FixedText<40> ownAddressText;
  Text255 domainText;  // "@" + domain, or empty
  Text255 viaText;     // "Via Velmor" + version suffix + " "
  uint32_t msgidCounter = 0;
  Text255 logDateText;        // "Sat 05 Jan 1991 13:38"
  FixedText<20> ftsDateText;  // "05 Jan 91  13:38:55" and a NUL

  uint16_t currentMsgNo = 0;
  uint16_t nextNetmailNo = 0, nextBadMailNo = 0, nextRecMailNo = 0;
  std::bitset<kMaxMsgNo + 1> presentFlags, newFlags;
  uint16_t firstNew = 0, lastNew = 0, highestPresent = 0;
};

// The address as text: zone:net/node.point, the point always present; 0xFFFF in net,
// node or point reads "all" (1:all/all.all), never in the zone.
std::string addressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);
