// SPDX-License-Identifier: GPL-2.0-or-later
// The step channel of a followed run.
#include "platform/step_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "platform/environment.h"

StepChannel StepChannel::fromEnvironment() {
  const std::string text = envValue("VELMOR_STEP_FD");
  int fd = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  struct stat st;
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || fd < 0 ||
      fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
    return StepChannel();
  return StepChannel(fd);
}

void StepChannel::step(std::string_view step) {
  if (fd_ < 0) return;
  std::string line(step);
  line += '\n';
  for (size_t sent = 0; sent < line.size();) {
    ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fd_ = -1;
      return;
    }
    sent += size_t(n);
  }
  char answer;
  ssize_t n;
  while ((n = recv(fd_, &answer, 1, 0)) < 0 && errno == EINTR) {
  }
  if (n != 1) fd_ = -1;
}
