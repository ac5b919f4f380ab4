// SPDX-License-Identifier: GPL-2.0-or-later
// Robot mail: area-manager requests that a point of this system sent in 4D form (the
// boss as origin, the point in an FMPT line) are readdressed to come from the point's
// pointnet address, so the robot answers the point itself.
#pragma once

struct MessageWork;

// Rewrites the current message without its FMPT and MSGID lines and, when the FMPT
// value is a number p, with the origin mainPointNet/p. Without an FMPT line the
// message is rewritten unchanged. The file time is not restored, no mark is set.
void RemapToAreaFix(MessageWork& work);
