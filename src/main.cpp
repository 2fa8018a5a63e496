// The strandel command: parses the command line, creates the output, and
// converts each input file in order into one JSON Lines stream.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/posix_io.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "convert/process_file.h"
#include "convert/record_writer.h"

namespace {

using strandel::cli::ParsedCommandLine;

constexpr int kExitSuccess = 0;
constexpr int kExitNoRun = 1;
constexpr int kExitBadCommandLine = 2;

// A descriptor 0..2 that is closed at start would otherwise be handed out
// by the first open, and records or messages would land in that file.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// A reader that has gone away ends the run at once by SIGPIPE, also when the
// parent started us with the signal ignored or blocked.
void restoreDefaultBrokenPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeSignal;
  ::sigemptyset(&pipeSignal);
  ::sigaddset(&pipeSignal, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
}

// Unbuffered: each text is out before the next record is written. Failures
// are ignored; a broken pipe has already ended the process.
void writeText(int fd, std::string_view text) { strandel::writeAll(fd, text.data(), text.size()); }

// "Error processing PATH: TEXT", also when there is no memory to make the
// line: then it goes out in pieces.
void reportFailedFile(std::string_view path, std::string_view error) {
  try {
    writeText(STDERR_FILENO, strandel::cli::processingErrorLine(path, error));
  } catch (const std::bad_alloc&) {
    for (std::string_view piece : {std::string_view("Error processing "), path,
                                   std::string_view(": "), error, std::string_view("\n")}) {
      writeText(STDERR_FILENO, piece);
    }
  }
}

int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  openClosedStandardDescriptors();
  restoreDefaultBrokenPipe();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Only what comes before the first file can get here (the command line,
    // the output's name, the writer): each file's own shortage is that
    // file's failure. Without the memory to start, the run is refused as
    // when its output cannot be created.
    writeText(STDERR_FILENO, "Error creating output file: cannot allocate memory\n");
    return kExitNoRun;
  }
}

namespace {

int run(int argc, char** argv) {

  const std::string_view program = strandel::cli::programName(argc, argv);
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

  const ParsedCommandLine parsed = strandel::cli::parseCommandLine(arguments);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Help:
      writeText(STDERR_FILENO, strandel::cli::usageText(program));
      return kExitSuccess;
    case ParsedCommandLine::Outcome::Rejected:
      writeText(STDERR_FILENO, parsed.rejection + "\n" + strandel::cli::usageText(program));
      return kExitBadCommandLine;
    case ParsedCommandLine::Outcome::Run:
      break;
  }
  const strandel::cli::Options& options = parsed.options;

  if (options.showVersion) {
    writeText(STDOUT_FILENO, strandel::cli::versionLine());
    return kExitSuccess;
  }
  if (options.inputFiles.empty()) {
    writeText(STDERR_FILENO, strandel::cli::usageText(program));
    return kExitNoRun;
  }

  int outputFd = STDOUT_FILENO;
  std::string outputName = "/dev/stdout";
  if (!options.outputFile.empty()) {
    outputFd = strandel::openRetrying(options.outputFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (outputFd < 0) {
      const strandel::Error error = strandel::fileError("open", options.outputFile, errno);
      writeText(STDERR_FILENO, strandel::cli::creatingOutputErrorLine(error.text()));
      return kExitNoRun;
    }
    outputName = options.outputFile;
  }

  {
    strandel::RecordWriter enc(outputFd, outputName);
    for (const std::string& inFile : options.inputFiles) {
      const strandel::Error result = strandel::processFile(inFile, enc);
      if (!result.ok()) reportFailedFile(inFile, result.text());
    }
  }

  // A failure to close is of no use to anyone at this point.
  if (outputFd != STDOUT_FILENO) ::close(outputFd);
  return kExitSuccess;
}

}  // namespace
