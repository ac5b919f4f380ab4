// SPDX-License-Identifier: GPL-2.0-or-later
// The scan loop over the new messages of the netmail area.
#include "run/scan_loop.h"

#include <string>

#include "context/stop.h"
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

// The commits staged before a stop of the loop are published before the stop goes on,
// as if each message had been written at once. A second fault meanwhile is reported;
// the first is the run's.
void publishAfterStop(Run& run, CommitBatch& batch) noexcept {
  try {
    MessageWork work = run.work();
    batch.publish(work);
  } catch (const IoFault& fault) {
    ReportProblem(run.os.console, run.log,
                  std::string("the messages worked on before the stop: ") + fault.what());
  } catch (...) {
  }
}

void scanMessages(Run& run, CommitBatch& batch) {
  Console& con = run.os.console;
  MessageInWork& m = run.msg;
  const NetmailArea& area = run.area;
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
    // The sysop who steps through the messages, or the program that follows them one
    // by one (velmorcfg try), sees each one done.
    if (run.state.Debug || steps.isOpen() || batch.due()) {
      MessageWork work = run.work();
      batch.publish(work);
    }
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
  MessageWork work = run.work();
  batch.publish(work);
  steps.step("end");
}

}  // namespace

void RunScanLoop(Run& run) {
  Console& con = run.os.console;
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
  // The commits of the messages are staged and published in groups: everything the
  // loop changed is published and on disk when it returns, before VELMOR.TIM is
  // renewed and RENUM reads the area.
  CommitBatch batch(run.commitBatchFiles);
  run.commits = &batch;
  try {
    scanMessages(run, batch);
  } catch (...) {
    publishAfterStop(run, batch);
    run.commits = nullptr;
    throw;
  }
  run.commits = nullptr;
}
