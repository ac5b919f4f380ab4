// SPDX-License-Identifier: GPL-2.0-or-later
// The coupling to the front-end mailer: the mailer flags from the environment, the
// rescan semaphore that tells FrontDoor or D'Bridge the netmail folder changed, and
// the test for a running FrontDoor session.
#pragma once

struct Run;

// DBridgeMode, GoldEdMode and FrontDoorMode from VLMROPT, DBRIDGE and FD.
void ReadMailerFlags(Run& run);

// Creates FD\FDRESCAN.NOW when FD is set, else DBRIDGE\DBRIDGE.RSN when DBRIDGE is set
// (emptied when it exists); with neither set it does nothing. The variables are read
// afresh on every call. Throws IoFault when the file can't be created.
void SignalMailerRescan();

// True when a file FDINSESS.* exists in the directory named by FD (the root directory
// when FD is empty). A directory that can't be read counts as no session.
bool MailSessionActive();

// The renumbering at the end of a run when RENUM was given: refused with a warning
// while a FrontDoor mail session runs; the mailer is told to rescan when a message
// moved.
void RenumberAtEnd(Run& run);
