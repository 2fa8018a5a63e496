// Limits, end to end through the binary: deep nesting on a small stack,
// a very long string, and very many values, with memory bounded by the
// value in hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnOptions;
using testing::SpawnResult;
using testing::spawnStrandel;
using testing::TempDir;

SpawnResult run(const TempDir& dir, std::vector<std::string> args, long stackLimit = 0,
                int timeoutSeconds = 120) {
  SpawnOptions options;
  options.argv = {"strandel"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.workingDirectory = dir.path();
  options.stackLimitBytes = stackLimit;
  options.timeoutSeconds = timeoutSeconds;
  return spawnStrandel(options);
}

std::string nested(int depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Limits, DeepestValuesConvertOnAOneMebibyteStack) {
  TempDir dir;
  // 10000 open containers in a top-level object, and in each element of a
  // top-level array (whose own bracket is not counted).
  std::string object = "{\"k\":" + nested(9999, "null") + "}";
  std::string element = nested(9999, "{\"z\":\"deep\"}");
  dir.write("object.json", object);
  dir.write("array.json", "[" + element + "," + element + "]");
  SpawnResult r = run(dir, {"object.json", "array.json"}, 1 << 20);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // Compared as a truth value: a failure message of megabytes helps no one.
  EXPECT_TRUE(r.out == object + "\n" + element + "\n" + element + "\n");
}

TEST(Limits, AMillionUnclosedBracketsGiveTheDepthError) {
  TempDir dir;
  dir.write("open.json", std::string(1000000, '['));
  std::string objects = "[" + std::string(500000, ' ');
  for (int i = 0; i < 20000; ++i) objects += "{\"a\":";
  dir.write("objects.json", objects);
  SpawnResult r = run(dir, {"open.json", "objects.json"}, 1 << 20);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err,
            "Error processing open.json: invalid character '[' exceeded max depth\n"
            "Error processing objects.json: invalid character '{' exceeded max depth\n");
}

#if STRANDEL_SANITIZED
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "memory limits are measured without sanitizers"
#else
#define SKIP_WHEN_SANITIZED() (void)0
#endif

