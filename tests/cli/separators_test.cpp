// What may stand between values, end to end: between top-level values the
// 25 white-space characters of Unicode are skipped, also after the first
// value and deep into a file; inside a top-level array only space, tab, line
// feed and carriage return are, and any other character there is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_runs.h"

namespace strandel {
namespace {

using testing::expectFileCases;
using testing::FileCase;

struct Character {
  const char* name;
  std::string bytes;  // UTF-8
  std::string shown;  // the first byte as error texts show it
};

// Every character of the Unicode White_Space property.
const std::vector<Character> kUnicodeWhiteSpace = {
    {"tab", "\t", "'\\t'"},
    {"line feed", "\n", "'\\n'"},
    {"vertical tab", "\v", "'\\v'"},
    {"form feed", "\f", "'\\f'"},
    {"carriage return", "\r", "'\\r'"},
    {"space", " ", "' '"},
    {"U+0085 next line", "\xC2\x85", "'\xC3\x82'"},
    {"U+00A0 no-break space", "\xC2\xA0", "'\xC3\x82'"},
    {"U+1680 ogham space mark", "\xE1\x9A\x80", "'\xC3\xA1'"},
    {"U+2000 en quad", "\xE2\x80\x80", "'\xC3\xA2'"},
    {"U+2001 em quad", "\xE2\x80\x81", "'\xC3\xA2'"},
    {"U+2002 en space", "\xE2\x80\x82", "'\xC3\xA2'"},
    {"U+2003 em space", "\xE2\x80\x83", "'\xC3\xA2'"},
    {"U+2004 three-per-em space", "\xE2\x80\x84", "'\xC3\xA2'"},
    {"U+2005 four-per-em space", "\xE2\x80\x85", "'\xC3\xA2'"},
    {"U+2006 six-per-em space", "\xE2\x80\x86", "'\xC3\xA2'"},
    {"U+2007 figure space", "\xE2\x80\x87", "'\xC3\xA2'"},
    {"U+2008 punctuation space", "\xE2\x80\x88", "'\xC3\xA2'"},
    {"U+2009 thin space", "\xE2\x80\x89", "'\xC3\xA2'"},
    {"U+200A hair space", "\xE2\x80\x8A", "'\xC3\xA2'"},
    {"U+2028 line separator", "\xE2\x80\xA8", "'\xC3\xA2'"},
    {"U+2029 paragraph separator", "\xE2\x80\xA9", "'\xC3\xA2'"},
    {"U+202F narrow no-break space", "\xE2\x80\xAF", "'\xC3\xA2'"},
    {"U+205F medium mathematical space", "\xE2\x81\x9F", "'\xC3\xA2'"},
    {"U+3000 ideographic space", "\xE3\x80\x80", "'\xC3\xA3'"},
};

// Characters next to those of the set, and others that look like space,
// that are not white space anywhere.
const std::vector<Character> kNotWhiteSpace = {
    {"U+0000", std::string(1, '\0'), "'\\x00'"},
    {"backspace", "\b", "'\\b'"},
    {"U+000E", "\x0E", "'\\x0e'"},
    {"U+001C file separator", "\x1C", "'\\x1c'"},
    {"U+001F unit separator", "\x1F", "'\\x1f'"},
    {"exclamation mark", "!", "'!'"},
    {"U+007F delete", "\x7F", "'\\x7f'"},
    {"U+0084", "\xC2\x84", "'\xC3\x82'"},
    {"U+0086", "\xC2\x86", "'\xC3\x82'"},
    {"U+00A1", "\xC2\xA1", "'\xC3\x82'"},
    {"U+1681", "\xE1\x9A\x81", "'\xC3\xA1'"},
    {"U+180E mongolian vowel separator", "\xE1\xA0\x8E", "'\xC3\xA1'"},
    {"U+1FFF", "\xE1\xBF\xBF", "'\xC3\xA1'"},
    {"U+200B zero width space", "\xE2\x80\x8B", "'\xC3\xA2'"},
    {"U+2027", "\xE2\x80\xA7", "'\xC3\xA2'"},
    {"U+202A", "\xE2\x80\xAA", "'\xC3\xA2'"},
    {"U+202E", "\xE2\x80\xAE", "'\xC3\xA2'"},
    {"U+205E", "\xE2\x81\x9E", "'\xC3\xA2'"},
    {"U+2060 word joiner", "\xE2\x81\xA0", "'\xC3\xA2'"},
    {"U+2FFF", "\xE2\xBF\xBF", "'\xC3\xA2'"},
    {"U+3001", "\xE3\x80\x81", "'\xC3\xA3'"},
    {"U+FEFF byte order mark", "\xEF\xBB\xBF", "'\xC3\xAF'"},
};

// A value and then white space enough that the cases stand well past the
// first read of the file; and the record it gives.
std::string padding() { return "0" + std::string(70000, ' ') + "\n"; }
std::string paddingRecords() { return "0\n"; }

std::string invalid(const std::string& shown, const char* context) {
  return "invalid character " + shown + " " + context;
}

// Each value kind ends the value before the white space in its own way.
std::vector<FileCase> betweenTopLevelValues(const std::string& ws) {
  return {
      {"{\"a\":1}" + ws + "[2,3]" + ws + "\"s\"" + ws + "4" + ws + ws + "true" + ws,
       "{\"a\":1}\n2\n3\n\"s\"\n4\ntrue\n", ""},
      {"null" + ws + "{\"b\":[]}" + ws + ws + ws + "-5.5e1", "null\n{\"b\":[]}\n-55\n", ""},
      {"[]" + ws + "false" + ws + "[{\"c\":\"d\"}]", "false\n{\"c\":\"d\"}\n", ""},
  };
}

TEST(TopLevelSeparators, EveryUnicodeWhiteSpaceIsSkippedAfterAValue) {
  for (const Character& c : kUnicodeWhiteSpace) {
    expectFileCases(c.name, betweenTopLevelValues(c.bytes));
    expectFileCases(std::string(c.name) + " deep in the file", betweenTopLevelValues(c.bytes),
                    padding(), paddingRecords());
  }
}

TEST(TopLevelSeparators, RunsOfMixedWhiteSpaceAreSkipped) {
  const std::vector<FileCase> cases = {
      {"1 \t\xC2\xA0\r\n\xE3\x80\x80 \v2", "1\n2\n", ""},
      {"[1]\xE2\x80\xA8\xE2\x80\xA9\n\f\xC2\x85{\"a\":1}", "1\n{\"a\":1}\n", ""},
      {"\"x\"\r\n\r\n\xE2\x80\x8A\t\t\"y\"\xE1\x9A\x80", "\"x\"\n\"y\"\n", ""},
  };
  expectFileCases("at the start", cases);
  expectFileCases("deep in the file", cases, padding(), paddingRecords());
}

TEST(TopLevelSeparators, OtherCharactersAfterAValueAreErrors) {
  for (const Character& c : kNotWhiteSpace) {
    const std::vector<FileCase> cases = {
        {"1" + c.bytes + "2", "1\n", invalid(c.shown, "looking for beginning of value")},
        {"{\"a\":1} " + c.bytes + " {\"b\":2}", "{\"a\":1}\n",
         invalid(c.shown, "looking for beginning of value")},
        {"[1]\xC2\xA0" + c.bytes + "[2]", "1\n",
         invalid(c.shown, "looking for beginning of value")},
    };
    expectFileCases(c.name, cases);
    expectFileCases(std::string(c.name) + " deep in the file", cases, padding(), paddingRecords());
  }
}

// Space, tab, line feed and carriage return at every place in an array,
// for a general array and for one of small flat objects.
TEST(ArraySeparators, TheFourAsciiSpacesStandAnywhere) {
  for (const std::string ws : {" ", "\t", "\n", "\r", " \t\r\n"}) {
    const std::vector<FileCase> cases = {
        {"[" + ws + "1" + ws + "," + ws + "{\"a\":2}" + ws + "," + ws + "[3]" + ws + "]",
         "1\n{\"a\":2}\n[3]\n", ""},
        {"[" + ws + "{\"a\":1}" + ws + "," + ws + "{\"b\":2}" + ws + "]", "{\"a\":1}\n{\"b\":2}\n",
         ""},
        {"[" + ws + "]", "", ""},
    };
    expectFileCases(::testing::PrintToString(ws), cases);
  }
}

// Between two elements only a comma will do, whatever the elements are.
TEST(ArraySeparators, OnlyACommaSeparatesElements) {
  const std::string comma = "expected comma after array element";
  const std::vector<FileCase> cases = {
      {"[{\"a\":1};{\"b\":2}]", "{\"a\":1}\n", comma},
      {"[{\"a\":1}x{\"b\":2}]", "{\"a\":1}\n", comma},
      {"[{\"a\":1}:{\"b\":2}]", "{\"a\":1}\n", comma},
      {"[{\"a\":1} {\"b\":2}]", "{\"a\":1}\n", comma},
      {"[{\"a\":1},{\"b\":2}.{\"c\":3}]", "{\"a\":1}\n{\"b\":2}\n", comma},
      {"[1;2]", "1\n", comma},
      {"[\"a\"x\"b\"]", "\"a\"\n", comma},
      {"[[1]{\"b\":2}]", "[1]\n", comma},
      {"[1}", "1\n", invalid("'}'", "after array element")},
      {"[{\"a\":1} }", "{\"a\":1}\n", invalid("'}'", "after array element")},
      {"[{\"a\":1},,{\"b\":2}]", "{\"a\":1}\n", invalid("','", "looking for beginning of value")},
  };
  expectFileCases("at the start", cases);
  expectFileCases("deep in the file", cases, padding(), paddingRecords());
}

TEST(ArraySeparators, OtherWhiteSpaceBetweenElementsIsAnError) {
  std::vector<Character> refused(kUnicodeWhiteSpace.begin() + 2, kUnicodeWhiteSpace.begin() + 4);
  refused.insert(refused.end(), kUnicodeWhiteSpace.begin() + 6, kUnicodeWhiteSpace.end());
  refused.push_back(kNotWhiteSpace[3]);  // U+001C
  ASSERT_EQ(refused.size(), 22u);        // all but the four, and one that is none
  for (const Character& c : refused) {
    const std::string beginning = invalid(c.shown, "looking for beginning of value");
    const std::vector<FileCase> cases = {
        {"[" + c.bytes + "1]", "", beginning},
        {"[1," + c.bytes + "2]", "1\n", beginning},
        {"[1" + c.bytes + ",2]", "1\n", "expected comma after array element"},
        {"[1 " + c.bytes + "]", "1\n", "expected comma after array element"},
        {"[\"a\"" + c.bytes + "]", "\"a\"\n", "expected comma after array element"},
        {"[{\"a\":1}, " + c.bytes + "{\"b\":2}]", "{\"a\":1}\n", beginning},
        {"[{\"a\":1}" + c.bytes + ",{\"b\":2}]", "{\"a\":1}\n",
         "expected comma after array element"},
        {"[{\"a\":" + c.bytes + "1}]", "", beginning},
        {"[{" + c.bytes + "\"a\":1}]", "",
         invalid(c.shown, "looking for beginning of object key string")},
    };
    expectFileCases(c.name, cases);
    expectFileCases(std::string(c.name) + " deep in the file", cases, padding(), paddingRecords());
  }
}

}  // namespace
}  // namespace strandel
