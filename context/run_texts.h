// SPDX-License-Identifier: GPL-2.0-or-later
// The run's own texts: the main address and the texts of the lines the run writes, set
// once at start-up, and the counter of the MSGID serials it hands out.
#pragma once

#include <cstdint>

#include "context/address.h"
#include "textutil/fixed_text.h"

struct RunTexts {
  MsgAddress ownAddress;      // the main address
  OwnIdentity own;            // the main address as the lines show it
  Text255 viaText;            // "Via Velmor" + version suffix + " "
  Text255 logDateText;        // "Sat 05 Jan 1991 13:38"
  FixedText<20> ftsDateText;  // "05 Jan 91  13:38:55" and a NUL
  uint32_t msgidCounter = 0;  // raised for every MSGID serial
};
