// SPDX-License-Identifier: GPL-2.0-or-later
// The one way out of a run: the exit code from robot flags, external errors and the
// run's own code; VELMOR.ERR after an external error; the out-of-memory stop and the
// report of a run-time I/O fault.
#pragma once

#include "context/stop.h"

struct Run;
struct IoFault;

// Restores the directories, closes the log, and gives the process's exit code: the
// robot codes first, then an external error (with VELMOR.ERR), else `code`. Throws
// IoFault when one of its own steps fails, except that with an external error
// recorded, directories that can't be entered and a VELMOR.ERR that can't be written
// are said on standard error and the external error's code stays.
int ExitHandler(Run& run, int code);

// The console line, the cause on standard error and in the log, the directories
// restored, the alarm; returns 17.
int OutOfMemoryHandler(Run& run);

// One line on standard error naming the operation, the file and the reason, and the
// same as a "!" line in the log while it is open; returns kExitIoFault.
int ReportIoFault(Run& run, const IoFault& fault);

// Returns to the saved drive directory (when there is one) and then to the start
// directory. Throws IoFault when either can't be entered.
void RestoreDirectories(Run& run);
