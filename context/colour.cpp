// SPDX-License-Identifier: GPL-2.0-or-later
// Console colours by role.
#include "context/colour.h"

#include "context/config.h"
#include "platform/console.h"

// Maps a role to its configured attribute byte and sets that on the console; a role other than the
// first three falls through to the warning colour.
void selectColour(Console& console, const SystemConfig& c, ColourRole role) {
  uint8_t attr = role == ColourRole::Normal      ? c.normalColour
                 : role == ColourRole::Highlight ? c.highlightColour
                 : role == ColourRole::Third     ? c.thirdColour
                                                 : c.warningColour;
  console.setColour(attr);
}
