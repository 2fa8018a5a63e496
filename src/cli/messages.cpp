// The texts the command prints of its own.
#include "cli/messages.h"

#include "base/quoted_text.h"

namespace strandel::cli {

// Builds the command's own messages as strings and prints none of them. The version line, the
// usage text and the two error lines end in a line feed; the messages that reject a command line
// do not, so their printer has to add it. Caller's text goes in unchanged, except a rejected
// boolean value, which passes through quote.
std::string versionLine() {
  std::string line = "strandel version ";
  line.append(kVersion).append("\n");
  return line;
}

std::string usageText(std::string_view programName) {
  std::string text = versionLine();
  text.append("Usage: ").append(programName).append(" [options] <file1.json> <file2.json> ...\n");
  // Options are listed by name in byte order; each help text sits on its own
  // line after four blanks and a tab.
  text.append(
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
      "This tool is free-to-use for any purpose.\n");
  return text;
}

std::string badFlagSyntax(std::string_view argument) {
  return "bad flag syntax: " + std::string(argument);
}

std::string flagNeedsArgument(std::string_view name) {
  // The dash is added here, so `name` comes without any: the parser strips them, and both -o and
  // --o are reported as -o.
  return "flag needs an argument: -" + std::string(name);
}

std::string invalidBooleanValue(std::string_view value, std::string_view name) {
  // quote supplies the double quotes: -version=maybe gives invalid boolean value "maybe" for
  // -version: parse error.
  return "invalid boolean value " + quote(value) + " for -" + std::string(name) + ": parse error";
}

std::string flagNotDefined(std::string_view name) {
  return "flag provided but not defined: -" + std::string(name);
}

std::string processingErrorLine(std::string_view path, std::string_view error) {
  std::string line = "Error processing ";
  line.append(path).append(": ").append(error).append("\n");
  return line;
}

std::string creatingOutputErrorLine(std::string_view error) {
  std::string line = "Error creating output file: ";
  line.append(error).append("\n");
  return line;
}

std::string_view programName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return "strandel";
  // The view borrows the argument's own characters, so it must not outlive them.
  return argv[0];
}

}  // namespace strandel::cli
