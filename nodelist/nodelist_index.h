// The compiled nodelist index held in memory for the lookups.
#pragma once

#include <cstdint>
#include <vector>

struct NodelistIndex {
  std::vector<uint8_t> buffer;  // VELMOR.IDX as read; empty when released
};
