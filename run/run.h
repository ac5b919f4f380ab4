// The run context: one instance of every process-wide record, created by main (or by
// a test) and passed by reference to the procedures that need it.
#pragma once

#include "msgstore/log.h"
#include "msgstore/message.h"
#include "nodelist/nodelist_index.h"
#include "platform/platform.h"
#include "run/config.h"
#include "run/pipeline_state.h"
#include "run/run_state.h"

// A stop: thrown by the step that ends the run, caught only by main.
struct RunStop {
  int exitCode;
};

struct Run {
  Platform& os;
  SystemConfig config;
  RunState state;
  MessageStore msg;
  LogState log;
  NodelistIndex index;
  PipelineState pipe;  // rebuilt for every message

  explicit Run(Platform& platform) : os(platform) {}
};

enum class ColourRole { Normal, Highlight, Third, Warning };

// Selects one of the four configured console colours.
void selectColour(Run& run, ColourRole role);
