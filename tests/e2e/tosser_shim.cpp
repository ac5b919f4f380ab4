// SPDX-License-Identifier: GPL-2.0-or-later
// A library the live-area tests preload into velmor: it plays the tosser at one
// chosen point of a run, so that what a tosser does beside a run happens in a known
// order against velmor's own file calls, never by a race. At the first call of the
// function VELMOR_TOSSER_CALL (close, fsync, syncfs, pwrite or futimens) on a file whose
// path contains VELMOR_TOSSER_PATH, it runs the shell command VELMOR_TOSSER_RUN as a
// process of its own (without the preloaded libraries), waits for it to end, and only
// then makes the call. Only the program velmor counts: the shell started is not it.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

bool gDone = false;

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The path of the open file `fd`, as the kernel names it.
bool pathOf(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n < 0) return false;
  out[n] = '\0';
  return true;
}

void runTosser() {
  const char* command = getenv("VELMOR_TOSSER_RUN");
  if (!command) return;
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("LD_PRELOAD");
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Plays the tosser when `call` on `fd` is the one chosen, once in a run.
void maybeToss(const char* call, int fd) {
  if (gDone || strcmp(program_invocation_short_name, "velmor") != 0) return;
  const char* wanted = getenv("VELMOR_TOSSER_CALL");
  const char* part = getenv("VELMOR_TOSSER_PATH");
  if (!wanted || !part || strcmp(wanted, call) != 0) return;
  char path[4096];
  if (!pathOf(fd, path, sizeof path) || !strstr(path, part)) return;
  gDone = true;
  int saved = errno;
  runTosser();
  errno = saved;
}

}  // namespace

extern "C" int close(int fd) {
  maybeToss("close", fd);
  static auto fn = real<int (*)(int)>("close");
  return fn(fd);
}

extern "C" int fsync(int fd) {
  maybeToss("fsync", fd);
  static auto fn = real<int (*)(int)>("fsync");
  return fn(fd);
}

extern "C" int syncfs(int fd) {
  maybeToss("syncfs", fd);
  static auto fn = real<int (*)(int)>("syncfs");
  return fn(fd);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  maybeToss("pwrite", fd);
  static auto fn = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return fn(fd, bytes, n, at);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t n, off_t at) {
  maybeToss("pwrite", fd);
  static auto fn = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return fn(fd, bytes, n, at);
}

extern "C" int futimens(int fd, const struct timespec* times) {
  maybeToss("futimens", fd);
  static auto fn = real<int (*)(int, const struct timespec*)>("futimens");
  return fn(fd, times);
}
