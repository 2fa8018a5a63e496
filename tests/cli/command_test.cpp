// The strandel command end to end: the built binary run in a scratch
// directory with a chosen argument vector and standard descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnOptions;
using testing::SpawnResult;
using testing::spawnStrandel;
using testing::TempDir;

// Shown in the usage text exactly as given, path included.
const std::string kProgram = "/opt/tools/strandel";

// The same version text opens usageFor's result, so a new version number has to be changed in both
// places.
const std::string kVersionLine = "strandel version 1.0.0\n";

// The program name is a parameter because the usage text repeats the name the process was started
// with. The result is compared whole, so the tab after the four spaces and the blank lines count
// too.
std::string usageFor(const std::string& program) {
  return "strandel version 1.0.0\n"
         "Usage: " +
         program +
         " [options] <file1.json> <file2.json> ...\n"
         "\n"
         "Converts multiple JSON files (containing objects or arrays) into a single JSONL output.\n"
         "\n"
         "Options:\n"
         "  -o string\n"
         "    \tOutput file path (default stdout)\n"
         "  -version\n"
         "    \tShow version information\n"
         "\n"
         "strandel is provided by the strandel project (https://github.com/strandel/strandel).\n"
         "This tool is free-to-use for any purpose.\n";
}
// Built from kProgram during static initialization, so it has to stay below it: constants of one
// source file are initialized from top to bottom.
const std::string kUsage = usageFor(kProgram);

// Input files present in every run, and the records they give.
const std::pair<const char*, const char*> kFixtures[] = {
    {"a.json", "{\"a\":1}\n"},
    {"b.json", "[2,\"b\"]"},
    {"bad.json", "[3,]"},
};
const std::string kRecordsA = "{\"a\":1}\n";
// A top-level array gives one record for each element, so [2,"b"] becomes two lines.
const std::string kRecordsB = "2\n\"b\"\n";
// In [3,] the 3 is already a record when the bracket after the comma turns out to be an error, and
// a record written before a failure stays in the output.
const std::string kRecordsBadBeforeFailure = "3\n";
const std::string kFailureBad = "invalid character ']' looking for beginning of value";

// The message for an input that fails. The run goes on to the next input after it, and such a
// failure alone leaves the exit status at 0.
std::string failed(const std::string& path, const std::string& text) {
  return "Error processing " + path + ": " + text + "\n";
}
// The path appears twice, once from the outer message and once from the failed open: for "-o" the
// line is "Error processing -o: open -o: no such file or directory".
std::string missing(const std::string& path) {
  return failed(path, "open " + path + ": no such file or directory");
}
// Unlike a failing input, an output file that cannot be created ends the run with status 1 before
// any record is written.
std::string cannotCreate(const std::string& path, const std::string& description) {
  return "Error creating output file: open " + path + ": " + description + "\n";
}
// Expected when an input turns out to be the very file the records go to, whether it was named
// with -o or is standard output.
std::string isOutput(const std::string& path) {
  return failed(path, "open " + path + ": input file is output file");
}

void writeFixtures(const TempDir& dir) {
  for (const auto& [name, content] : kFixtures) dir.write(name, content);
}

// The content of `name` in `dir`, or nothing when there is no such file.
std::optional<std::string> contentOf(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  // A directory counts as no file here. An existing empty file gives an empty string, not nullopt,
  // so a case can tell an output that was created and left empty from one that was never created.
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return testing::readFile(path);
}

std::vector<std::string> withProgram(std::vector<std::string> arguments) {
  // The name goes in front as argv[0], which is why the cases list only what follows it.
  arguments.insert(arguments.begin(), kProgram);
  return arguments;
}

// Used in both directions. In filesAfter a missing content asserts that the file is absent; in
// filesBefore the content is dereferenced without a check, so it must be given there.
struct FileState {
  std::string name;
  std::optional<std::string> content;  // nothing: the file must not exist
};

