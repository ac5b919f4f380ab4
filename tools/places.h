// SPDX-License-Identifier: GPL-2.0-or-later
// Where things are on this machine, as velmorcfg sees them: the velmor program, the
// directory in which velmor looks for VELMOR.SYS, and the configured places that do
// not exist here; and the settings that would surprise the script that runs velmor.
#pragma once

#include <string>
#include <vector>

#include "context/config.h"

// The velmor program: the file "velmor" beside velmorcfg's own executable, else the
// first executable "velmor" on PATH; empty when there is none.
std::string findVelmor();

// The host directory from which `velmor` reads VELMOR.SYS: the one named by VELMOR,
// else the build's default directory, else velmor's own (empty `velmor`: the program
// was not found). Empty when none of them is known.
std::string velmorRecordDir(const std::string& velmor);

// One line for the sysop on whether `velmor` finds the record just written to
// `written` (a host path), read from velmorRecordDir. Empty `velmor`: the program was
// not found. `*warn` is set when it will not find it.
std::string velmorFindsRecord(const std::string& written, const std::string& velmor,
                              bool* warn);

// One warning text per configured place that does not exist here: the netmail,
// nodelist, RecMail and BadMail directories and the nodelists, each with the host
// path it resolved to. Paths that velmor expands from the environment at start-up
// (%NAME%, or two backslashes for VLSERVER) are not checked.
std::vector<std::string> missingPlaces(const SystemConfig& config);

// One warning text per BadMail switch that is on without a BadMail directory: velmor
// then leaves the message in the netmail area.
std::vector<std::string> badMailSwitchesWithoutDir(const SystemConfig& config);

// One warning text per setting that works against the script or the tosser beside
// velmor: DeleteSentMail (a tosser sets Sent on all it tosses), and a robot exit
// code, or the sum of both that a run with both kinds of robot mail ends with, that
// is one of velmor's own exit codes (9, 12 to 20) or wraps round to 0.
std::vector<std::string> settingWarnings(const SystemConfig& config);
