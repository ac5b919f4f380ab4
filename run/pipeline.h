// SPDX-License-Identifier: GPL-2.0-or-later
// The per-message check pipeline: what happens to one new message of the netmail
// area, from disposing of the sysop's received and sent mail to the address checks,
// bounces and tracking.
#pragma once

#include <string_view>

struct Run;

// Works through the current message (run.msg.currentMsgNo in the netmail directory):
// leaves it, rewrites it, moves it or deletes it, and logs what it did. Robot mail
// sets AreaFixDetected or RaidDetected.
void ProcessMessage(Run& run);

// Fills run.pipe from the loaded message: INTL, TOPT and FMPT, the names, the subject
// and the address texts.
void PrepareMessage(Run& run);
