// Runs a program as a child process with a chosen argument vector and
// standard descriptors, and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace strandel::testing {

struct SpawnOptions {
  // The whole argument vector, program name first. May be empty.
  std::vector<std::string> argv = {};
  // The child's working directory; empty keeps the current one.
  std::string workingDirectory = {};
  // Any of 0, 1, 2 listed here is closed when the program starts.
  std::vector<int> closedDescriptors = {};
  // When >= 0, the child's standard output is this descriptor (uncaptured).
  int stdoutDescriptor = -1;
  // Standard error goes into the same pipe as standard output, so `out`
  // shows records and messages in the order they were written.
  bool stderrIntoStdout = false;
  // The stream is a pipe whose reading end is already closed.
  bool stdoutReaderGone = false;
  bool stderrReaderGone = false;
  // The disposition of SIGPIPE that the program inherits.
  enum class Sigpipe { Default, Ignored, Blocked };
  Sigpipe sigpipe = Sigpipe::Default;
  // A program still running after this long is killed and the test fails.
  int timeoutSeconds = 30;
  // When above 0, the child's stack size limit (RLIMIT_STACK) in bytes.
  long stackLimitBytes = 0;
  // When above 0, the child's address space limit (RLIMIT_AS) in bytes, as
  // `ulimit -v` sets it.
  long addressSpaceLimitBytes = 0;
  // When >= 0, the child drops to this user and group before the exec.
  int runAsUid = -1;
  int runAsGid = -1;
  // "NAME=value" entries that the child's environment holds in addition to
  // this process's own, each replacing a variable of the same name.
  std::vector<std::string> environment = {};
  // When >= 0, the child's file-creation mask (umask).
  int fileCreationMask = -1;
};

struct SpawnResult {
  std::string out;  // standard output (empty when not captured)
  std::string err;  // standard error (empty when not captured)
  bool exited = false;
  int exitStatus = -1;  // when exited
  int signal = 0;       // the signal that ended it, when not exited
  bool timedOut = false;
  long peakRssKiB = 0;  // the child's maximum resident set size
};

// Standard input is /dev/null unless closed. Failures to start are
// reported as test failures.
SpawnResult spawnProgram(const std::string& program, const SpawnOptions& options);

// The strandel binary of this build.
inline SpawnResult spawnStrandel(const SpawnOptions& options) {
  return spawnProgram(STRANDEL_BINARY, options);
}

}  // namespace strandel::testing
