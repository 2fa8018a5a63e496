// A library for LD_PRELOAD that makes open, read and write on one chosen
// path fail, or come up short, at chosen calls, so that tests can see what
// the shipped binary does with faults at the system-call boundary.
//
// Set by the test in the environment of the program it runs:
//   FAULTS_PATH   the path, exactly as the program passes it to open
//   FAULTS_OPEN   what the opens of that path do, by call number
//   FAULTS_READ   what the reads of a descriptor opened on it do
//   FAULTS_WRITE  what the writes to such a descriptor do
//   FAULTS_LOG    a file to which each fault made is appended as a line
//                 "OP CALL FAULT", for example "write 3 short 5"
// A plan is a list of CALL:FAULT separated by commas, calls counted from 1
// for each operation; "N+" stands for every call from N on. A fault is one
// of EINTR, EIO, EAGAIN, ENOSPC, EFBIG (the call fails with that error and
// does nothing), short=K (the call passes on at most K bytes), or zero (the
// call does nothing and returns 0, as a write to a full device may). Calls
// on other paths and descriptors go through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Op { Open, Read, Write };

struct Step {
  long call = 0;
  bool onward = false;  // every call from `call` on
  int error = 0;        // 0: a short count
  long limit = 0;       // 0 with no error: the call returns 0
};

struct Plan {
  Step steps[32];
  int count = 0;
  long calls = 0;
};

Plan plans[3];
const char* watchedPath = nullptr;
const char* logPath = nullptr;
bool watched[4096];
bool ready = false;

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

int errorNamed(const char* text, size_t length) {
  struct Named {
    const char* name;
    int error;
  };
  static const Named known[] = {
      {"EINTR", EINTR}, {"EIO", EIO}, {"EAGAIN", EAGAIN}, {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG}};
  for (const Named& k : known) {
    if (std::strlen(k.name) == length && std::strncmp(k.name, text, length) == 0) return k.error;
  }
  return -1;
}

const char* nameOf(int error) {
  switch (error) {
    case EINTR:
      return "EINTR";
    case EIO:
      return "EIO";
    case EAGAIN:
      return "EAGAIN";
    case ENOSPC:
      return "ENOSPC";
    case EFBIG:
      return "EFBIG";
    default:
      return "?";
  }
}

// "2:short=3,4:ENOSPC,7+:EINTR". A malformed plan ends the program, so a
// typing error in a test cannot pass for a fault that did not happen.
void parsePlan(const char* text, Plan& plan) {
  if (text == nullptr) return;
  const char* p = text;
  while (*p != '\0') {
    Step step;
    char* end;
    step.call = std::strtol(p, &end, 10);
    if (end == p || step.call < 1) std::abort();
    p = end;
    if (*p == '+') {
      step.onward = true;
      ++p;
    }
    if (*p++ != ':') std::abort();
    const char* fault = p;
    while (*p != '\0' && *p != ',') ++p;
    if (p - fault == 4 && std::strncmp(fault, "zero", 4) == 0) {
      step.limit = 0;
    } else if (std::strncmp(fault, "short=", 6) == 0) {
      step.limit = std::strtol(fault + 6, &end, 10);
      if (end != p || step.limit < 1) std::abort();
    } else {
      step.error = errorNamed(fault, static_cast<size_t>(p - fault));
      if (step.error < 0) std::abort();
    }
    if (plan.count == 32) std::abort();
    plan.steps[plan.count++] = step;
    if (*p == ',') ++p;
  }
}

void setUp() {
  if (ready) return;
  ready = true;
  watchedPath = std::getenv("FAULTS_PATH");
  logPath = std::getenv("FAULTS_LOG");
  parsePlan(std::getenv("FAULTS_OPEN"), plans[static_cast<int>(Op::Open)]);
  parsePlan(std::getenv("FAULTS_READ"), plans[static_cast<int>(Op::Read)]);
  parsePlan(std::getenv("FAULTS_WRITE"), plans[static_cast<int>(Op::Write)]);
}

void logFault(Op op, long call, const Step& step) {
  if (logPath == nullptr) return;
  static const char* const names[] = {"open", "read", "write"};
  char line[64];
  const char* name = names[static_cast<int>(op)];
  int n = step.error != 0   ? std::snprintf(line, sizeof line, "%s %ld %s\n", name, call,
                                            nameOf(step.error))
          : step.limit == 0 ? std::snprintf(line, sizeof line, "%s %ld zero\n", name, call)
                            : std::snprintf(line, sizeof line, "%s %ld short %ld\n", name, call,
                                            step.limit);
  static OpenFn realOpen = next<OpenFn>("open");
  static WriteFn realWrite = next<WriteFn>("write");
  static CloseFn realClose = next<CloseFn>("close");
  const int fd = realOpen(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (realWrite(fd, line, static_cast<size_t>(n)) != n) std::abort();
  realClose(fd);
}

// The step for the next call of `op`, or nullptr when it goes through.
const Step* nextStep(Op op) {
  Plan& plan = plans[static_cast<int>(op)];
  const long call = ++plan.calls;
  for (int i = 0; i < plan.count; ++i) {
    const Step& s = plan.steps[i];
    if (s.call == call || (s.onward && call > s.call)) {
      logFault(op, call, s);
      return &s;
    }
  }
  return nullptr;
}

bool isWatched(int fd) {
  setUp();
  return fd >= 0 && fd < 4096 && watched[fd];
}

bool needsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Every form of open on the chosen path comes here.
template <typename Real>
int openWatched(const char* path, Real real) {
  setUp();
  const bool chosen =
      watchedPath != nullptr && path != nullptr && std::strcmp(path, watchedPath) == 0;
  if (chosen) {
    if (const Step* step = nextStep(Op::Open)) {
      errno = step->error != 0 ? step->error : EINVAL;
      return -1;
    }
  }
  const int fd = real();
  if (chosen && fd >= 0 && fd < 4096) watched[fd] = true;
  return fd;
}

ssize_t readWatched(int fd, void* buffer, size_t size, ReadFn real) {
  if (!isWatched(fd)) return real(fd, buffer, size);
  if (const Step* step = nextStep(Op::Read)) {
    if (step->error != 0) {
      errno = step->error;
      return -1;
    }
    if (step->limit == 0) return 0;
    if (size > static_cast<size_t>(step->limit)) size = static_cast<size_t>(step->limit);
  }
  return real(fd, buffer, size);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static OpenFn real = next<OpenFn>("open");
  return openWatched(path, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static OpenFn real = next<OpenFn>("open64");
  return openWatched(path, [&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static OpenatFn real = next<OpenatFn>("openat");
  return openWatched(path, [&] { return real(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static OpenatFn real = next<OpenatFn>("openat64");
  return openWatched(path, [&] { return real(dir, path, flags, mode); });
}

// The forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

int close(int fd) {
  static CloseFn real = next<CloseFn>("close");
  if (fd >= 0 && fd < 4096) watched[fd] = false;
  return real(fd);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadFn real = next<ReadFn>("read");
  return readWatched(fd, buffer, size, real);
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }

ssize_t write(int fd, const void* data, size_t size) {
  static WriteFn real = next<WriteFn>("write");
  if (!isWatched(fd)) return real(fd, data, size);
  if (const Step* step = nextStep(Op::Write)) {
    if (step->error != 0) {
      errno = step->error;
      return -1;
    }
    if (step->limit == 0) return 0;
    if (size > static_cast<size_t>(step->limit)) size = static_cast<size_t>(step->limit);
  }
  return real(fd, data, size);
}

}  // extern "C"
