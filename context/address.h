// SPDX-License-Identifier: GPL-2.0-or-later
// FidoNet addresses: the record, the one parser behind both ways an address text is
// read, and the texts an address is written as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textutil/fixed_text.h"

// A FidoNet address; 16-bit parts.
struct MsgAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const MsgAddress&) const = default;
};

// The address a message is written from as its lines show it: the main address, or
// an AKA that answers one message. Borrowing an AKA is a value of its own, passed to
// the writers of the lines; the main one stays as it is.
struct OwnIdentity {
  FixedText<40> addressText;  // "2:2448/400.0"
  Text255 domainText;         // "@fidonet", or empty
};

// Strict, as a configuration text is read: "zone:net/node" or "zone:net/node.point",
// every part decimal digits from 0 to 65535, nothing before or after. False when the
// text is not such an address; `*address` then holds nothing to rely on.
bool parseAddressStrict(std::string_view text, MsgAddress* address);

// Completing, as a kludge or a typed address is read: the parts missing from the text
// come from `own`. "5" is the own zone and net, node 5; "2/7" the own zone, net 2, node
// 7; a part that is not a number keeps the own value; a missing or unreadable point is
// 0. Numbers are read as readNumber reads them (blanks, a sign, "$" hex).
MsgAddress parseAddress(const MsgAddress& own, std::string_view text);

// zone:net/node.point, the point always present; 0xFFFF in net, node or point reads
// "all" (1:all/all.all), never in the zone. The form of the log and the console.
std::string addressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);
// zone:net/node in plain numbers.
std::string zoneNetNodeText(uint16_t zone, uint16_t net, uint16_t node);
// zone:net/node.point in plain numbers: the form parseAddressStrict reads back.
std::string fullAddressText(const MsgAddress& address);
