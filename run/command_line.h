// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of velmor: the help screen, the maintenance commands that protect
// and unprotect messages of the netmail area, and the switches later steps read.
#pragma once

struct Run;

// The words every host program knows, looked at before anything else of a run: "--help"
// and "-h" write a usage line and the help screen, "--version" the line "velmor 4.24";
// any case, any position. True when one was there: the run then ends with 0 and does
// nothing else.
bool ShowHelpOrVersion(Run& run);

// Reads the words in run.os.args; a word it does not know is ignored with a warning on
// standard error. "?" as the first word, SET, UNSET and PROTECT do
// their work and end the run with RunStop{0}, as do their syntax errors and a missing
// message; SET, UNSET and PROTECT hold the run's locks meanwhile, the netmail
// directory's and the log's (held by a run: the log's stop with kExitLogUnusable,
// nothing changed). UNPROT and the switches return.
// A failure to read or write an opened file throws IoFault.
void ParseCommandLine(Run& run);

// Ends the run with the external error a directory switch left pending (its cut
// path names another directory); nothing when there is none.
void StopForPendingError(Run& run);

// UNPROT's own change, made once the run holds its log: VELMOR.TIM is deleted.
// Nothing without UNPROT.
void RemoveStampForUnprot(Run& run);
