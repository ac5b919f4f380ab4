// SPDX-License-Identifier: GPL-2.0-or-later
// Stops and the report of their causes.
#include "context/stop.h"

#include <cstdio>
#include <string>

#include "context/run.h"

void ReportFatalCause(Run& run, std::string_view text) noexcept {
  ReportProblem(run, text);
}

void ReportProblem(Run& run, std::string_view text) noexcept {
  run.os.console.flush();  // the console lines before it stay before it on a terminal
  std::fprintf(stderr, "velmor: %.*s\n", int(text.size()), text.data());
  std::fflush(stderr);
  if (!run.log.file.isOpen()) return;
  try {
    if (!run.log.pending.empty()) logEndLine(run);  // an entry cut short by the stop
    logLine(run, '!', text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmor: the log could not take the cause: %s\n", e.what());
    std::fflush(stderr);
  }
}

void StopWithExternalError(Run& run, uint8_t code, std::string_view reason,
                           std::string_view cause) {
  run.state.ErrorCode = code;
  run.state.ErrorReason = reason;
  std::string text = "error " + std::to_string(code) + ": ";
  text += cause.empty() ? reason : cause;
  ReportFatalCause(run, text);
  throw RunStop{code};
}
