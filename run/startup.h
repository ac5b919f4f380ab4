// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and the run sequence of velmor: module initialisation, the main sequence
// and the end of a run.
#pragma once

#include <string>
#include <string_view>

#include "context/config.h"

struct Run;

// Module initialisation: configuration path, cleared run state, labels, today and the
// MSGID counter.
void InitialiseRun(Run& run);

// The main sequence, from the title lines to the end of FinishRun. Returns the run's
// exit code (0); stops throw RunStop.
int RunVelmor(Run& run);

// A configured path with the server prefix put in for a leading "\\" path and the
// first %NAME% reference replaced by that variable; cut to 40 characters. A single
// "%" with no closing one leaves the path as it is.
std::string ExpandConfigPath(std::string_view path, std::string_view serverPrefix);

// Start-up's own preparation of the configuration as read: every configured path
// expanded (ExpandConfigPath), the colours that are 0 given their defaults, the AKA
// domains prefixed with "@", the robot's other name "Quillfeder" when none is
// configured, and the main pointnet from the environment variable POINTNET when the
// record gives none. Only the command line's switches change it after this.
void PrepareConfig(SystemConfig& config, std::string_view serverPrefix);

// logDateText and ftsDateText from the clock.
void PrepareRunDates(Run& run);
void ShowOwnAddress(Run& run);
void ShowOptionFlags(Run& run);
// Header labels of returned messages from VELMOR.LNG in the system directory, when
// that file exists.
void LoadLanguageFile(Run& run);
// Removes the temporary files that an interrupted run or tool left in the directories
// a run writes (netmail, nodelist, BadMail, RecMail, system), with a "!" log line for
// each; the run lock must be held. Its reading of the netmail directory is kept in
// NetmailArea::netmailListing for the next free number and the scan.
void CleanWorkDirectories(Run& run);
// Renews VELMOR.TIM, renumbers the area when RENUM was given (in an UNPROT run too,
// which renews no VELMOR.TIM), releases the index and writes the timing line; returns 0.
int FinishRun(Run& run);