// Rows are filled by position, and the defaults let a row stop after the status. A row that needs
// a later field has to write {} for those before it, as the one that only needs a directory does.
struct CommandCase {
  const char* name;
  std::vector<std::string> arguments;  // after the program name
  std::string out;
  std::string err;
  // 0 covers runs in which inputs failed as well as version and help; 1 means no input was given
  // or the output file could not be created; 2 means the options were rejected.
  int status;
  std::vector<FileState> filesAfter = {};
  std::vector<FileState> filesBefore = {};  // in addition to the fixtures
  std::vector<std::string> directories = {};
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

// Each case gets a scratch directory of its own, so files left by one cannot satisfy another. In
// OutputFileIsFirstInput, out.jsonl does not exist beforehand: creating the output brings it into
// being, the input of the same name is then refused, and only the record of a.json ends up in it.
TEST_P(CommandTest, Run) {
  const CommandCase& c = GetParam();
  TempDir dir;
  writeFixtures(dir);
  // Written after the fixtures, so a row can replace one of them by using its name.
  for (const FileState& file : c.filesBefore) dir.write(file.name, *file.content);
  for (const std::string& name : c.directories) std::filesystem::create_directory(dir.file(name));

  const SpawnResult result =
      spawnStrandel({.argv = withProgram(c.arguments), .workingDirectory = dir.path()});

  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  // The exit status means something only for a process that exited, so a death by signal is
  // reported on its own, with the signal's number.
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exitStatus, c.status);
  for (const FileState& file : c.filesAfter) {
    EXPECT_EQ(contentOf(dir, file.name), file.content) << file.name;
  }
}

