// Every allocation of a run fails once: the binary converts three small
// files with the Nth allocation failing (malloc, calloc, realloc, operator
// new through malloc, anonymous mmap, mremap; a preloaded library makes
// it), for every N the run reaches. Each run ends by itself, without a
// sanitizer's report, with at most one message: the failing file's "cannot
// allocate memory" (the records of the files before it whole, its own
// records up to the failure, the files after it converted), or, before the
// first file, the one of a run that cannot start.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fault_library.h"
#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnResult;
using testing::TempDir;

struct InputFile {
  std::string name;
  std::string text;
  std::string records;
};

// A file of records the quick lane takes; one that makes the read buffer
// and the record buffer grow from the heap into mappings and remap them
// (a string of 2.5 MB with escapes); one of scalars and nested values.
std::vector<InputFile> inputFiles() {
  std::string body, escaped;
  for (int i = 0; i < 2500000; ++i) {
    body += i % 1000 == 0 ? '<' : 'x';
    escaped += i % 1000 == 0 ? "\\u003c" : "x";
  }
  return {
      {"a.json", R"([{"id":1,"name":"x"},{"b":[1,2.5,"\u00e9"],"a":null}])",
       "{\"id\":1,\"name\":\"x\"}\n{\"a\":null,\"b\":[1,2.5,\"\xC3\xA9\"]}\n"},
      {"b.json", "{\"s\":\"" + body + "\",\"n\":[1,2,3]}\n{\"k\":1}\n[1,2]",
       "{\"n\":[1,2,3],\"s\":\"" + escaped + "\"}\n{\"k\":1}\n1\n2\n"},
      {"c.json", R"("last" 42 {"z":{"y":[true,false]},"a":-0.0})",
       "\"last\"\n42\n{\"a\":-0,\"z\":{\"y\":[true,false]}}\n"},
  };
}

// Whether `text` is made of whole lines of `records`, from its start.
bool isWholeLinesPrefix(const std::string& text, const std::string& records) {
  return records.compare(0, text.size(), text) == 0 &&
         (text.empty() || text.back() == '\n');
}

class AllocationFaults : public ::testing::Test {
 protected:
  // Runs the binary over the three files into out.jsonl with the Nth
  // allocation failing (0: none); returns the result and the fault log.
  SpawnResult runFailing(const TempDir& dir, long n, std::string& log) {
    const std::string logPath = dir.file("faults.log");
    std::filesystem::remove(logPath);
    std::filesystem::remove(dir.file("out.jsonl"));
    testing::SpawnOptions options;
    options.argv = {"strandel", "-o", "out.jsonl", "a.json", "b.json", "c.json"};
    options.workingDirectory = dir.path();
    // The library comes first, to be the allocator the program calls; a
    // sanitizer's runtime, which then is not the first, is told so.
    const std::string sanitizer = STRANDEL_PRELOAD_FIRST;
    options.environment = {
        "LD_PRELOAD=" + testing::faultLibrary() + (sanitizer.empty() ? "" : ":" + sanitizer),
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1",
        "FAULTS_ALLOC=" + std::to_string(n), "FAULTS_LOG=" + logPath};
    SpawnResult r = testing::spawnStrandel(options);
    log = std::filesystem::exists(logPath) ? testing::readFile(logPath) : "";
    return r;
  }
};

TEST_F(AllocationFaults, EveryAllocationFailsOnceAndOnlyThatFileFails) {
  TempDir dir;
  const std::vector<InputFile> files = inputFiles();
  std::string all;
  for (const InputFile& f : files) {
    dir.write(f.name, f.text);
    all += f.records;
  }

  // A run without a fault: every record, and the count of allocations.
  std::string log;
  SpawnResult clean = runFailing(dir, 0, log);
  ASSERT_EQ(clean.exitStatus, 0);
  ASSERT_EQ(clean.err, "");
  ASSERT_TRUE(testing::readFile(dir.file("out.jsonl")) == all);
  const size_t counted = log.rfind("allocations ");
  ASSERT_NE(counted, std::string::npos) << log;
  const long total = std::stol(log.substr(counted + 12));
  // Reading, building and writing 2.5 MB allocate; fewer would mean the
  // library is not the allocator the program calls.
  ASSERT_GE(total, 10);

  std::map<std::string, int> failures;  // by the message's file, or "start"
  std::map<std::string, int> failedBy;  // by the function that failed
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    const SpawnResult r = runFailing(dir, n, log);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.err;
    const size_t made = log.find("alloc " + std::to_string(n) + " ");
    ASSERT_NE(made, std::string::npos) << "the fault was not made:\n" << log;
    const std::string line = log.substr(made, log.find('\n', made) - made);
    ++failedBy[line.substr(line.rfind(' ') + 1)];
    const std::string out = std::filesystem::exists(dir.file("out.jsonl"))
                                ? testing::readFile(dir.file("out.jsonl"))
                                : "";
    if (r.err.empty()) {
      // The failure was met where there is a way without the memory.
      EXPECT_EQ(r.exitStatus, 0);
      EXPECT_TRUE(out == all);
      continue;
    }
    if (r.err == "Error creating output file: cannot allocate memory\n") {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(out, "");
      ++failures["start"];
      continue;
    }
    EXPECT_EQ(r.exitStatus, 0);
    bool named = false;
    std::string before;
    for (size_t i = 0; i < files.size(); ++i) {
      if (r.err != "Error processing " + files[i].name + ": cannot allocate memory\n") {
        before += files[i].records;
        continue;
      }
      named = true;
      ++failures[files[i].name];
      std::string after;
      for (size_t j = i + 1; j < files.size(); ++j) after += files[j].records;
      // The files before whole, this one's records up to the failure, the
      // files after whole.
      ASSERT_GE(out.size(), before.size() + after.size());
      EXPECT_TRUE(out.compare(0, before.size(), before) == 0);
      EXPECT_TRUE(out.compare(out.size() - after.size(), after.size(), after) == 0);
      const std::string own = out.substr(before.size(), out.size() - before.size() - after.size());
      EXPECT_TRUE(isWholeLinesPrefix(own, files[i].records)) << own.substr(0, 200);
      break;
    }
    EXPECT_TRUE(named) << "unexpected messages:\n" << r.err;
  }
  // Each file's conversion met a failure of its own, and the buffers'
  // mappings and remappings failed too (a build of the portable forms only
  // maps afresh instead of remapping).
  for (const InputFile& f : files) EXPECT_GT(failures[f.name], 0) << f.name;
  std::vector<std::string> kinds = {"malloc", "realloc", "mmap"};
  if (!STRANDEL_PORTABLE_ONLY) kinds.push_back("mremap");
  for (const std::string& kind : kinds) EXPECT_GT(failedBy[kind], 0) << kind;
}

}  // namespace
}  // namespace strandel
