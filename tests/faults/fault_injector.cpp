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
//
// It also makes one allocation fail, to see what the binary does when
// memory runs out at any point:
//   FAULTS_ALLOC  N: the Nth allocation fails (0: none), counted from the
//                 library's start over malloc, calloc, realloc,
//                 posix_memalign, aligned_alloc, anonymous mmap and mremap
//                 (operator new, which calls malloc, included); the fault
//                 is logged as "alloc N FUNCTION", and at exit the count of
//                 allocations made as "allocations COUNT".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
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

// Allocations. The real functions are looked up once; what dlsym itself
// allocates meanwhile comes from a small static arena that free ignores.
using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using MemalignFn = int (*)(void**, size_t, size_t);
using AlignedAllocFn = void* (*)(size_t, size_t);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using MremapFn = void* (*)(void*, size_t, size_t, int, ...);

struct RealAllocators {
  MallocFn malloc = nullptr;
  CallocFn calloc = nullptr;
  ReallocFn realloc = nullptr;
  FreeFn free = nullptr;
  MemalignFn posixMemalign = nullptr;
  AlignedAllocFn alignedAlloc = nullptr;
  MmapFn mmap = nullptr;
  MremapFn mremap = nullptr;
};
RealAllocators realAlloc;
bool resolving = false;

alignas(64) char bootstrap[16384];
size_t bootstrapUsed = 0;

void* bootstrapAllocate(size_t size) {
  size = (size + 63) / 64 * 64;
  if (bootstrapUsed + size > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrapUsed;
  bootstrapUsed += size;
  return p;  // zeroed: static storage, never handed out twice
}

bool fromBootstrap(const void* p) {
  return p >= static_cast<const void*>(bootstrap) &&
         p < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

void resolveAllocators() {
  if (realAlloc.malloc != nullptr || resolving) return;
  resolving = true;
  RealAllocators found;
  found.malloc = next<MallocFn>("malloc");
  found.calloc = next<CallocFn>("calloc");
  found.realloc = next<ReallocFn>("realloc");
  found.free = next<FreeFn>("free");
  found.posixMemalign = next<MemalignFn>("posix_memalign");
  found.alignedAlloc = next<AlignedAllocFn>("aligned_alloc");
  found.mmap = next<MmapFn>("mmap");
  found.mremap = next<MremapFn>("mremap");
  realAlloc = found;
  resolving = false;
}

long failingAllocation = 0;  // 0: none
long allocations = 0;
bool counting = false;  // from the library's start on

// Whether this allocation, made by the function `kind`, is the one that
// fails.
bool allocationFails(const char* kind) {
  if (!counting) return false;
  if (++allocations != failingAllocation) return false;
  if (logPath != nullptr) {
    static OpenFn realOpen = next<OpenFn>("open");
    static WriteFn realWrite = next<WriteFn>("write");
    static CloseFn realClose = next<CloseFn>("close");
    char line[64];
    const int n = std::snprintf(line, sizeof line, "alloc %ld %s\n", allocations, kind);
    const int fd = realOpen(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (realWrite(fd, line, static_cast<size_t>(n)) != n) std::abort();
      realClose(fd);
    }
  }
  return true;
}

[[gnu::constructor]] void startCounting() {
  resolveAllocators();
  setUp();
  if (const char* n = std::getenv("FAULTS_ALLOC")) failingAllocation = std::strtol(n, nullptr, 10);
  counting = true;
}

[[gnu::destructor]] void reportAllocations() {
  if (logPath == nullptr || !counting) return;
  counting = false;
  static OpenFn realOpen = next<OpenFn>("open");
  static WriteFn realWrite = next<WriteFn>("write");
  static CloseFn realClose = next<CloseFn>("close");
  char line[64];
  const int n = std::snprintf(line, sizeof line, "allocations %ld\n", allocations);
  const int fd = realOpen(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (realWrite(fd, line, static_cast<size_t>(n)) != n) std::abort();
  realClose(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  resolveAllocators();
  if (realAlloc.malloc == nullptr) return bootstrapAllocate(size);
  if (allocationFails("malloc")) {
    errno = ENOMEM;
    return nullptr;
  }
  return realAlloc.malloc(size);
}

void* calloc(size_t count, size_t size) {
  resolveAllocators();
  if (realAlloc.calloc == nullptr) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return bootstrapAllocate(count * size);
  }
  if (allocationFails("calloc")) {
    errno = ENOMEM;
    return nullptr;
  }
  return realAlloc.calloc(count, size);
}

void* realloc(void* old, size_t size) {
  resolveAllocators();
  if (fromBootstrap(old)) {
    // Moved out of the arena, which never hands these bytes out again.
    void* moved = malloc(size);
    if (moved != nullptr) {
      const size_t room = static_cast<size_t>(bootstrap + sizeof bootstrap - static_cast<char*>(old));
      std::memcpy(moved, old, size < room ? size : room);
    }
    return moved;
  }
  if (realAlloc.realloc == nullptr) return nullptr;
  if (size != 0 && allocationFails("realloc")) {
    errno = ENOMEM;
    return nullptr;
  }
  return realAlloc.realloc(old, size);
}

void free(void* p) {
  if (p == nullptr || fromBootstrap(p)) return;
  resolveAllocators();
  if (realAlloc.free != nullptr) realAlloc.free(p);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  resolveAllocators();
  if (realAlloc.posixMemalign == nullptr) return ENOMEM;
  if (allocationFails("posix_memalign")) return ENOMEM;
  return realAlloc.posixMemalign(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  resolveAllocators();
  if (realAlloc.alignedAlloc == nullptr) return nullptr;
  if (allocationFails("aligned_alloc")) {
    errno = ENOMEM;
    return nullptr;
  }
  return realAlloc.alignedAlloc(alignment, size);
}

void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
  resolveAllocators();
  if ((flags & MAP_ANONYMOUS) != 0 && allocationFails("mmap")) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return realAlloc.mmap(address, size, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
  return mmap(address, size, protection, flags, fd, offset);
}

void* mremap(void* old, size_t oldSize, size_t size, int flags, ...) {
  resolveAllocators();
  void* address = nullptr;
  if ((flags & MREMAP_FIXED) != 0) {
    va_list args;
    va_start(args, flags);
    address = va_arg(args, void*);
    va_end(args);
  }
  if (size > oldSize && allocationFails("mremap")) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return realAlloc.mremap(old, oldSize, size, flags, address);
}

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
