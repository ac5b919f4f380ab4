// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop over the new messages of the netmail area.
#include "run/scan_loop.h"

#include <string>

#include "msgstore/message_file.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/step_channel.h"
#include "run/pipeline.h"
#include "run/run.h"

namespace {

std::string rightAligned(int n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The steps of a message, and on a run-time I/O fault among them the message's own
// time back before the stop goes on: a step that had written to it left it with the
// time of this run, and the steps that keep the time never came. A message that
// another program changed meanwhile is left as it is now, for the next run.
void processKeepingTime(Run& run) {
  MessageWork work = run.work();
  const std::string name = netmailPath(run.area, currentMessageName(work));
  FileTime before;
  const bool known = tryGetFileTime(name, &before);
  try {
    ProcessMessage(run);
  } catch (const MessageChanged& changed) {
    reportMessageChanged(work, changed);
  } catch (const IoFault&) {
    FileTime now;
    if (known && tryGetFileTime(name, &now) && now != before)
      (void)trySetFileTime(name, before);  // the fault stays what the run reports
    throw;
  }
}

}  // namespace

void RunScanLoop(Run& run) {
  Console& con = run.os.console;
  MessageInWork& m = run.msg;
  const NetmailArea& area = run.area;
  if (area.lastNew < 1) {
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.writeLine("Nothing to do !");
    return;
  }
  if (run.state.Verbose) {
    selectColour(run.os.console, run.config, ColourRole::Normal);
    con.write("Scanning : ");
    selectColour(run.os.console, run.config, ColourRole::Highlight);
  }
  // A program that follows the run (velmorcfg try) learns where each message's work
  // begins, and where the last one's ends.
  StepChannel steps = StepChannel::fromEnvironment();
  m.currentMsgNo = area.firstNew;
  while (m.currentMsgNo <= area.lastNew) {
    steps.step(std::to_string(m.currentMsgNo));
    if (run.state.Debug) {
      selectColour(run.os.console, run.config, ColourRole::Normal);
      con.clearScreen();
      con.endLine();
      con.writeLine("Msg # " + rightAligned(m.currentMsgNo, 4));
    } else if (run.state.Verbose) {
      con.gotoColumn(12);
      con.write(rightAligned(m.currentMsgNo, 4) + " ");
      con.clearEol();
    }
    processKeepingTime(run);
    if (run.state.Debug) {
      con.gotoXY(1, 24);
      con.write("Press Enter..");
      std::string line;
      con.readLine(&line);  // end of input counts as Enter
    }
    if (m.currentMsgNo >= area.lastNew) break;
    do {
      ++m.currentMsgNo;
    } while (m.currentMsgNo < area.lastNew && !area.newFlags[m.currentMsgNo]);
  }
  steps.step("end");
}
