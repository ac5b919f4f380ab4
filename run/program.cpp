// SPDX-License-Identifier: GPL-2.0-or-later
// The whole of a velmor process.
#include "run/program.h"

#include <memory>
#include <new>

#include "platform/io_fault.h"
#include "platform/platform.h"
#include "run/exit_handler.h"
#include "run/run.h"
#include "run/startup.h"

int VelmorMain(Run& run) {
  int code = 0;
  try {
    InitialiseRun(run);
    code = RunVelmor(run);
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  } catch (const IoFault& fault) {
    code = ReportIoFault(run, fault);
  } catch (const std::bad_alloc&) {
    try {
      code = OutOfMemoryHandler(run);
    } catch (const IoFault& fault) {
      run.state.exitHandlerArmed = false;
      code = ReportIoFault(run, fault);
    }
  }
  if (run.state.exitHandlerArmed) {
    try {
      code = ExitHandler(run, code);
    } catch (const IoFault& fault) {
      code = ReportIoFault(run, fault);
    }
  }
  run.os.console.flush();
  return code;
}

int VelmorMain(Platform& os) {
  // The run context is large (the message buffer, the index): it lives on the heap.
  auto run = std::make_unique<Run>(os);
  return VelmorMain(*run);
}
