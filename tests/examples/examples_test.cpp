// The shipped examples, run through the built binary exactly as the README
// and the manual page show them (from the source tree, with relative paths,
// or through the shell for pipes and parallel runs), and compared byte for
// byte with the outputs written down next to them.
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
using strandel::testing::spawnProgram;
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

// Shell sessions that the README and the manual page print: each runs as
// printed with /bin/sh, in a scratch directory that holds a copy of
// examples/, with the built binary first on PATH.
struct ShellCase {
  const char* name;
  std::string commands;
  std::string expectedOut;
  std::string expectedErr;
  std::string leftFile;                       // a file the commands write, or empty
  std::vector<std::string> expectedLeftFile;  // files whose contents follow each other
};

TEST(Examples, ShellCommandsRunAsPrinted) {
  const std::vector<ShellCase> cases = {
      {"a pipe converted through /dev/stdin",
       R"sh(grep -v logout examples/events.jsonl | strandel /dev/stdin)sh",
       "{\"at\":\"2026-03-01T09:00:00Z\",\"id\":1,\"type\":\"login\",\"user\":\"ada\"}\n"
       "{\"id\":2,\"query\":\"fish \\u0026 \\u003cchips\\u003e\",\"type\":\"search\","
       "\"user\":\"ada\"}\n",
       "",
       "",
       {}},
      {"integers beyond 2^53 rounded as numbers, kept as strings",
       R"sh(echo '{"id": 9223372036854775807, "id_str": "9223372036854775807"}' | strandel /dev/stdin)sh",
       "{\"id\":9223372036854776000,\"id_str\":\"9223372036854775807\"}\n",
       "",
       "",
       {}},
      {"one process per file with xargs -P, outputs joined in input order",
       R"sh(printf '%s\0' examples/*.json examples/*.jsonl | xargs -0 -P "$(nproc)" -I {} strandel -o {}.part {}
for f in examples/*.json examples/*.jsonl; do cat "$f.part" && rm "$f.part"; done > all.jsonl
wc -l < all.jsonl)sh",
       "19\n",
       "Error processing examples/bad.json: expected comma after array element\n",
       "all.jsonl",
       {"examples/bad.expected", "examples/mixed.expected", "examples/people.expected",
        "examples/events.expected"}},
  };
  const std::string binaryDir = fs::path(STRANDEL_BINARY).parent_path().string();
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    fs::copy(kSourceDir / "examples", fs::path(scratch.path()) / "examples",
             fs::copy_options::recursive);

    SpawnOptions options;
    options.argv = {"/bin/sh", "-c", "PATH='" + binaryDir + "':\"$PATH\"\nset -e\n" + c.commands};
    options.workingDirectory = scratch.path();
    const SpawnResult run = spawnProgram("/bin/sh", options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, c.expectedOut);
    EXPECT_EQ(run.err, c.expectedErr);
    if (!c.leftFile.empty()) {
      EXPECT_EQ(readFile(scratch.file(c.leftFile)), concatenated(c.expectedLeftFile));
    }
    // The outputs of the single jobs are gone once joined.
    for (const auto& entry : fs::directory_iterator(fs::path(scratch.path()) / "examples")) {
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
  }
}

TEST(Examples, VersionLineAsDocumented) {
  const RunResult run = runInSourceDir({"-version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "strandel version 1.0.0\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
