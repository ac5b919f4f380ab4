// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing FidoNet address texts.
#include "context/address.h"

#include "textutil/text.h"

namespace {

// The parts of an address text as the separators ":", "/" and "." cut it, in that
// order: each part runs up to the first of its separator in what is left, and a
// separator that does not follow leaves its part out. `rest` is what follows the last
// separator found.
struct AddressParts {
  std::string_view zone, net, node, rest;
  bool hasZone = false, hasNet = false, hasNode = false;
};

AddressParts splitAddress(std::string_view text) {
  AddressParts p;
  auto take = [&](char sep, std::string_view* part, bool* found) {
    size_t pos = text.find(sep);
    if (pos == std::string_view::npos) return;
    *part = text.substr(0, pos);
    *found = true;
    text.remove_prefix(pos + 1);
  };
  take(':', &p.zone, &p.hasZone);
  take('/', &p.net, &p.hasNet);
  take('.', &p.node, &p.hasNode);
  p.rest = text;
  return p;
}

// One to six decimal digits with a value up to 65535.
bool strictPart(std::string_view s, uint16_t* value) {
  if (s.empty() || s.size() > 6) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v > 65535) return false;
  *value = uint16_t(v);
  return true;
}

void completingPart(bool present, std::string_view s, uint16_t* value) {
  uint16_t v = 0;
  if (present && readNumber(s, &v)) *value = v;
}

std::string part(uint16_t v) { return v == 0xFFFF ? "all" : std::to_string(v); }

}  // namespace

bool parseAddressStrict(std::string_view text, MsgAddress* a) {
  AddressParts p = splitAddress(text);
  if (!p.hasZone || !p.hasNet) return false;
  if (!strictPart(p.zone, &a->zone) || !strictPart(p.net, &a->net)) return false;
  a->point = 0;
  if (!p.hasNode) return strictPart(p.rest, &a->node);
  return strictPart(p.node, &a->node) && strictPart(p.rest, &a->point);
}

MsgAddress parseAddress(const MsgAddress& own, std::string_view text) {
  MsgAddress a{own.zone, own.net, own.node, 0};
  // Without any "." the node runs to the end: the text reads as if ".0" followed.
  std::string whole(text);
  if (whole.find('.') == std::string::npos) whole += ".0";
  AddressParts p = splitAddress(whole);
  completingPart(p.hasZone, p.zone, &a.zone);
  completingPart(p.hasNet, p.net, &a.net);
  completingPart(p.hasNode, p.node, &a.node);
  completingPart(true, p.rest, &a.point);
  return a;
}

std::string addressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  return std::to_string(zone) + ":" + part(net) + "/" + part(node) + "." + part(point);
}

std::string zoneNetNodeText(uint16_t zone, uint16_t net, uint16_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

std::string fullAddressText(const MsgAddress& a) {
  return zoneNetNodeText(a.zone, a.net, a.node) + "." + std::to_string(a.point);
}