TEST(Limits, AOneGibibyteStringNeedsMemoryForThatStringOnly) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  const size_t size = size_t{1} << 30;
  {
    std::FILE* f = std::fopen(dir.file("big.json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string chunk(1 << 20, 'a');
    chunk[0] = '<';  // escaped on output: six bytes for one
    std::fputc('"', f);
    for (size_t i = 0; i < size / chunk.size(); ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fputs("\"\n", f);
    std::fclose(f);
  }
  SpawnResult r = run(dir, {"-o", "out.jsonl", "big.json"}, 0, 300);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  struct stat st;
  ASSERT_EQ(::stat(dir.file("out.jsonl").c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), size + 1024 * 5 + 3);
  // The text read, the record written: a few times the string, no more.
  EXPECT_LT(r.peakRssKiB, static_cast<long>(4 * (size >> 10)));
}

// Under a limit on the address space (`ulimit -v 120000`), a file whose
// one value needs more than the limit fails with the description of
// ENOMEM; the records of the files before it stay and the files after it
// are converted, to standard output and to a file alike.
TEST(Limits, AValueLargerThanTheMemoryAllowedFailsItsFileAlone) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  dir.write("a.json", "[{\"a\":1},{\"b\":2}]");
  dir.write("c.json", "{\"c\":3}\n\"last\"");
  const size_t size = 150'000'000;
  {
    std::FILE* f = std::fopen(dir.file("string.json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string chunk(1'000'000, 'x');
    std::fputs("[\"", f);
    for (size_t i = 0; i < size / chunk.size(); ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fputs("\"]", f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(dir.file("numbers.json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"n\":[1", f);
    for (size_t i = 0; i < size / 8; ++i) std::fputs(",1234.5", f);
    std::fputs("]}", f);
    std::fclose(f);
  }
  const std::string records = "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n\"last\"\n";
  for (const char* big : {"string.json", "numbers.json"}) {
    SCOPED_TRACE(big);
    SpawnOptions options;
    options.argv = {"strandel", "a.json", big, "c.json"};
    options.workingDirectory = dir.path();
    options.addressSpaceLimitBytes = 120000L * 1024;
    options.timeoutSeconds = 120;
    SpawnResult r = spawnStrandel(options);
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "Error processing " + std::string(big) + ": cannot allocate memory\n");
    EXPECT_EQ(r.out, records);

    options.argv = {"strandel", "-o", "out.jsonl", "a.json", big, "c.json"};
    r = spawnStrandel(options);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "Error processing " + std::string(big) + ": cannot allocate memory\n");
    EXPECT_EQ(testing::readFile(dir.file("out.jsonl")), records);
  }
}

// The peak memory of converting the one value that `write` puts in a
// file, and the file's size.
template <typename Write>
std::pair<long, size_t> peakForValue(Write write) {
  TempDir dir;
  size_t size = 0;
  {
    std::FILE* f = std::fopen(dir.file("big.json").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    write(f);
    size = static_cast<size_t>(std::ftell(f));
    std::fclose(f);
  }
  SpawnOptions options;
  options.argv = {"strandel", "big.json"};
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 300;
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  options.stdoutDescriptor = devNull;
  SpawnResult r = spawnStrandel(options);
  ::close(devNull);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  return {r.peakRssKiB, size};
}

// Where a buffer grows by copying into a fresh mapping (no mremap: other
// systems, and builds with STRANDEL_PORTABLE_ONLY), the old and the new one
// are held together for a moment: half the size more is allowed there.
constexpr long kPeakHalves = STRANDEL_PORTABLE_ONLY ? 6 : 5;

TEST(Limits, AHugeValueNeedsTwoAndAHalfTimesItsSizeAtMost) {
  SKIP_WHEN_SANITIZED();
  // One value of four million numbers: its words take four fifths of the
  // text's size, its record as much as the text. Its words are given back
  // while the record is made, so the three are not held in full together.
  const auto [numbersPeak, numbersSize] = peakForValue([](std::FILE* f) {
    std::fputs("{\"numbers\":[", f);
    for (int i = 0; i < 4000000; ++i) {
      std::fprintf(f, "%s0.%07ld", i == 0 ? "" : ",", (static_cast<long>(i) * 7919) % 10000000);
    }
    std::fputs("]}\n", f);
  });
  EXPECT_LT(numbersPeak, static_cast<long>(numbersSize / 1024) * kPeakHalves / 2) << numbersSize << " bytes";
  // One value of records, which go into its words as their record texts,
  // one long text each: those words are given back as well.
  const auto [recordsPeak, recordsSize] = peakForValue([](std::FILE* f) {
    std::fputs("{\"records\":[", f);
    for (int i = 0; i < 300000; ++i) {
      std::fprintf(f,
                   "%s{\"name\":\"user %d\",\"id\":%d,\"tags\":[\"a\",\"b\"],"
                   "\"geo\":{\"lng\":%d.25,\"lat\":1.5},\"active\":true}",
                   i == 0 ? "" : ",", i, i, i % 180);
    }
    std::fputs("]}\n", f);
  });
  EXPECT_LT(recordsPeak, static_cast<long>(recordsSize / 1024) * kPeakHalves / 2) << recordsSize << " bytes";
}

TEST(Limits, TenMillionLinesRunInConstantMemory) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  {
    std::FILE* f = std::fopen(dir.file("lines.jsonl").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 10000000; ++i) std::fprintf(f, "{\"i\":%d}\n", i % 1000);
    std::fclose(f);
  }
  SpawnOptions options;
  options.argv = {"strandel", "lines.jsonl"};
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 300;
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  options.stdoutDescriptor = devNull;
  SpawnResult r = spawnStrandel(options);
  ::close(devNull);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.peakRssKiB, 16 * 1024);
}

}  // namespace
}  // namespace strandel
