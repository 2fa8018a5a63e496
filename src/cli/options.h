// Command-line option parsing: the options of a run, a help request, or the
// message that rejects the command line. Nothing is printed here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel::cli {

struct Options {
  std::string outputFile;               // -o; empty means standard output
  bool showVersion = false;             // -version
  std::vector<std::string> inputFiles;  // the arguments left after the options
};

struct ParsedCommandLine {
  enum class Outcome { Run, Help, Rejected };

  Outcome outcome = Outcome::Run;
  Options options;        // meaningful for Run
  std::string rejection;  // the message line, without its line feed, for Rejected
};

// Parses the arguments that follow the program's name. Options end at the
// first argument that is not one (including a lone "-" and an empty
// argument) and after "--", which is dropped. The last occurrence of an
// option wins.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments);

}  // namespace strandel::cli
