// Parsing the command line.
#include "cli/options.h"

#include <array>
#include <optional>

#include "cli/messages.h"

namespace strandel::cli {
namespace {

// Turns the argument list into options, a help request or a rejection. parseCommandLine reads from
// the left and stops at the first argument that is not an option; what remains becomes the input
// files. Help and errors return at once, so later arguments are not looked at, and a rejection is
// a fresh result that drops the options read so far.
ParsedCommandLine rejected(std::string message) {
  ParsedCommandLine result;
  result.outcome = ParsedCommandLine::Outcome::Rejected;
  result.rejection = std::move(message);
  return result;
}

// Spellings must match exactly: "tRUE" and an empty value give nullopt, which the caller turns
// into a rejection.
std::optional<bool> parseSwitchValue(std::string_view value) {
  constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  constexpr std::array<std::string_view, 6> kFalse = {"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view spelling : kTrue) {
    if (value == spelling) return true;
  }
  for (std::string_view spelling : kFalse) {
    if (value == spelling) return false;
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  ParsedCommandLine result;
  Options& options = result.options;
  size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    if (argument.size() < 2 || argument[0] != '-') break;
    ++next;
    if (argument == "--") break;

    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    // `name` has at least one character here, since a lone "-" and "--" have already left the
    // loop. This refuses "---o" and "-=x".
    if (name[0] == '-' || name[0] == '=') {
      return rejected(badFlagSyntax(argument));
    }
    std::optional<std::string_view> attached;
    // Splits at the first '=', so -o=a=b has the value "a=b". With -o= the value is present but
    // empty, and the next argument is not consumed.
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    if (name == "o") {
      if (attached) {
        options.outputFile = std::string(*attached);
      } else if (next < arguments.size()) {
        // The next argument is the value whatever it looks like, even "--".
        options.outputFile = std::string(arguments[next++]);
      } else {
        return rejected(flagNeedsArgument(name));
      }
    } else if (name == "version") {
      // A switch takes a value only after '=': in "-version false" the switch is on and "false"
      // becomes an input file.
      if (!attached) {
        options.showVersion = true;
      } else if (const std::optional<bool> value = parseSwitchValue(*attached)) {
        options.showVersion = *value;
      } else {
        return rejected(invalidBooleanValue(*attached, name));
      }
    } else if (name == "h" || name == "help") {
      result.outcome = ParsedCommandLine::Outcome::Help;
      return result;
    } else {
      return rejected(flagNotDefined(name));
    }
  }
  options.inputFiles.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  return result;
}

}  // namespace strandel::cli
