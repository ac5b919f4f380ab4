// SPDX-License-Identifier: GPL-2.0-or-later
// Stops and the report of their causes.
#include "context/stop.h"

#include <cstdio>
#include <string>

#include "context/log.h"
#include "platform/console.h"

void ReportFatalCause(Console& console, Log& log, std::string_view text) noexcept {
  ReportProblem(console, log, text);
}

void ReportProblem(Console& console, Log& log, std::string_view text) noexcept {
  console.flush();  // the console lines before it stay before it on a terminal
  std::fprintf(stderr, "velmor: %.*s\n", int(text.size()), text.data());
  std::fflush(stderr);
  if (!log.file.isOpen()) return;
  try {
    if (!log.pending.empty()) logEndLine(log);  // an entry cut short by the stop
    logLineAtOnce(log, '!', text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmor: the log could not take the cause: %s\n", e.what());
    std::fflush(stderr);
  }
}

void StopWithExternalError(Console& console, Log& log, ExternalError& error, uint8_t code,
                           std::string_view reason, std::string_view cause) {
  error.code = code;
  error.reason = reason;
  std::string text = "error " + std::to_string(code) + ": ";
  text += cause.empty() ? reason : cause;
  ReportFatalCause(console, log, text);
  throw RunStop{code};
}
