// SPDX-License-Identifier: GPL-2.0-or-later
// Address lookups in the loaded nodelist index: is a zone:net/node listed? The
// extra listed nodes of the configuration count as listed first. Lookups only read
// the buffer: no allocation, no disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/nodelist_index.h"

struct Run;

// Offset just after the first zone marker for `zone`, or kIndexNotFound. On success
// zoneRangeEnd is the offset of the next zone marker (the end of the index when a
// damaged index has none).
size_t FindZone(NodelistIndex& index, uint16_t zone);

// Offset just after the first net marker for `net` at or after `start`, or
// kIndexNotFound. netRangeEnd becomes 0, and on success the offset of the next net
// marker, or the used length when none follows.
size_t FindNet(NodelistIndex& index, uint16_t net, size_t start);

// Listed when the address is an extra listed node, or the net lies in the first
// block of the zone and holds the node (node 0: the net exists). The node scan moves
// byte by byte, so two bytes straddling neighbouring entries match too. Sets
// FoundZone to `zone` when the net was found. DEBUG writes a trace line.
bool LookupZoneNetNode(Run& run, uint16_t zone, uint16_t net, uint16_t node);

// As LookupZoneNetNode for the first net of that number in any zone; FoundZone is
// the zone that net lies in (an extra listed node's own zone), and keeps its earlier
// value when the net is absent.
bool LookupNetNode(Run& run, uint16_t net, uint16_t node);
