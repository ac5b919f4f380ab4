// SPDX-License-Identifier: GPL-2.0-or-later
// Renumbering the netmail area: messages above a hole are renamed down so that the
// area runs 1, 2, 3 ... in its old order, and the reader's LASTREAD pointer is lowered
// by the number of holes.
#pragma once

#include <cstdint>

class Console;
struct Log;
struct NetmailArea;
struct SystemConfig;

// How many numbers from 1 (from 2 when message 1 is a tosser's highwater mark) to
// highestPresent have a clear presentFlags entry.
int32_t gapCount(const NetmailArea& area);

// Closes the holes by renaming in the netmail directory (netmailHostDir), from
// number 2 upward when message 1 is a tosser's highwater mark,
// reporting each move on one console line. The first four bytes of LASTREAD (signed,
// little-endian), the reader's pointer, are lowered with the moves, each time before
// the rename, by the holes at or below the pointer (counted up to highestPresent): a
// pointer below every hole stays, one above them all drops by gapCount. A missing or
// short LASTREAD is left alone. True when a message moved: the caller then tells the
// mailer. A rename that fails, or whose target name is taken, throws IoFault: renames
// already done stay done and LASTREAD is right for them. presentFlags are used up by
// the renumbering. A highwater mark lowered on the way is said in `log`; the colours
// of the report come from `config`.
bool renumberArea(NetmailArea& area, const SystemConfig& config, Console& console,
                  Log& log);
