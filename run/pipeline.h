// SPDX-License-Identifier: GPL-2.0-or-later
// The per-message check pipeline: what happens to one new message of the netmail
// area, from disposing of the sysop's received and sent mail to the address checks,
// bounces and tracking.
#pragma once

#include <string_view>

struct MessageWork;
struct Run;

// Works through the current message (run.msg.currentMsgNo in the netmail directory):
// its steps change it as a value, and one commit leaves it, rewrites it, moves it or
// deletes it; the log says what was done. Robot mail sets AreaFixDetected or
// RaidDetected.
void ProcessMessage(Run& run);
