// One run of the binary over several small input files, each with the
// records and the failure it must give, checked together.
#pragma once

#include <string>
#include <vector>

namespace strandel::testing {

struct FileCase {
  std::string content;
  std::string records;  // the output lines the file gives, in order
  std::string failure;  // the text after "Error processing PATH: ", or empty
};

// Writes each case to its own file in a scratch directory, after `prefix`
// (whose records are `prefixRecords`), runs the binary over all of them in
// order, and expects every file's records on standard output, every
// failure as its own message, and status 0. `label` names the run in
// failure messages.
void expectFileCases(const std::string& label, const std::vector<FileCase>& cases,
                     const std::string& prefix = "", const std::string& prefixRecords = "");

}  // namespace strandel::testing
