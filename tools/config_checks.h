// SPDX-License-Identifier: GPL-2.0-or-later
// Settings that the record alone shows to be mistakes: velmor would act on them in a
// way the sysop hardly means, and nothing at run time would say why.
#pragma once

#include <string>
#include <vector>

#include "context/config.h"

// One warning per Point entry whose net is neither the main point net (PointNet, or
// POINTNET from the environment when that is 0, as velmor takes it) nor the point net
// of an Aka: the index lists no such point, so mail to it in point-net form is
// returned as unlisted.
std::vector<std::string> pointsOutsidePointNets(const SystemConfig& config);

// One warning per applied Alias that matches far more than the name meant: one that
// occurs inside the sysop's own name (every message to the sysop is then readdressed
// to the sysop again, with a log line), or a common word or one of one or two letters
// (velmor takes an alias wherever it occurs inside the to-name).
std::vector<std::string> aliasesThatMatchTooMuch(const SystemConfig& config);
