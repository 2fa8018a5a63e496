// Faults at the system calls of the shipped binary: open, read and write on
// one path fail or come up short at chosen calls (a preloaded library makes
// them), and each row states what users see. Records before a fault are
// kept; a short write is continued, never restarted, so no byte is written
// twice; a refused write ends the output with at most that one partial
// record; the message is exact; the run goes on with the next file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fault_library.h"
#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnResult;
using testing::TempDir;

// The inputs of every run, and the records each gives.
const std::string kA = "[{\"id\":1},{\"id\":2},{\"id\":3}]";
const std::string kB = "{\"id\":4}\n{\"id\":5}\n";
const std::string kC = "\"last\"";
// Top-level values apart by white space outside ASCII: U+3000, U+00A0 and
// U+2028, whose bytes a read may split.
const std::string kU =
    "{\"s\":\"\xC3\xA9\"}\xE3\x80\x80[1]\xC2\xA0\"x\"\xE2\x80\xA8"
    "2";

const std::string kR1 = "{\"id\":1}\n";
const std::string kR2 = "{\"id\":2}\n";
const std::string kR3 = "{\"id\":3}\n";
const std::string kR4 = "{\"id\":4}\n";
const std::string kR5 = "{\"id\":5}\n";
const std::string kR6 = "\"last\"\n";
const std::string kRecordsU = "{\"s\":\"\xC3\xA9\"}\n1\n\"x\"\n2\n";

const std::string kBad =
    "Error processing bad.json: invalid character 'x' looking for beginning of value\n";

std::string failed(const std::string& path, const std::string& text) {
  return "Error processing " + path + ": " + text + "\n";
}

// What a run to out.jsonl says once a write has failed with `reason` in
// a.json: every file but bad.json, which fails on its own, reports it.
std::string everyFileFailsWriting(const std::string& reason) {
  const std::string text = "write out.jsonl: " + reason;
  return failed("a.json", text) + kBad + failed("b.json", text) + failed("c.json", text);
}

const std::vector<std::string> kToFile = {"-o",       "out.jsonl", "a.json",
                                          "bad.json", "b.json",    "c.json"};
const std::vector<std::string> kToStdout = {"a.json", "bad.json", "b.json"};

struct FaultRow {
  const char* name;
  std::vector<std::string> arguments;  // after the program name
  std::string path;                    // whose calls the faults hit
  std::string open, read, write;       // the plans (see tests/faults/fault_injector.cpp)
  std::optional<std::string> output;   // standard output, or the -o file (none: no file)
  std::string err;
  int status;
  std::vector<std::string> fired;  // faults that must have been made, as logged
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

// The fault library is preloaded after a sanitizer's runtime, which must
// come first.
class SyscallFaults : public ::testing::TestWithParam<FaultRow> {
 protected:
  static std::string preload() {
    const std::string first = STRANDEL_PRELOAD_FIRST;
    return first.empty() ? testing::faultLibrary() : first + ":" + testing::faultLibrary();
  }
};

TEST_P(SyscallFaults, Row) {
  const FaultRow& row = GetParam();
  TempDir dir;
  dir.write("a.json", kA);
  dir.write("bad.json", "x");
  dir.write("b.json", kB);
  dir.write("c.json", kC);
  dir.write("u.json", kU);
  const std::string log = dir.file("faults.log");

  testing::SpawnOptions options;
  options.argv = {"strandel"};
  options.argv.insert(options.argv.end(), row.arguments.begin(), row.arguments.end());
  options.workingDirectory = dir.path();
  options.environment = {"LD_PRELOAD=" + preload(),   "FAULTS_PATH=" + row.path,
                         "FAULTS_OPEN=" + row.open,   "FAULTS_READ=" + row.read,
                         "FAULTS_WRITE=" + row.write, "FAULTS_LOG=" + log};
  const SpawnResult r = testing::spawnStrandel(options);

  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitStatus, row.status);
  EXPECT_EQ(r.err, row.err);
  const bool toFile = row.arguments.front() == "-o";
  if (toFile) {
    EXPECT_EQ(r.out, "");
    const std::string out = dir.file("out.jsonl");
    std::optional<std::string> written;
    if (std::filesystem::exists(out)) written = testing::readFile(out);
    EXPECT_EQ(written, row.output);
  } else {
    EXPECT_EQ(r.out, row.output);
  }
  // A fault that was never made would let a row pass for the wrong reason.
  const std::string made = std::filesystem::exists(log) ? testing::readFile(log) : "";
  for (const std::string& fault : row.fired) {
    EXPECT_NE(made.find(fault + "\n"), std::string::npos) << "not made: " << fault << "\n" << made;
  }
}

