/*
 * Checks quote() against exact expected output and isPrintable() at chosen code points. Each row
 * of the first table holds a text and its quoted form, which one parameterized test compares byte
 * for byte; the second test walks pairs of a code point and the expected answer. The two tables
 * agree where they meet: U+00A0 and U+10FFFF are not printable and come out escaped, while U+FFFD
 * and U+1F600 are printable and come out as they are.
 */
#include "base/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel {
namespace {

// The name becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. The texts are std::string because one of them contains a zero
// byte.
struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesText) { EXPECT_EQ(quote(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTest,
    ::testing::Values(QuoteCase{"Empty", "", "\"\""},
                      QuoteCase{"PlainAscii", "yes no", "\"yes no\""},
                      QuoteCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      QuoteCase{"NamedControls", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
                      QuoteCase{"OtherControlsAsHex", std::string("\x00\x01\x1b\x1f", 4),
                                "\"\\x00\\x01\\x1b\\x1f\""},
                      QuoteCase{"Delete", "\x7f", "\"\\x7f\""},
                      QuoteCase{"C1ControlAsU", "\xc2\x80\xc2\x9f", "\"\\u0080\\u009f\""},
                      QuoteCase{"NoBreakSpaceIsNotPrintable", "\xc2\xa0", "\"\\u00a0\""},
                      QuoteCase{"SoftHyphenIsFormat", "\xc2\xad", "\"\\u00ad\""},
                      QuoteCase{"LetterMarkNumberSymbol",
                                "\xc3\xa9"
                                "e\xcc\x81"
                                "\xd9\xa3"
                                "\xe2\x82\xac",
                                "\"\xc3\xa9"
                                "e\xcc\x81"
                                "\xd9\xa3"
                                "\xe2\x82\xac\""},
                      QuoteCase{"LineSeparator", "\xe2\x80\xa8", "\"\\u2028\""},
                      QuoteCase{"ZeroWidthSpace", "\xe2\x80\x8b", "\"\\u200b\""},
                      QuoteCase{"UnassignedBmp", "\xcd\xb8", "\"\\u0378\""},
                      QuoteCase{"PrivateUse", "\xee\x80\x80", "\"\\ue000\""},
                      QuoteCase{"ReplacementCharacterItself", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
                      QuoteCase{"AstralPrintable", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
                      QuoteCase{"AstralFormat", "\xf3\xa0\x80\x81", "\"\\U000e0001\""},
                      QuoteCase{"AstralUnassigned", "\xf4\x8f\xbf\xbf", "\"\\U0010ffff\""},
                      QuoteCase{"InvalidLeadByte",
                                "\xff"
                                "a",
                                "\"\\xffa\""},
                      QuoteCase{"LoneContinuation", "\x80", "\"\\x80\""},
                      QuoteCase{"OverlongSlash", "\xc0\xaf", "\"\\xc0\\xaf\""},
                      QuoteCase{"EncodedSurrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
                      QuoteCase{"AboveMaximum", "\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
                      QuoteCase{"TruncatedBeforeAscii", "\xe2\x82(", "\"\\xe2\\x82(\""},
                      QuoteCase{"TruncatedAtEnd", "x\xf0\x9f\x98", "\"x\\xf0\\x9f\\x98\""}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

TEST(PrintableTest, CategoryBoundaries) {
  struct Case {
    char32_t c;
    bool printable;
  };
  // Several entries are neighbours on either side of a change, such as 0x7E and 0x7F or 0x3000 and
  // 0x3001. The last one, 0x110000, lies past the end of Unicode and must still get an answer.
  const Case cases[] = {
      {0x1F, false},     {0x20, true},    {0x7E, true},    {0x7F, false},   {0xA0, false},
      {0xA1, true},      {0x3000, false}, {0x3001, true},  {0x4E00, true},  {0x9FFF, true},
      {0xAC00, true},    {0xD7A3, true},  {0xD800, false}, {0xFEFF, false}, {0xFFFD, true},
      {0xFFFE, false},   {0x1F600, true}, {0x20000, true}, {0xE0100, true}, {0x10FFFF, false},
      {0x110000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPrintable(c.c), c.printable) << "U+" << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace strandel
