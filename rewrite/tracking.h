// SPDX-License-Identifier: GPL-2.0-or-later
// The tracking step: the last step for a message that passed every check. It marks the
// message as handled, strips the immediate-delivery flag for the mailer, adds the PID
// and TZ lines of local mail or the Via line of transit mail, and logs the message.
#pragma once

#include <string>
#include <string_view>

struct MessageWork;

// The FLAGS value with IMM taken out: "IMM" alone gives "", "DIR IMM" gives "DIR ",
// "IMM DIR" gives "DIR"; a value without IMM comes back unchanged.
std::string StripImmFlag(std::string_view value);

// Marks the current message Handled and rewrites it with its FLAGS, PID/TZ and Via
// lines; the file keeps its old modification time. The pipeline calls it for a
// checked message without Handled.
void TrackingStep(MessageWork& work);
