// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive index check (the word CHKIDX): the sysop types addresses and sees
// whether the loaded index lists them.
#pragma once

struct Run;

// Reads addresses from the console until "0:" (a zone 0) or the end of input, shows
// for each whether it is listed, then returns to the start directory and ends the
// run with exit code 0 (throws RunStop).
[[noreturn]] void CheckIndexInteractive(Run& run);
