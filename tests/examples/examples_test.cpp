// The shipped examples, run through the built binary exactly as the README
// and the manual page show them (from the source tree, with relative paths),
// and compared byte for byte with the outputs written down next to them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using strandel::testing::readFile;
using strandel::testing::SpawnOptions;
using strandel::testing::SpawnResult;
using strandel::testing::spawnStrandel;
using strandel::testing::TempDir;

const fs::path kSourceDir = STRANDEL_SOURCE_DIR;

std::string expectedFile(const std::string& relative) {
  const fs::path path = kSourceDir / relative;
  EXPECT_TRUE(fs::exists(path)) << "missing expected output " << path;
  return readFile(path.string());
}

struct RunResult {
  int status = -1;  // exit status, or minus the signal number
  std::string out;
  std::string err;
};

// Runs the binary in the source directory with the given arguments,
// capturing standard output and standard error.
RunResult runInSourceDir(const std::vector<std::string>& args) {
  SpawnOptions options;
  options.argv = {STRANDEL_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.workingDirectory = kSourceDir.string();
  const SpawnResult spawned = spawnStrandel(options);
  return {spawned.exited ? spawned.exitStatus : -spawned.signal, spawned.out, spawned.err};
}

bool isExampleInput(const fs::path& path) {
  return path.extension() == ".json" || path.extension() == ".jsonl";
}

// Every input under examples/ converts to its NAME.expected; a file that is
// meant to fail also has NAME.stderr with the one diagnostic line.
TEST(Examples, EachInputFileGivesItsExpectedOutput) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(kSourceDir / "examples")) {
    if (entry.is_regular_file() && isExampleInput(entry.path())) inputs.push_back(entry.path());
  }
  ASSERT_FALSE(inputs.empty()) << "no example inputs found under " << kSourceDir / "examples";

  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string stem = "examples/" + input.stem().string();
    const bool meantToFail = fs::exists(kSourceDir / (stem + ".stderr"));

    const RunResult run = runInSourceDir({"examples/" + input.filename().string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expectedFile(stem + ".expected"));
    EXPECT_EQ(run.err, meantToFail ? expectedFile(stem + ".stderr") : std::string());
  }
}

// Runs over several files, as the documentation shows them.
struct MultiFileCase {
  const char* name;
  std::vector<std::string> inputs;
  bool toOutputFile;                         // -o into a scratch file instead of standard output
  std::vector<std::string> expectedRecords;  // files whose contents follow each other
  std::string expectedStderr;
};

std::string concatenated(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += expectedFile(file);
  return text;
}

TEST(Examples, SeveralFilesMakeOneStream) {
  const std::vector<MultiFileCase> cases = {
      {"bad file in the middle: reported, its first records kept, run goes on",
       {"examples/people.json", "examples/bad.json", "examples/events.jsonl"},
       false,
       {"examples/people.expected", "examples/bad.expected", "examples/events.expected"},
       expectedFile("examples/bad.stderr")},
      {"several files into one -o file",
       {"examples/people.json", "examples/events.jsonl", "examples/mixed.json"},
       true,
       {"examples/people.expected", "examples/events.expected", "examples/mixed.expected"},
       ""},
      {"a missing file between two good ones",
       {"examples/people.json", "examples/missing.json", "examples/people.json"},
       false,
       {"examples/people.expected", "examples/people.expected"},
       "Error processing examples/missing.json: open examples/missing.json: no such file or "
       "directory\n"},
  };
  for (const MultiFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const std::string outputFile = scratch.file("all.jsonl");
    std::vector<std::string> args;
    if (c.toOutputFile) args = {"-o", outputFile};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());

    const RunResult run = runInSourceDir(args);
    EXPECT_EQ(run.status, 0);
    const std::string records = concatenated(c.expectedRecords);
    if (c.toOutputFile) {
      EXPECT_EQ(readFile(outputFile), records);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out, records);
    }
    EXPECT_EQ(run.err, c.expectedStderr);
  }
}

TEST(Examples, VersionLineAsDocumented) {
  const RunResult run = runInSourceDir({"-version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "strandel version 1.0.0\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
