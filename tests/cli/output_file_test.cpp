// The -o file end to end: the mode it is created with under each
// file-creation mask, and which inputs are refused as being the output (the
// same regular file under any name) and which are not (a device, such as
// /dev/null, named as both).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnOptions;
using testing::SpawnResult;
using testing::spawnStrandel;
using testing::TempDir;

struct MaskCase {
  int mask;
  unsigned created;  // the mode of a new -o file
};

TEST(OutputFileMode, CreatedFileFollowsTheFileCreationMask) {
  const MaskCase cases[] = {
      {0, 0666}, {022, 0644}, {002, 0664}, {077, 0600}, {027, 0640}, {0222, 0444}, {0777, 0},
  };
  for (const MaskCase& c : cases) {
    TempDir dir;
    dir.write("a.json", "[1]");
    dir.write("kept.jsonl", "old\n");
    ASSERT_EQ(::chmod(dir.file("kept.jsonl").c_str(), 0604), 0);
    for (const char* name : {"new.jsonl", "kept.jsonl"}) {
      SpawnOptions options;
      options.argv = {"strandel", "-o", name, "a.json"};
      options.workingDirectory = dir.path();
      options.fileCreationMask = c.mask;
      const SpawnResult r = spawnStrandel(options);
      EXPECT_EQ(r.exitStatus, 0) << "umask " << std::oct << c.mask << " " << name;
      EXPECT_EQ(r.err, "") << "umask " << std::oct << c.mask << " " << name;
    }
    struct stat created {};
    struct stat kept {};
    ASSERT_EQ(::stat(dir.file("new.jsonl").c_str(), &created), 0);
    ASSERT_EQ(::stat(dir.file("kept.jsonl").c_str(), &kept), 0);
    EXPECT_EQ(created.st_mode & 07777, c.created) << "umask " << std::oct << c.mask;
    // An existing file keeps its own mode, whatever the mask.
    EXPECT_EQ(kept.st_mode & 07777, 0604u) << "umask " << std::oct << c.mask;
    // Readable again for a test that does not run as root.
    ASSERT_EQ(::chmod(dir.file("new.jsonl").c_str(), 0600), 0);
    for (const char* name : {"new.jsonl", "kept.jsonl"}) {
      EXPECT_EQ(testing::readFile(dir.file(name)), "1\n") << "umask " << std::oct << c.mask;
    }
  }
}

struct SameFileCase {
  const char* name;
  std::vector<std::string> arguments;  // after the program name
  std::string out;                     // standard output
  std::string err;
  std::string file;  // the content of out.jsonl afterwards
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class InputIsOutput : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(InputIsOutput, Run) {
  const SameFileCase& c = GetParam();
  TempDir dir;
  dir.write("a.json", "[1,2]");
  dir.write("out.jsonl", "{\"old\":0}\n");
  ASSERT_EQ(::symlink("out.jsonl", dir.file("soft.jsonl").c_str()), 0);
  ASSERT_EQ(::link(dir.file("out.jsonl").c_str(), dir.file("hard.jsonl").c_str()), 0);
  SpawnOptions options;
  options.argv = {"strandel"};
  options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
  options.workingDirectory = dir.path();
  const SpawnResult r = spawnStrandel(options);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(testing::readFile(dir.file("out.jsonl")), c.file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, InputIsOutput,
    ::testing::Values(
        // The same regular file under another name is still the output.
        SameFileCase{"ThroughASymbolicLink", {"-o", "out.jsonl", "a.json", "soft.jsonl"}, "",
                     "Error processing soft.jsonl: open soft.jsonl: input file is output file\n",
                     "1\n2\n"},
        SameFileCase{"ThroughAHardLink", {"-o", "hard.jsonl", "a.json", "out.jsonl", "a.json"}, "",
                     "Error processing out.jsonl: open out.jsonl: input file is output file\n",
                     "1\n2\n1\n2\n"},
        // A device named as input and output is read like any input: the
        // records written to it cannot come back.
        SameFileCase{"DevNullAsBoth", {"-o", "/dev/null", "/dev/null", "a.json", "/dev/null"}, "", "",
                     "{\"old\":0}\n"},
        SameFileCase{"DevZeroAsBoth", {"-o", "/dev/zero", "a.json", "/dev/zero"}, "",
                     "Error processing /dev/zero: invalid character '\\x00' looking for beginning of value\n",
                     "{\"old\":0}\n"}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(InputIsOutputOnStandardOutput, DevNullAsStandardOutputAndAsAnInputIsNotRefused) {
  TempDir dir;
  dir.write("a.json", "[1]");
  dir.write("b.json", "2");
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  SpawnOptions options;
  options.argv = {"strandel", "a.json", "/dev/null", "b.json"};
  options.workingDirectory = dir.path();
  options.stdoutDescriptor = null;
  const SpawnResult r = spawnStrandel(options);
  ::close(null);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

}  // namespace
}  // namespace strandel
