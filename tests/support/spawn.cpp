/*
 * Forks and execs a program with its standard streams redirected, then gathers its output, exit
 * state and peak memory under one time limit. The parent prepares argument lists and pipes, the
 * child applies the options between fork and exec, and the parent then drains the pipes before it
 * waits for the child. A child that outlasts the limit is killed and reaped.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace strandel::testing {
namespace {

// Both ends close on exec; dup2 onto 0..2 clears that for the copy.
bool makePipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) == 0) return true;
  ADD_FAILURE() << "pipe2: " << std::strerror(errno);
  return false;
}

void closeIfOpen(int& fd) {
  // A negative value stands for "no descriptor", so pipes that were never made, or ends closed
  // earlier, can be passed here too.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads both pipes until each is at its end, so neither can fill and
// stall. Returns false when the deadline passed first.
bool drain(int outFd, int errFd, std::chrono::steady_clock::time_point deadline,
           SpawnResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  char buffer[4096];
  bool inTime = true;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Computed anew each round, so a steady trickle of output cannot extend the limit. The cast
    // rounds down: 0.9 ms left counts as 0 and ends the loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      inTime = false;
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed writing end may show up as POLLHUP
      // alone, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll skips negative descriptors
      }
    }
  }
  // Descriptors are still open here only after an early break; this function closes the reading
  // ends on every path.
  for (pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  return inTime;
}

// Waits for the child, killing it once the deadline has passed.
bool waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status,
               rusage& usage) {
  for (;;) {
    // WNOHANG returns 0 while the child still runs, so the loop can watch the deadline between 1
    // ms sleeps. The child is checked before the clock, so one that has already ended is reaped
    // even when the deadline is past.
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(1000);
  }
}

// This process's environment with `extra` ("NAME=value") put in, each
// entry replacing a variable of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its "=", so the prefix test below matches whole names: "HOME=/a" gives
    // "HOME=", which matches "HOME=/b" but not "HOMEPAGE=x".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : extra) replaced = replaced || mine.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

}  // namespace

SpawnResult spawnProgram(const std::string& program, const SpawnOptions& options) {
  SpawnResult result;

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are made.
  std::vector<char*> argv;
  // The pointers refer to the strings in `options`, which stay alive through the call; the cast
  // only satisfies execve's parameter type.
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (nullFd < 0) {
    ADD_FAILURE() << "open /dev/null: " << std::strerror(errno);
    return result;
  }
  if (options.stdoutDescriptor < 0 && !makePipe(outPipe)) return result;
  if (!options.stderrIntoStdout && !makePipe(errPipe)) return result;
  // Closed before the fork, so neither process holds a reading end and the child's writes find no
  // reader. The descriptor becomes -1, which drain skips.
  if (options.stdoutReaderGone) closeIfOpen(outPipe[0]);
  if (options.stderrReaderGone) closeIfOpen(errPipe[0]);

  const int childOut = options.stdoutDescriptor >= 0 ? options.stdoutDescriptor : outPipe[1];
  const int childErr = options.stderrIntoStdout ? childOut : errPipe[1];

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(childOut, STDOUT_FILENO);
    ::dup2(childErr, STDERR_FILENO);
    // Descriptor 1 already refers to the same open file; without this the program could inherit a
    // second descriptor for it. Values 0 to 2 are standard streams and stay.
    if (options.stdoutDescriptor > STDERR_FILENO) ::close(options.stdoutDescriptor);
    // Must follow the dup2 calls, which would open these descriptors again.
    for (int fd : options.closedDescriptors) ::close(fd);
    // The child reports a failed step by exit status: 126 for the directory, 125 for limits or
    // identity, 127 for the exec. A relative `program` path is resolved after this change of
    // directory.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    // An ignored or blocked SIGPIPE survives exec, so both disposition and mask are set explicitly
    // instead of being left as the test process has them.
    sigset_t pipeSignal;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::signal(SIGPIPE, options.sigpipe == SpawnOptions::Sigpipe::Ignored ? SIG_IGN : SIG_DFL);
    ::sigprocmask(options.sigpipe == SpawnOptions::Sigpipe::Blocked ? SIG_BLOCK : SIG_UNBLOCK,
                  &pipeSignal, nullptr);
    if (options.stackLimitBytes > 0) {
      rlimit stack{static_cast<rlim_t>(options.stackLimitBytes),
                   static_cast<rlim_t>(options.stackLimitBytes)};
      if (::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(125);
    }
    if (options.addressSpaceLimitBytes > 0) {
      rlimit space{static_cast<rlim_t>(options.addressSpaceLimitBytes),
                   static_cast<rlim_t>(options.addressSpaceLimitBytes)};
      if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
    }
    // Groups go first: once setuid has given up root, the process may no longer change them.
    if (options.runAsGid >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.runAsGid) != 0)) {
      ::_exit(125);
    }
    if (options.runAsUid >= 0 && ::setuid(options.runAsUid) != 0) ::_exit(125);
    if (options.fileCreationMask >= 0) ::umask(static_cast<mode_t>(options.fileCreationMask));
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  ::close(nullFd);
  // The parent must give up its writing ends, or drain would never see the end of the streams.
  closeIfOpen(outPipe[1]);
  closeIfOpen(errPipe[1]);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  // Output is read before waiting, since a child blocked on a full pipe would never exit. Both
  // steps share the deadline.
  const bool drained = drain(outPipe[0], errPipe[0], deadline, result);

  int status = 0;
  rusage usage{};
  if (!drained || !waitUntil(pid, deadline, status, usage)) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait only collects the killed child; it is
    // repeated when a signal interrupts it. The result then has `timedOut` set and `exited` still
    // false.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ADD_FAILURE() << program << " still ran after " << options.timeoutSeconds << " s; killed";
    return result;
  }
  result.peakRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace strandel::testing
