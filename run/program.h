// SPDX-License-Identifier: GPL-2.0-or-later
// The whole of a velmor process, callable in-process: start-up, the run, every stop
// and the exit handling, as main runs it.
#pragma once

struct Platform;
struct Run;

// Runs velmor on `run` (a fresh context) and returns the process's exit code. Every
// stop and run-time I/O fault ends here, through the exit handling once it is armed;
// the console is flushed at the end.
int VelmorMain(Run& run);
// The same on a run context of its own for `os`.
int VelmorMain(Platform& os);
