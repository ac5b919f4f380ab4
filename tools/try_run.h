// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg try: a trial run of velmor on a copy of the netmail area (with RecMail,
// BadMail, the nodelists and the index), reported message by message, so a sysop
// sees what the next run will do before it works on live mail.
#pragma once

#include <string>

// Runs velmor (found beside velmorcfg, else on PATH) on a copy of `areaText` (the
// configured netmail directory when empty) with a copy of the VELMOR.SYS that velmor
// reads, its paths turned to the copy. Writes the report to `*out`. The real area,
// its VELMOR.TIM, the log and the index stay as they are. 0 when the trial ran
// (velmor's own exit code is in the report), 1 when it could not be set up.
int TryRun(const std::string& areaText, std::string* out, std::string* err);
