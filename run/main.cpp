// velmor: the netmail tracker, started after every mail session.
#include <new>

#include "context/run.h"
#include "platform/io_fault.h"
#include "platform/platform.h"
#include "run/exit_handler.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  Console console;
  Clock clock;
  Platform os{console, clock, std::vector<std::string>(argv + 1, argv + argc)};
  static Run run(os);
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
  console.flush();
  return code;
}
