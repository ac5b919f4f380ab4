// Address texts.
#include <string>

#include "msgstore/message.h"

namespace {
std::string part(uint16_t v) { return v == 0xFFFF ? "all" : std::to_string(v); }
}  // namespace

// A net, node or point of 0xFFFF reads "all", as in 2:2448/all.0; the zone is always a number.
std::string addressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  return std::to_string(zone) + ":" + part(net) + "/" + part(node) + "." + part(point);
}
