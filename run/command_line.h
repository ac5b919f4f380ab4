// The command line of velmor: the help screen, the maintenance commands that protect
// and unprotect messages of the netmail area, and the switches later steps read.
#pragma once

struct Run;

// Reads the words in run.os.args. "?" as the first word, SET, UNSET and PROTECT do
// their work and end the run with RunStop{0}, as do their syntax errors and a missing
// message; UNPROT (which deletes VELMOR.TIM) and the switches return. A failure to
// read or write an opened file throws IoFault.
void ParseCommandLine(Run& run);
