// SPDX-License-Identifier: GPL-2.0-or-later
// The highwater mark of *.MSG tossers: message 1 of a netmail area, which a tosser
// keeps as its own record (the highest message it has exported, in the reply word)
// rather than as mail. velmor never processes, moves, deletes or renumbers it.
#pragma once

#include <string>

#include "context/msg_header.h"

// True when the header reads as a tosser's highwater mark: its subject is "high
// water mark" in any case, with or without the blank or a hyphen ("HighWater mark",
// "High Water Mark", "HIGHWATERMARK", "High-water mark"), and it names no node at
// either end (0/0 to 0/0) or is addressed to "All".
bool isHighwaterMark(const MsgHeader& header);

// True when the file at host path `path` holds a whole header that isHighwaterMark
// accepts. A file that can't be read, or is shorter than a header, is not one.
bool fileIsHighwaterMark(const std::string& path);
