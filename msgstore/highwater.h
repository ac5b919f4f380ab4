// SPDX-License-Identifier: GPL-2.0-or-later
// What velmor does for a *.MSG tosser that sends the area's mail on. Its highwater
// mark, message 1 of a netmail area, is the tosser's own record (the highest message
// it has exported, in the reply word) rather than mail: velmor never processes, moves,
// deletes or renumbers it, and keeps it below the mail it writes for the tosser to
// export, which a tosser that exports only the messages above its mark would
// otherwise never send. Transit mail that the tosser imported is handed back to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "context/msg_header.h"

struct Log;
struct NetmailArea;

// True when the header reads as a tosser's highwater mark: its subject is "high
// water mark" in any case, with or without the blank or a hyphen ("HighWater mark",
// "High Water Mark", "HIGHWATERMARK", "High-water mark"), and it names no node at
// either end (0/0 to 0/0) or is addressed to "All".
bool isHighwaterMark(const MsgHeader& header);

// True when the file at host path `path` holds a whole header that isHighwaterMark
// accepts. A file that can't be read, or is shorter than a header, is not one.
bool fileIsHighwaterMark(const std::string& path);

// True when a tosser exports the message: mail of this system (Local) not yet sent.
// A tosser marks what it imports, and what it has exported, as sent.
bool tosserExports(const MsgHeader& header);

// In the tosser environment (`tosserMode`, VLMROPT TOSSER), transit mail that the
// tosser imported (Sent set, Local clear) and that goes on to another system, not to
// this one or its point nets (`forThisSystem`), becomes mail for the tosser to export:
// Sent cleared, Local set in `header`. True when it changed. The tosser marks
// everything it imports as sent and exports only local mail, so without this the mail
// would stay here.
bool handBackToTosser(bool tosserMode, bool forThisSystem, MsgHeader& header);

// Called before message `number` of the netmail area is written as `header`: when the
// tosser exports it and message 1 is a highwater mark at or above `number`, the mark
// is lowered to number - 1 first, so that a stop between the two writes leaves at
// worst a mark lower than needed.
void keepBelowHighwaterMark(const NetmailArea& area, Log& log, uint16_t number,
                            const MsgHeader& header);

// The number that message 1 of the netmail area holds as a highwater mark; none when
// the scan found no mark or the file is no longer one.
std::optional<uint16_t> highwaterNumber(const NetmailArea& area);

// Lowers the highwater mark of the netmail area to `to` when it stands above it; never
// raises it. One in-place write of the mark's header, its time kept, and a "*" log
// line naming `what` it was lowered for. A mark that can't be opened for writing
// (read-only, another owner's, a symlink) is left as it is, with a "!" log line that
// names the numbers the tosser will pass over. Without a mark nothing is done.
void lowerHighwaterMark(const NetmailArea& area, Log& log, uint16_t to,
                        const std::string& what);
