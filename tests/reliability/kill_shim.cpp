// SPDX-License-Identifier: GPL-2.0-or-later
// A library the kill test preloads into the programs it runs: it counts the calls that
// open, write, sync, rename, link, remove or change a file, and kills the process
// (SIGKILL, before the call is made) at the call numbered VELMOR_KILL_AT, after
// writing "killed" into the file VELMOR_KILL_COUNT names. Without a kill, that file
// gets the number of calls when the process ends, so a test knows how many points a
// run has to be killed at. Either line goes on with the process id and its parent's,
// so the test can clear what the clock library leaves under their names. With
// VELMOR_KILL_PROGRAM set, only the program of that name counts: the clock wrapper that
// starts it runs with this library too. With VELMOR_KILL_TRACE set, a run that is not
// killed writes into the file it names the name of each call counted, one a line, so
// that a test can choose its points by what happens there (the flush, the renames).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned long gCalls = 0;
unsigned long gKillAt = 0;
const char* gCountFile = nullptr;
const char* gTraceFile = nullptr;
// The calls' names, one a line; a run never makes more calls than this holds.
char gTrace[1 << 20];
size_t gTraced = 0;
bool gStarted = false;
bool gActive = true;

// At the first call, not in a constructor: another preloaded library's constructor
// may make a call before this library's would have run.
void start() {
  gStarted = true;
  const char* program = getenv("VELMOR_KILL_PROGRAM");
  gActive = !program || strcmp(program, program_invocation_short_name) == 0;
  if (const char* at = getenv("VELMOR_KILL_AT")) gKillAt = strtoul(at, nullptr, 10);
  gCountFile = getenv("VELMOR_KILL_COUNT");
  gTraceFile = getenv("VELMOR_KILL_TRACE");
}

// Writes `text` into the file `file` with the calls of the next library, uncounted.
void writeOut(const char* file, const char* text, size_t size) {
  using OpenFn = int (*)(const char*, int, ...);
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  using CloseFn = int (*)(int);
  auto realOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
  auto realWrite = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  auto realClose = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
  int fd = realOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)realWrite(fd, text, size);
  realClose(fd);
}

void report(const char* text) { writeOut(gCountFile, text, strlen(text)); }

__attribute__((destructor)) void finish() {
  if (!gStarted) start();
  if (!gCountFile || !gActive) return;
  char buf[64];
  snprintf(buf, sizeof buf, "%lu %ld %ld\n", gCalls, long(getpid()), long(getppid()));
  report(buf);
  if (gTraceFile) writeOut(gTraceFile, gTrace, gTraced);
}

// One more call, `name`; the one numbered VELMOR_KILL_AT never happens.
void count(const char* name) {
  if (!gStarted) start();
  if (!gActive) return;
  const size_t length = strlen(name);
  if (gTraceFile && gTraced + length + 1 <= sizeof gTrace) {
    // The name with its NUL, which the newline then takes the place of.
    memcpy(gTrace + gTraced, name, length + 1);
    gTrace[gTraced + length] = '\n';
    gTraced += length + 1;
  }
  if (++gCalls != gKillAt) return;
  int saved = errno;
  if (gCountFile) {
    char buf[64];
    snprintf(buf, sizeof buf, "killed %ld %ld\n", long(getpid()), long(getppid()));
    report(buf);
  }
  errno = saved;
  kill(getpid(), SIGKILL);
}

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0;
}

}  // namespace

// The call `name`, counted, then made by the next library with `args`.
#define VELMOR_COUNTED(ret, name, params, args)    \
  extern "C" ret name params {                     \
    count(#name);                                  \
    static auto fn = real<decltype(name)*>(#name); \
    return fn args;                                \
  }

extern "C" int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modeOf(flags, ap);
  va_end(ap);
  count("open");
  static auto fn = real<int (*)(const char*, int, ...)>("open");
  return fn(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modeOf(flags, ap);
  va_end(ap);
  count("open64");
  static auto fn = real<int (*)(const char*, int, ...)>("open64");
  return fn(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modeOf(flags, ap);
  va_end(ap);
  count("openat");
  static auto fn = real<int (*)(int, const char*, int, ...)>("openat");
  return fn(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modeOf(flags, ap);
  va_end(ap);
  count("openat64");
  static auto fn = real<int (*)(int, const char*, int, ...)>("openat64");
  return fn(dir, path, flags, mode);
}

VELMOR_COUNTED(int, __open_2, (const char* path, int flags), (path, flags))
VELMOR_COUNTED(int, __open64_2, (const char* path, int flags), (path, flags))
VELMOR_COUNTED(int, creat, (const char* path, mode_t mode), (path, mode))
VELMOR_COUNTED(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
VELMOR_COUNTED(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t at),
               (fd, b, n, at))
VELMOR_COUNTED(ssize_t, pwrite64, (int fd, const void* b, size_t n, off_t at),
               (fd, b, n, at))
VELMOR_COUNTED(int, ftruncate, (int fd, off_t size), (fd, size))
VELMOR_COUNTED(int, fsync, (int fd), (fd))
VELMOR_COUNTED(int, fdatasync, (int fd), (fd))
VELMOR_COUNTED(int, syncfs, (int fd), (fd))
VELMOR_COUNTED(int, close, (int fd), (fd))
VELMOR_COUNTED(int, rename, (const char* from, const char* to), (from, to))
VELMOR_COUNTED(int, renameat, (int fd, const char* from, int tofd, const char* to),
               (fd, from, tofd, to))
VELMOR_COUNTED(int, renameat2,
               (int fd, const char* from, int tofd, const char* to, unsigned flags),
               (fd, from, tofd, to, flags))
VELMOR_COUNTED(int, link, (const char* from, const char* to), (from, to))
VELMOR_COUNTED(int, linkat,
               (int fd, const char* from, int tofd, const char* to, int flags),
               (fd, from, tofd, to, flags))
VELMOR_COUNTED(int, unlink, (const char* path), (path))
VELMOR_COUNTED(int, unlinkat, (int fd, const char* path, int flags), (fd, path, flags))
VELMOR_COUNTED(int, mkstemp, (char* tmpl), (tmpl))
VELMOR_COUNTED(int, mkstemp64, (char* tmpl), (tmpl))
VELMOR_COUNTED(int, mkostemp, (char* tmpl, int flags), (tmpl, flags))
VELMOR_COUNTED(int, futimens, (int fd, const struct timespec* t), (fd, t))
VELMOR_COUNTED(int, utimensat,
               (int fd, const char* path, const struct timespec* t, int flags),
               (fd, path, t, flags))
VELMOR_COUNTED(int, fchmod, (int fd, mode_t mode), (fd, mode))
VELMOR_COUNTED(int, fchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid))
VELMOR_COUNTED(int, chmod, (const char* path, mode_t mode), (path, mode))
