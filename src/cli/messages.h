// Every text the strandel command prints of its own: the version line, the
// usage text, the messages that reject a command line and the lines that
// report a failed file or output.
#pragma once

#include <string>
#include <string_view>

namespace strandel::cli {

inline constexpr std::string_view kVersion = "1.0.0";

// "strandel version 1.0.0\n".
std::string versionLine();

// The whole usage text, each line ending in a line feed. `programName` is
// shown exactly as given.
std::string usageText(std::string_view programName);

// The messages that reject a command line (the usage text follows them).
std::string badFlagSyntax(std::string_view argument);
std::string flagNeedsArgument(std::string_view name);
std::string invalidBooleanValue(std::string_view value, std::string_view name);
std::string flagNotDefined(std::string_view name);

// "Error processing PATH: ERROR\n", for an input file that failed.
std::string processingErrorLine(std::string_view path, std::string_view error);

// "Error creating output file: ERROR\n", for a -o file that cannot be made.
std::string creatingOutputErrorLine(std::string_view error);

// The name the usage text shows: the first element of the argument vector,
// or "strandel" when the vector is empty.
std::string_view programName(int argc, const char* const* argv);

}  // namespace strandel::cli
