// SPDX-License-Identifier: GPL-2.0-or-later
// The debug view that the steps of a message share.
#include "msgstore/message_work.h"

#include "context/run_state.h"
#include "platform/console.h"

void debugLine(MessageWork& work, std::string_view text) {
  if (work.state.Debug) work.console.writeLine(text);
}

void debugWrite(MessageWork& work, std::string_view text) {
  if (work.state.Debug) work.console.write(text);
}
