/*
 * Builds input files and the two expected streams in one loop, so argument order, record order and
 * message order agree, then runs the binary once and compares whole streams. A mismatch is
 * reported without stopping, so the streams and the status are each checked.
 */
#include "support/file_runs.h"

#include <gtest/gtest.h>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel::testing {

namespace {

// Outputs can be long: a mismatch is shown around its first differing byte.
void expectSame(const std::string& label, const char* what, const std::string& actual,
                const std::string& expected) {
  if (actual == expected) return;
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // The scan stops at the shorter length at the latest, so `from` is within both strings and
  // substr cannot throw. A difference at byte 200 shows bytes 140 to 259.
  const size_t from = at < 60 ? 0 : at - 60;
  ADD_FAILURE() << label << ": " << what << " differs at byte " << at << " of " << expected.size()
                << " expected (" << actual.size() << " written)\n  expected: ..."
                << ::testing::PrintToString(expected.substr(from, 120)) << "\n  actual:   ..."
                << ::testing::PrintToString(actual.substr(from, 120));
}

}  // namespace

void expectFileCases(const std::string& label, const std::vector<FileCase>& cases,
                     const std::string& prefix, const std::string& prefixRecords) {
  TempDir dir;
  SpawnOptions options;
  options.argv = {"strandel"};
  options.workingDirectory = dir.path();
  std::string out;
  std::string err;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".json";
    dir.write(name, prefix + cases[i].content);
    options.argv.push_back(name);
    // Added even when the case fails: records given before the failure are still expected.
    out += prefixRecords + cases[i].records;
    if (!cases[i].failure.empty())
      err += "Error processing " + name + ": " + cases[i].failure + "\n";
  }
  const SpawnResult r = spawnStrandel(options);
  expectSame(label, "standard output", r.out, out);
  expectSame(label, "standard error", r.err, err);
  EXPECT_EQ(r.exitStatus, 0) << label;
}

}  // namespace strandel::testing
