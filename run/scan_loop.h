// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop: every new message of the netmail area in number order.
#pragma once

struct Run;

// Visits the messages marked new from firstNew to lastNew, showing each number (and in
// DEBUG mode waiting for Enter); "Nothing to do !" when there is none. With a step
// channel (VELMOR_STEP_FD) it sends each message's number before working on it, and
// "end" after the last, waiting for the answer each time.
void RunScanLoop(Run& run);
