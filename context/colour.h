// SPDX-License-Identifier: GPL-2.0-or-later
// The four configured console colours, chosen by their role.
#pragma once

struct Run;

enum class ColourRole { Normal, Highlight, Third, Warning };

// Selects one of the four configured console colours.
void selectColour(Run& run, ColourRole role);
