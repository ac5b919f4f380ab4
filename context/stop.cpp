// Stops.
#include "context/stop.h"

#include "context/run.h"

void StopWithExternalError(Run& run, uint8_t code, std::string_view reason) {
  run.state.ErrorCode = code;
  run.state.ErrorReason = reason;
  throw RunStop{code};
}
