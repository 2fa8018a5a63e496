// The version line and the usage text of the strandel command.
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

// The name the usage text shows: the first element of the argument vector,
// or "strandel" when the vector is empty.
std::string_view programName(int argc, const char* const* argv);

}  // namespace strandel::cli
