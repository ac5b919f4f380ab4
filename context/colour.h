// SPDX-License-Identifier: GPL-2.0-or-later
// The four configured console colours, chosen by their role.
#pragma once

class Console;
struct SystemConfig;

enum class ColourRole { Normal, Highlight, Third, Warning };

// Selects one of the four configured console colours.
// Sets the console colour that the configuration gives the role.
void selectColour(Console& console, const SystemConfig& config, ColourRole role);
