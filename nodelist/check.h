// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive index check (the word CHKIDX): the sysop types addresses and sees
// whether the loaded index lists them.
#pragma once

#include <string>

#include "context/address.h"
#include "nodelist/nodelist_index.h"
#include "platform/console.h"

// Reads addresses from the console until "0:" (a zone 0) or the end of input, each
// completed from `own`, and shows for each whether `index` lists it; then returns to
// the start directory `startDir` and ends the run with exit code 0 (throws RunStop).
[[noreturn]] void CheckIndexInteractive(Console& con, NodelistIndex& index,
                                        const LookupSettings& with, const MsgAddress& own,
                                        const std::string& startDir);
