// SPDX-License-Identifier: GPL-2.0-or-later
// The channel through which a program that starts velmor follows its run message by
// message (velmorcfg try): a socket whose descriptor the variable VELMOR_STEP_FD
// names. The console stays as the sysop sees it; nothing here writes to it.
#pragma once

#include <string_view>

class StepChannel {
 public:
  // The socket that VELMOR_STEP_FD names; a closed channel when the variable is unset
  // or names no socket (so a stray number never writes into another file).
  static StepChannel fromEnvironment();
  StepChannel() = default;
  explicit StepChannel(int fd) : fd_(fd) {}

  bool isOpen() const { return fd_ >= 0; }
  // Sends `step` and a line end, then waits until the other end answers with one
  // byte. When the other end has gone, the channel closes and the run goes on
  // without it.
  void step(std::string_view step);

 private:
  int fd_ = -1;  // not owned: the process inherited it
};