// One case per row reads better than one field per line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandTest,
    ::testing::Values(
        // Nothing to convert.
        CommandCase{"NoArguments", {}, "", kUsage, 1},
        CommandCase{"OnlyOptions", {"-o", "out.jsonl"}, "", kUsage, 1, {{"out.jsonl", "old\n"}},
                    {{"out.jsonl", "old\n"}}},
        // Version and help come before anything else.
        CommandCase{"VersionIgnoresInputs", {"-version", "a.json", "missing.json"},
                    kVersionLine, "", 0},
        CommandCase{"VersionCreatesNoOutput", {"-o", "out.jsonl", "-version", "a.json"},
                    kVersionLine, "", 0,
                    {{"out.jsonl", std::nullopt}}},
        CommandCase{"VersionTakesNoSeparateValue", {"-version", "false", "a.json"},
                    kVersionLine, "", 0},
        CommandCase{"VersionAttachedTrue", {"--version=T", "a.json"}, kVersionLine, "", 0},
        CommandCase{"VersionAttachedFalseConverts", {"-version=false", "a.json"}, kRecordsA, "", 0},
        CommandCase{"HelpShort", {"-h"}, "", kUsage, 0},
        CommandCase{"HelpLong", {"-help", "a.json"}, "", kUsage, 0},
        CommandCase{"HelpTwoDashes", {"--help"}, "", kUsage, 0},
        CommandCase{"HelpShortTwoDashes", {"--h"}, "", kUsage, 0},
        CommandCase{"HelpWithValueCreatesNoOutput", {"-o", "out.jsonl", "-help=1", "a.json"},
                    "", kUsage, 0,
                    {{"out.jsonl", std::nullopt}}},
        CommandCase{"VersionThenHelp", {"-version", "-h"}, "", kUsage, 0},
        // Rejected command lines.
        CommandCase{"Undefined", {"-x", "a.json"},
                    "", "flag provided but not defined: -x\n" + kUsage, 2},
        CommandCase{"UndefinedWithValue", {"--x=5", "a.json"},
                    "", "flag provided but not defined: -x\n" + kUsage, 2},
        CommandCase{"OutputWithoutValue", {"-o"}, "", "flag needs an argument: -o\n" + kUsage, 2},
        CommandCase{"VersionBadValue", {"-version=yes", "a.json"}, "",
                    "invalid boolean value \"yes\" for -version: parse error\n" + kUsage, 2},
        CommandCase{"VersionEmptyValue", {"-version=", "a.json"}, "",
                    "invalid boolean value \"\" for -version: parse error\n" + kUsage, 2},
        CommandCase{"ThreeDashes", {"---o", "x.json"}, "", "bad flag syntax: ---o\n" + kUsage, 2},
        CommandCase{"EqualsFirst", {"-=x"}, "", "bad flag syntax: -=x\n" + kUsage, 2},
        CommandCase{"RejectionLeavesOutputAlone", {"-o", "out.jsonl", "-x", "a.json"}, "",
                    "flag provided but not defined: -x\n" + kUsage, 2, {{"out.jsonl", "old\n"}},
                    {{"out.jsonl", "old\n"}}},
        CommandCase{"RejectionCreatesNoOutput", {"-o", "out.jsonl", "-version=maybe"}, "",
                    "invalid boolean value \"maybe\" for -version: parse error\n" + kUsage, 2,
                    {{"out.jsonl", std::nullopt}}},
        // Creating the output file.
        CommandCase{"OutputDirectoryMissing", {"-o", "out/all.jsonl", "a.json"}, "",
                    cannotCreate("out/all.jsonl", "no such file or directory"), 1},
        CommandCase{"OutputIsDirectory", {"-o", "dir", "a.json"},
                    "", cannotCreate("dir", "is a directory"), 1,
                    {}, {}, {"dir"}},
        CommandCase{"OutputThroughRegularFile", {"-o", "a.json/x.jsonl", "a.json"}, "",
                    cannotCreate("a.json/x.jsonl", "not a directory"), 1},
        CommandCase{"OutputTruncated", {"-o", "out.jsonl", "a.json"},
                    "", "", 0, {{"out.jsonl", kRecordsA}},
                    {{"out.jsonl", "an old and longer content\n"}}},
        CommandCase{"OutputTwoDashesAttached", {"--o=x.jsonl", "a.json", "b.json"}, "", "", 0,
                    {{"x.jsonl", kRecordsA + kRecordsB}}},
        CommandCase{"OutputEmptySeparate", {"-o", "", "a.json"}, kRecordsA, "", 0},
        CommandCase{"OutputEmptyAttached", {"-o=", "a.json"}, kRecordsA, "", 0},
        CommandCase{"OutputNamedDoubleDash", {"-o", "--", "a.json"},
                    "", "", 0, {{"--", kRecordsA}}},
        CommandCase{"OutputNamedDash", {"-o", "-", "a.json"}, "", "", 0, {{"-", kRecordsA}}},
        CommandCase{"OutputNamedLikeOption", {"-o", "-x", "a.json"},
                    "", "", 0, {{"-x", kRecordsA}}},
        CommandCase{"LastOutputWins", {"-o", "a.jsonl", "-o", "b.jsonl", "a.json"}, "", "", 0,
                    {{"a.jsonl", std::nullopt}, {"b.jsonl", kRecordsA}}},
        CommandCase{"OutputKeptWhenEveryInputFails", {"-o", "out.jsonl", "missing.json"}, "",
                    missing("missing.json"), 0, {{"out.jsonl", ""}}},
        CommandCase{"OutputFileIsFirstInput", {"-o", "out.jsonl", "out.jsonl", "a.json"}, "",
                    isOutput("out.jsonl"), 0, {{"out.jsonl", kRecordsA}}},
        CommandCase{"OutputFileIsLaterInput", {"-o", "out.jsonl", "a.json", "out.jsonl", "b.json"},
                    "",
                    isOutput("out.jsonl"), 0, {{"out.jsonl", kRecordsA + kRecordsB}}},
        // Input paths.
        CommandCase{"AllConvert", {"a.json", "b.json"}, kRecordsA + kRecordsB, "", 0},
        CommandCase{"SomeFail", {"a.json", "missing.json", "bad.json", "b.json"},
                    kRecordsA + kRecordsBadBeforeFailure + kRecordsB,
                    missing("missing.json") + failed("bad.json", kFailureBad), 0},
        CommandCase{"PathGivenTwice", {"a.json", "a.json"}, kRecordsA + kRecordsA, "", 0},
        CommandCase{"OptionsAfterInputAreInputs", {"a.json", "-o", "out.jsonl"}, kRecordsA,
                    missing("-o") + missing("out.jsonl"), 0, {{"out.jsonl", std::nullopt}}},
        CommandCase{"DoubleDashThenOption", {"--", "-o"}, "", missing("-o"), 0},
        CommandCase{"LoneDashNamesFile", {"-", "a.json"},
                    "5\n" + kRecordsA, "", 0, {}, {{"-", "[5]"}}},
        CommandCase{"LoneDashIsNotStandardInput", {"-"}, "", missing("-"), 0},
        CommandCase{"EmptyArgumentIsInput", {"", "a.json"}, kRecordsA,
                    failed("", "open : no such file or directory"), 0}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(CommandOrderTest, MessageFollowsTheRecordsOfItsFile) {
  TempDir dir;
  writeFixtures(dir);
  // With both streams in one, the result shows the order of the writes. Records held back until
  // the end of the run would put both messages ahead of them; here the 3 from bad.json has to come
  // before the message about that file, and the records of b.json after both messages.
  const SpawnResult result =
      spawnStrandel({.argv = withProgram({"a.json", "bad.json", "missing.json", "b.json"}),
                     .workingDirectory = dir.path(),
                     .stderrIntoStdout = true});
  EXPECT_EQ(result.out, kRecordsA + kRecordsBadBeforeFailure + failed("bad.json", kFailureBad) +
                            missing("missing.json") + kRecordsB);
  EXPECT_EQ(result.exitStatus, 0);
}

// With no argv[0] there is no name to show, and the usage text falls back to "strandel". The
// status is 1, as for a run that has a name but no inputs.
TEST(CommandStartTest, EmptyArgumentVectorShowsUsage) {
  TempDir dir;
  const SpawnResult result = spawnStrandel({.argv = {}, .workingDirectory = dir.path()});
  EXPECT_EQ(result.out, "");
  // Some kernels hand the program an empty name instead of no arguments.
  EXPECT_TRUE(result.err == usageFor("strandel") || result.err == usageFor("")) << result.err;
  EXPECT_EQ(result.exitStatus, 1);
}

// The closed descriptors are given by number: 0 for standard input, 1 for standard output, 2 for
// standard error.
struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::vector<std::string> arguments;
  std::string err;  // when standard error is open
  // Nothing means that out.jsonl must not exist after the run.
  std::optional<std::string> outFile;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptorTest : public ::testing::TestWithParam<ClosedCase> {};

// A closed standard descriptor must not be handed to the first file opened.
TEST_P(ClosedDescriptorTest, RunsAsWithDevNull) {
  const ClosedCase& c = GetParam();
  TempDir dir;
  writeFixtures(dir);
  const SpawnResult result = spawnStrandel({.argv = withProgram(c.arguments),
                                            .workingDirectory = dir.path(),
                                            .closedDescriptors = c.closed});
  // In each row standard output is closed or the records go to out.jsonl, so nothing may arrive
  // here.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.exitStatus, 0);
  // open returns the lowest free number. With 2 closed, out.jsonl could become descriptor 2, and
  // the message about missing.json would then land among the records; comparing the whole content
  // shows that.
  EXPECT_EQ(contentOf(dir, "out.jsonl"), c.outFile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedDescriptorTest,
    ::testing::Values(
        ClosedCase{"StandardOutput",
                   {1},
                   {"a.json", "missing.json"},
                   missing("missing.json"),
                   std::nullopt},
        ClosedCase{
            "StandardError", {2}, {"-o", "out.jsonl", "missing.json", "a.json"}, "", kRecordsA},
        ClosedCase{"AllThreeWithOutputFile",
                   {0, 1, 2},
                   {"-o", "out.jsonl", "a.json", "missing.json", "b.json"},
                   "",
                   kRecordsA + kRecordsB},
        ClosedCase{"AllThree", {0, 1, 2}, {"a.json", "missing.json"}, "", std::nullopt}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

// No -o is given, so the run can recognize log.jsonl as its output only from the descriptor, not
// from a name on the command line. Were it read as an input, its [0] and the record just appended
// from a.json would be converted and appended again.
TEST(CommandOutputTest, StandardOutputAppendedToAnInput) {
  TempDir dir;
  writeFixtures(dir);
  dir.write("log.jsonl", "[0]\n");
  // Opened without O_TRUNC, so the [0] stays, and O_APPEND puts each write at the end of the file.
  // The final content is therefore the old line followed by the records of a.json and b.json.
  const int fd = ::open(dir.file("log.jsonl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const SpawnResult result = spawnStrandel({.argv = withProgram({"a.json", "log.jsonl", "b.json"}),
                                            .workingDirectory = dir.path(),
                                            .stdoutDescriptor = fd});
  ::close(fd);
  EXPECT_EQ(result.err, isOutput("log.jsonl"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(contentOf(dir, "log.jsonl"), "[0]\n" + kRecordsA + kRecordsB);
}

TEST(CommandOutputTest, CreatedWithDefaultPermissionsAndExistingKeepsItsOwn) {
  TempDir dir;
  writeFixtures(dir);
  dir.write("kept.jsonl", "old\n");
  // Set with chmod because the umask does not apply to it. The mode 0604 differs from what a new
  // file gets under the usual umask of 022, so a file that was replaced or had its mode reset
  // would show.
  ASSERT_EQ(::chmod(dir.file("kept.jsonl").c_str(), 0604), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once, before the
  // command is started and inherits it.
  const mode_t mask = ::umask(0);
  ::umask(mask);

  for (const char* name : {"new.jsonl", "kept.jsonl"}) {
    const SpawnResult result = spawnStrandel(
        {.argv = withProgram({"-o", name, "a.json"}), .workingDirectory = dir.path()});
    EXPECT_EQ(result.exitStatus, 0) << name;
    EXPECT_EQ(contentOf(dir, name), kRecordsA) << name;
  }
  struct stat created {};
  struct stat kept {};
  ASSERT_EQ(::stat(dir.file("new.jsonl").c_str(), &created), 0);
  ASSERT_EQ(::stat(dir.file("kept.jsonl").c_str(), &kept), 0);
  // A new file is asked for with 0666 and the umask takes bits away: with 022 that leaves 0644.
  EXPECT_EQ(created.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(kept.st_mode & 0777, 0604u);
}

// The two flags say which stream has lost its reader. Rows break the stream that the run writes to
// first, so the first write is the one that raises SIGPIPE.
struct BrokenPipeCase {
  const char* name;
  std::vector<std::string> arguments;
  bool stdoutGone;
  bool stderrGone;
  // An ignored or blocked signal stays so across exec. The program therefore has to undo both
  // states itself, or the write would fail with EPIPE and the process would live on.
  SpawnOptions::Sigpipe sigpipe;
};

void PrintTo(const BrokenPipeCase& c, std::ostream* os) { *os << c.name; }

class BrokenPipeTest : public ::testing::TestWithParam<BrokenPipeCase> {};

// Nothing may be reported and nothing more handled: the process just dies.
TEST_P(BrokenPipeTest, EndsBySigpipe) {
  const BrokenPipeCase& c = GetParam();
  TempDir dir;
  writeFixtures(dir);
  const SpawnResult result = spawnStrandel({.argv = withProgram(c.arguments),
                                            .workingDirectory = dir.path(),
                                            .stdoutReaderGone = c.stdoutGone,
                                            .stderrReaderGone = c.stderrGone,
                                            .sigpipe = c.sigpipe});
  // A run that noticed the failed write and exited with some status is wrong here, even if it
  // printed nothing; the death has to come from the signal.
  EXPECT_FALSE(result.exited) << "exit status " << result.exitStatus;
  EXPECT_EQ(result.signal, SIGPIPE);
  // In the rows with a.json and missing.json standard error still has a reader, so an empty text
  // shows that the process neither reported the failed write nor got as far as the missing file.
  EXPECT_EQ(result.err, "");
}

using Sigpipe = SpawnOptions::Sigpipe;

// MessageIgnoredAtStart sends records to out.jsonl and gives only a missing input, so its message
// is the first write to a broken stream. UsageIgnoredAtStart would end with status 2 if its reader
// were there. Between them the rows cover records, version, message and usage, each of which has
// to end the process the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenPipeTest,
    ::testing::Values(
        BrokenPipeCase{"RecordsDefault", {"a.json", "missing.json"}, true, false, Sigpipe::Default},
        BrokenPipeCase{
            "RecordsIgnoredAtStart", {"a.json", "missing.json"}, true, false, Sigpipe::Ignored},
        BrokenPipeCase{
            "RecordsBlockedAtStart", {"a.json", "missing.json"}, true, false, Sigpipe::Blocked},
        BrokenPipeCase{"VersionIgnoredAtStart", {"-version"}, true, false, Sigpipe::Ignored},
        BrokenPipeCase{"MessageIgnoredAtStart",
                       {"-o", "out.jsonl", "missing.json"},
                       false,
                       true,
                       Sigpipe::Ignored},
        BrokenPipeCase{"UsageIgnoredAtStart", {"-x"}, false, true, Sigpipe::Ignored}),
    [](const ::testing::TestParamInfo<BrokenPipeCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace strandel
