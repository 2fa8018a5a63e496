/*
 * Checks in-process how an argument list becomes a run with its options, a rejection with its
 * message, or a request for help. Two tables feed parameterized tests, one for accepted lines and
 * one for refused ones; loops cover the boolean and help spellings. These tests go through one
 * small helper into the parser and look at the outcome first, since it decides whether the options
 * or the rejection text matter. The name the program goes by is checked separately, on a raw
 * argument array.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"

namespace strandel::cli {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// Takes the arguments without the program name. The vector is gone once this returns, but the
// characters its views point at belong to the caller: literals in the tables, a named string in
// the loops.
ParsedCommandLine parse(std::vector<std::string_view> arguments) {
  return parseCommandLine(arguments);
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Empty both when -o is absent and when it is given an empty value, so these cases do not tell
  // the two apart.
  std::string outputFile;
  bool showVersion;
  std::vector<std::string> inputFiles;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would show the struct as raw bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTest, ParsesOptionsAndInputs) {
  const AcceptedCase& c = GetParam();
  const ParsedCommandLine parsed = parse(c.arguments);
  // Stops here on another outcome, as the options would then mean nothing, and shows the rejection
  // text as the reason.
  ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.rejection;
  EXPECT_EQ(parsed.options.outputFile, c.outputFile);
  EXPECT_EQ(parsed.options.showVersion, c.showVersion);
  EXPECT_EQ(parsed.options.inputFiles, c.inputFiles);
}

// -o consumes the next argument whatever it looks like, while -version takes a value only after an
// equals sign: in "-version false a" the word false is the first input. The first "--" is dropped,
// so "-- -o --" leaves the inputs "-o" and "--"; a lone "-" or an empty argument also ends the
// options but stays as an input.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedTest,
    ::testing::Values(
        AcceptedCase{"Nothing", {}, "", false, {}},
        AcceptedCase{"OnlyInputs", {"a.json", "b.json"}, "", false, {"a.json", "b.json"}},
        AcceptedCase{
            "OutputSeparate", {"-o", "out.jsonl", "a.json"}, "out.jsonl", false, {"a.json"}},
        AcceptedCase{"OutputTwoDashesAttached", {"--o=x", "a"}, "x", false, {"a"}},
        AcceptedCase{"OutputAttachedEmpty", {"-o=", "a"}, "", false, {"a"}},
        AcceptedCase{"OutputSeparateEmpty", {"-o", "", "a"}, "", false, {"a"}},
        AcceptedCase{"OutputTakesDoubleDash", {"-o", "--", "a"}, "--", false, {"a"}},
        AcceptedCase{
            "OutputTakesDashedArgument", {"-o", "-version", "a"}, "-version", false, {"a"}},
        AcceptedCase{"OutputValueKeepsLaterEquals", {"-o=a=b", "x"}, "a=b", false, {"x"}},
        AcceptedCase{
            "LastOutputWins", {"-o", "a.jsonl", "-o", "b.jsonl", "x"}, "b.jsonl", false, {"x"}},
        AcceptedCase{"VersionBare", {"-version", "false", "a"}, "", true, {"false", "a"}},
        AcceptedCase{"VersionTwoDashes", {"--version"}, "", true, {}},
        AcceptedCase{"VersionFalse", {"-version=false", "a"}, "", false, {"a"}},
        AcceptedCase{"VersionLastWins", {"-version", "-version=0"}, "", false, {}},
        AcceptedCase{"DoubleDashEndsAndIsDropped", {"--", "-o", "--"}, "", false, {"-o", "--"}},
        AcceptedCase{"LoneDashEnds", {"-", "-version"}, "", false, {"-", "-version"}},
        AcceptedCase{"EmptyArgumentEnds", {"", "-version"}, "", false, {"", "-version"}},
        AcceptedCase{"OptionAfterInputIsInput",
                     {"a.json", "-o", "out.jsonl"},
                     "",
                     false,
                     {"a.json", "-o", "out.jsonl"}}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, and each name must be unique
      // within the suite.
      return std::string(info.param.name);
    });

TEST(VersionSwitchTest, AcceptsEachBooleanSpelling) {
  for (std::string_view spelling : {"1", "t", "T", "TRUE", "true", "True"}) {
    // A named string, because the view handed to the parser must not outlive its characters.
    const std::string argument = "-version=" + std::string(spelling);
    const ParsedCommandLine parsed = parse({argument});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << argument;
    EXPECT_TRUE(parsed.options.showVersion) << argument;
  }
  for (std::string_view spelling : {"0", "f", "F", "FALSE", "false", "False"}) {
    const std::string argument = "-version=" + std::string(spelling);
    // The leading -version turns the switch on first, so a false result proves that the spelling
    // was applied and is not just the default.
    const ParsedCommandLine parsed = parse({"-version", argument});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << argument;
    EXPECT_FALSE(parsed.options.showVersion) << argument;
  }
}

struct RejectedCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Compared whole. An unknown flag is named with one dash and without its value, so "--x=5" gives
  // "-x", but a syntax error repeats the argument as typed, as in "---o".
  std::string message;
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

class RejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedTest, RejectsWithMessage) {
  const ParsedCommandLine parsed = parse(GetParam().arguments);
  EXPECT_EQ(parsed.outcome, Outcome::Rejected);
  EXPECT_EQ(parsed.rejection, GetParam().message);
}

// The bad boolean value is quoted with escapes: a quote, a line feed and the byte 0xff come out as
// \", \n and \xff.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedTest,
    ::testing::Values(
        RejectedCase{"Undefined", {"-x", "a.json"}, "flag provided but not defined: -x"},
        RejectedCase{
            "UndefinedWithValue", {"--x=5", "a.json"}, "flag provided but not defined: -x"},
        RejectedCase{"UndefinedUpperCase", {"-O", "a"}, "flag provided but not defined: -O"},
        RejectedCase{"OutputWithoutValue", {"-o"}, "flag needs an argument: -o"},
        RejectedCase{
            "OutputTwoDashesWithoutValue", {"-version", "--o"}, "flag needs an argument: -o"},
        RejectedCase{"VersionBadValue",
                     {"-version=yes", "a.json"},
                     "invalid boolean value \"yes\" for -version: parse error"},
        RejectedCase{"VersionEmptyValue",
                     {"-version=", "a.json"},
                     "invalid boolean value \"\" for -version: parse error"},
        RejectedCase{"VersionValueQuoted",
                     {"--version=a\"\n\xff"},
                     "invalid boolean value \"a\\\"\\n\\xff\" for -version: parse error"},
        RejectedCase{"ThreeDashes", {"---o", "x.json"}, "bad flag syntax: ---o"},
        RejectedCase{"EqualsFirst", {"-=x"}, "bad flag syntax: -=x"},
        RejectedCase{"TwoDashesEqualsFirst", {"--=x"}, "bad flag syntax: --=x"},
        RejectedCase{"FirstRejectionWins", {"-y", "-x"}, "flag provided but not defined: -y"}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) {
      return std::string(info.param.name);
    });

TEST(HelpTest, EverySpellingAsksForHelp) {
  for (std::string_view argument : {"-h", "-help", "--help", "--h", "-help=1", "-h=", "--help=x"}) {
    EXPECT_EQ(parse({argument, "a.json"}).outcome, Outcome::Help) << argument;
  }
  // Options accepted earlier do not hold help back.
  EXPECT_EQ(parse({"-version", "-h"}).outcome, Outcome::Help);
  // Help stops parsing, so a later fault is never reached.
  EXPECT_EQ(parse({"-help", "-x"}).outcome, Outcome::Help);
  // Order decides: the unknown flag comes first, so help is never reached.
  EXPECT_EQ(parse({"-x", "-help"}).outcome, Outcome::Rejected);
}

TEST(ProgramNameTest, FirstArgumentOrDefault) {
  const char* argv[] = {"./bin/strandel", "a.json", nullptr};
  EXPECT_EQ(programName(2, argv), "./bin/strandel");
  // An argument count of zero leaves only the terminating null, so there is no first argument to
  // read and the default name is expected.
  const char* empty[] = {nullptr};
  EXPECT_EQ(programName(0, empty), "strandel");
}

}  // namespace
}  // namespace strandel::cli
