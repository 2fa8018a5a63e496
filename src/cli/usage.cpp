#include "cli/usage.h"

namespace strandel::cli {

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

std::string_view programName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return "strandel";
  return argv[0];
}

}  // namespace strandel::cli