const std::string kAll = kR1 + kR2 + kR3 + kR4 + kR5 + kR6;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calls, SyscallFaults,
    ::testing::Values(
        // Writes to the -o file. A short or interrupted write loses nothing
        // and doubles nothing.
        FaultRow{"ShortWriteIsContinued", kToFile, "out.jsonl", "", "", "2:short=3",
                 kAll, kBad, 0, {"write 2 short 3"}},
        FaultRow{"EveryWriteShort", kToFile, "out.jsonl", "", "", "2+:short=2",
                 kAll, kBad, 0, {"write 2 short 2", "write 25 short 2"}},
        FaultRow{"InterruptedWritesAreRetried", kToFile, "out.jsonl", "", "", "1:EINTR,4:EINTR",
                 kAll, kBad, 0, {"write 1 EINTR", "write 4 EINTR"}},
        FaultRow{"InterruptedAfterAShortWrite", kToFile, "out.jsonl", "", "", "3:short=4,4:EINTR",
                 kAll, kBad, 0, {"write 3 short 4", "write 4 EINTR"}},
        // A refused write: the records before it stay, the failing record is
        // the only partial line, and no record follows, though the device
        // would take later writes again.
        FaultRow{"NoSpaceAtTheStartOfARecord", kToFile, "out.jsonl", "", "", "3:ENOSPC",
                 kR1 + kR2,
                 everyFileFailsWriting("no space left on device"),
                 0, {"write 3 ENOSPC"}},
        FaultRow{"NoSpaceAfterAShortWrite", kToFile, "out.jsonl", "", "", "3:short=4,4:ENOSPC",
                 kR1 + kR2 + "{\"id",
                 everyFileFailsWriting("no space left on device"),
                 0, {"write 3 short 4", "write 4 ENOSPC"}},
        FaultRow{"TooLargeAfterAShortWrite", kToFile, "out.jsonl", "", "", "2:short=5,3:EFBIG",
                 kR1 + "{\"id\"",
                 everyFileFailsWriting("file too large"),
                 0, {"write 2 short 5", "write 3 EFBIG"}},
        // A write that takes no byte of a record and reports no error (as a
        // full device may) is a failure of that record, reported as a full
        // device, never asked again for ever.
        FaultRow{"WriteTakesNothing", kToFile, "out.jsonl", "", "", "3:zero",
                 kR1 + kR2,
                 everyFileFailsWriting("no space left on device"),
                 0, {"write 3 zero"}},
        FaultRow{"WriteTakesNothingAfterAShortWrite", kToFile, "out.jsonl", "", "", "3:short=4,4:zero",
                 kR1 + kR2 + "{\"id",
                 everyFileFailsWriting("no space left on device"),
                 0, {"write 3 short 4", "write 4 zero"}},
        FaultRow{"InputOutputErrorInALaterFile", kToFile, "out.jsonl", "", "", "5:EIO",
                 kR1 + kR2 + kR3 + kR4,
                 kBad + failed("b.json", "write out.jsonl: input/output error") +
                     failed("c.json", "write out.jsonl: input/output error"),
                 0, {"write 5 EIO"}},
        FaultRow{"WouldBlockAtTheLastRecord", kToFile, "out.jsonl", "", "", "6:EAGAIN",
                 kR1 + kR2 + kR3 + kR4 + kR5,
                 kBad + failed("c.json", "write out.jsonl: errno 11"),
                 0, {"write 6 EAGAIN"}},
        // Reads of an input. Short reads, even ones that split a character,
        // change nothing.
        FaultRow{"ByteByByteReads", {"u.json", "b.json"}, "u.json", "", "1+:short=1", "",
                 kRecordsU + kR4 + kR5, "", 0, {"read 1 short 1", "read 25 short 1"}},
        FaultRow{"TwoBytesAtATime", {"u.json", "b.json"}, "u.json", "", "1+:short=2", "",
                 kRecordsU + kR4 + kR5, "", 0, {"read 1 short 2", "read 13 short 2"}},
        FaultRow{"InterruptedReadsAreRetried", kToStdout, "a.json", "", "1:EINTR,3:EINTR", "",
                 kR1 + kR2 + kR3 + kR4 + kR5, kBad, 0, {"read 1 EINTR", "read 3 EINTR"}},
        // A failed read ends the file with the records before it, and is
        // reported as it came, not asked again; the next file goes on.
        FaultRow{"ReadFailsInAnArrayAfterAnElement", kToStdout, "a.json", "", "1:short=18,2:EIO", "",
                 kR1 + kR2 + kR4 + kR5,
                 failed("a.json", "read a.json: input/output error") + kBad,
                 0, {"read 1 short 18", "read 2 EIO"}},
        FaultRow{"ReadFailsInAnArrayAfterAComma", kToStdout, "a.json", "", "1:short=10,2:EIO", "",
                 kR1 + kR4 + kR5,
                 failed("a.json", "read a.json: input/output error") + kBad,
                 0, {"read 1 short 10", "read 2 EIO"}},
        FaultRow{"ReadFailsInsideAnElement", kToStdout, "a.json", "", "1:short=15,2:EIO", "",
                 kR1 + kR4 + kR5,
                 failed("a.json", "read a.json: input/output error") + kBad,
                 0, {"read 1 short 15", "read 2 EIO"}},
        FaultRow{"ReadFailsAtOnce", kToStdout, "a.json", "", "1:EIO", "",
                 kR4 + kR5, failed("a.json", "read a.json: input/output error") + kBad,
                 0, {"read 1 EIO"}},
        FaultRow{"ReadWouldBlock", kToStdout, "a.json", "", "1:short=10,2:EAGAIN", "",
                 kR1 + kR4 + kR5, failed("a.json", "read a.json: errno 11") + kBad,
                 0, {"read 2 EAGAIN"}},
        FaultRow{"ReadFailsBetweenTopLevelValues", kToStdout, "b.json", "", "1:short=9,2:EIO", "",
                 kR1 + kR2 + kR3 + kR4,
                 kBad + failed("b.json", "read b.json: input/output error"),
                 0, {"read 2 EIO"}},
        // Opens.
        FaultRow{"InterruptedOpenOfAnInputIsRetried", kToStdout, "a.json", "1:EINTR,2:EINTR", "", "",
                 kR1 + kR2 + kR3 + kR4 + kR5, kBad, 0, {"open 1 EINTR", "open 2 EINTR"}},
        FaultRow{"InterruptedCreateOfTheOutputIsRetried", kToFile, "out.jsonl", "1:EINTR", "", "",
                 kAll, kBad, 0, {"open 1 EINTR"}},
        FaultRow{"InputCannotBeOpened", kToStdout, "a.json", "1:EIO", "", "",
                 kR4 + kR5, failed("a.json", "open a.json: input/output error") + kBad,
                 0, {"open 1 EIO"}},
        FaultRow{"OutputCannotBeCreated", kToFile, "out.jsonl", "1:ENOSPC", "", "",
                 std::nullopt,
                 "Error creating output file: open out.jsonl: no space left on device\n",
                 1, {"open 1 ENOSPC"}}),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace strandel
