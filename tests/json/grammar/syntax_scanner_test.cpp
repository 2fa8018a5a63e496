/*
 * Checks the JSON syntax scanner by running each text through it twice over: byte by byte with
 * feed, and in pieces of several sizes with scan. Both paths end in finish, which packs the
 * stopping place, event, failure text and depth into one Outcome, so a single comparison shows
 * whether they agree. scanAllWays joins the two and hands back the byte-by-byte outcome, which the
 * tests then hold against fixed expectations. Other tests feed a scanner directly to look at
 * single events, at the depth, and at what reset clears.
 */
#include "json/grammar/syntax_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/grammar/error_texts.h"
#include "support/mutations.h"

namespace strandel::json {
namespace {

// Where and how the scan of one input stopped, and what a space fed right
// after that (as the stream reader does at the end of its input) gives.
struct Outcome {
  // Counts the byte that stopped the scan too, so that byte is at index fed - 1. It equals the
  // input size when nothing stopped the scan.
  size_t fed = 0;
  // Continue means that the input ran out first, which covers both an unfinished value and a
  // top-level number still waiting for its next byte.
  ScanEvent event = ScanEvent::Continue;
  std::string failure;
  size_t depth = 0;
  ScanEvent spaceAfter = ScanEvent::Continue;

  // Compares every field, so a bulk scan that stops at the right byte but with another message or
  // depth still counts as different.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest prints an Outcome with this when a comparison fails; events appear as their enum
// numbers.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{fed " << o.fed << ", event " << static_cast<int>(o.event) << ", failure \""
            << o.failure << "\", depth " << o.depth << ", space "
            << static_cast<int>(o.spaceAfter) << "}";
}

// Closed comes for inner containers too, so the depth decides. In "[[]]" the third byte gives
// Closed at depth 1 and the scan goes on; the fourth gives it at depth 0 and the value is
// complete.
bool stops(ScanEvent event, const SyntaxScanner& scanner) {
  return event == ScanEvent::End || event == ScanEvent::Error ||
         (event == ScanEvent::Closed && scanner.depth() == 0);
}

// The failure and depth must be read before the space is fed, because that feed moves the scanner
// on. After "tru" there is no failure yet, but the space itself raises one, which belongs in
// spaceAfter only.
Outcome finish(SyntaxScanner& scanner, size_t fed, ScanEvent event) {
  Outcome o;
  o.fed = fed;
  o.event = event;
  o.failure = std::string(scanner.failure().text());
  o.depth = scanner.depth();
  o.spaceAfter = scanner.feed(' ');
  return o;
}

// Resets first, so one scanner can serve run after run. An empty input skips the loop and reports
// Continue with nothing fed.
Outcome feedBytes(SyntaxScanner& scanner, const std::string& input) {
  scanner.reset();
  for (size_t i = 0; i < input.size(); ++i) {
    ScanEvent event = scanner.feed(static_cast<uint8_t>(input[i]));
    if (stops(event, scanner)) return finish(scanner, i + 1, event);
  }
  return finish(scanner, input.size(), ScanEvent::Continue);
}

// The chunk must be above zero, or done would never advance and the loop would not end.
Outcome scanInChunks(SyntaxScanner& scanner, const std::string& input, size_t chunk) {
  scanner.reset();
  size_t done = 0;
  while (done < input.size()) {
    // The last piece takes what is left: ten bytes in chunks of seven give seven, then three.
    size_t size = std::min(chunk, input.size() - done);
    // Each chunk in a buffer of its own size, so a read past it is caught.
    std::unique_ptr<char[]> piece(new char[size]);
    std::memcpy(piece.get(), input.data() + done, size);
    size_t fed = 99;
    // An empty scan between chunks changes nothing.
    EXPECT_EQ(scanner.scan(piece.get(), 0, &fed), ScanEvent::Continue);
    // fed starts at 99, so a 0 here shows that even an empty scan writes it.
    EXPECT_EQ(fed, 0u);
    ScanEvent event = scanner.scan(piece.get(), size, &fed);
    EXPECT_LE(fed, size);
    // There is no depth test here, unlike in stops: scan has to run past inner closing brackets by
    // itself. If it returned at one, this outcome would end early and differ from the byte-by-byte
    // one. fed counts within the piece, so done is added.
    if (event != ScanEvent::Continue) return finish(scanner, done + fed, event);
    // Continue must mean that the whole piece was used, since done moves on by its full size.
    EXPECT_EQ(fed, size);
    done += size;
  }
  return finish(scanner, input.size(), ScanEvent::Continue);
}

// Feeds byte by byte, then scans in several chunkings, and checks that all
// agree. Returns the byte-by-byte outcome.
Outcome scanAllWays(const std::string& input) {
  // One scanner is shared by all the runs, so state that survives a reset would show up as a
  // disagreement.
  SyntaxScanner scanner;
  Outcome byByte = feedBytes(scanner, input);
  // Small chunks put piece borders inside tokens, as when size 3 cuts "true" after "tru". The last
  // size is larger than the input, so everything goes in one call, and it stays above zero for an
  // empty input.
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{16}, size_t{17},
                       size_t{64}, input.size() + 1}) {
    EXPECT_EQ(scanInChunks(scanner, input, chunk), byByte) << "chunk " << chunk;
  }
  return byByte;
}

struct ErrorCase {
  std::string input;
  std::string text;
};

TEST(SyntaxScanner, SyntaxErrorsNameTheOffendingByteAndTheContext) {
  // Bytes from 0x80 up are named singly, as code points: the 0xC2 that begins a UTF-8 no-break
  // space is shown as U+00C2, itself written C3 82. In 01 the zero is already a whole number, so
  // the 1 is reported as following a value, not as part of a number.
  const ErrorCase cases[] = {
      {R"({"k":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {R"({a:1})", "invalid character 'a' looking for beginning of object key string"},
      {R"({'a':1})", "invalid character '\\'' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1])", "invalid character ']' after object key:value pair"},
      {R"({"a":1"b":2})", "invalid character '\"' after object key:value pair"},
      {R"({"a":1:2})", "invalid character ':' after object key:value pair"},
      {R"({"a":1:"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":12345 :"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":"xyz":"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":true:"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":null:"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":[]:"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"a":{"c":1}:"b":2})", "invalid character ':' after object key:value pair"},
      {R"({"k":[1:2]})", "invalid character ':' after array element"},
      {R"({"k":01})", "invalid character '1' after object key:value pair"},
      {R"({"k":[00]})", "invalid character '0' after array element"},
      {R"({"k":-})", "invalid character '}' in numeric literal"},
      {R"({"k":1.})", "invalid character '}' after decimal point in numeric literal"},
      {R"({"k":1e+})", "invalid character '}' in exponent of numeric literal"},
      {R"({"k":1E})", "invalid character '}' in exponent of numeric literal"},
      {R"({"k":.5})", "invalid character '.' looking for beginning of value"},
      {R"({"k":+1})", "invalid character '+' looking for beginning of value"},
      {R"({"k":True})", "invalid character 'T' looking for beginning of value"},
      {R"({"k":nul})", "invalid character '}' in literal null (expecting 'l')"},
      {R"({"k":NaN})", "invalid character 'N' looking for beginning of value"},
      {R"({"k":-Infinity})", "invalid character 'I' in numeric literal"},
      {R"({"k":\})", "invalid character '\\\\' looking for beginning of value"},
      {"{\"k\":\"a\tb\"}", "invalid character '\\t' in string literal"},
      {R"({"k":"\x"})", "invalid character 'x' in string escape code"},
      {R"({"k":"\'"})", "invalid character '\\'' in string escape code"},
      {R"({"k":"\u12G4"})", "invalid character 'G' in \\u hexadecimal character escape"},
      {R"({"k":"\uG"})", "invalid character 'G' in \\u hexadecimal character escape"},
      {R"({"k":"\u1G"})", "invalid character 'G' in \\u hexadecimal character escape"},
      {R"({"k":"\u123"})", "invalid character '\"' in \\u hexadecimal character escape"},
      {"{\"k\":[1,\f2]}", "invalid character '\\f' looking for beginning of value"},
      {"{\"k\":1,\xC2\xA0\"j\":2}",
       "invalid character '\xC3\x82' looking for beginning of object key string"},
      {"{\"k\":\x80}", "invalid character '\\u0080' looking for beginning of value"},
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,]", "invalid character ',' looking for beginning of value"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {R"({"k":tx})", "invalid character 'x' in literal true (expecting 'r')"},
      {R"({"k":trx})", "invalid character 'x' in literal true (expecting 'u')"},
      {R"({"k":trux})", "invalid character 'x' in literal true (expecting 'e')"},
      {R"({"k":fx})", "invalid character 'x' in literal false (expecting 'a')"},
      {R"({"k":fax})", "invalid character 'x' in literal false (expecting 'l')"},
      {R"({"k":falx})", "invalid character 'x' in literal false (expecting 's')"},
      {R"({"k":falsx})", "invalid character 'x' in literal false (expecting 'e')"},
      {R"({"k":nx})", "invalid character 'x' in literal null (expecting 'u')"},
      {R"({"k":nux})", "invalid character 'x' in literal null (expecting 'l')"},
      {R"({"k":TRUE})", "invalid character 'T' looking for beginning of value"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome o = scanAllWays(c.input);
    EXPECT_EQ(o.event, ScanEvent::Error);
    EXPECT_EQ(o.failure, c.text);
    EXPECT_EQ(o.spaceAfter, ScanEvent::Error);
    // The error is raised at the offending byte; nothing after it is fed.
    ASSERT_GT(o.fed, 0u);
    // For {"k":01} the scan stops with fed 7, and index 6 holds the 1 that the message names.
    std::string shown = showByte(static_cast<uint8_t>(c.input[o.fed - 1]));
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(c.text.rfind("invalid character " + shown + " ", 0), 0u) << "stopped at " << shown;
  }
}

TEST(SyntaxScanner, TheFirstFailureStaysUntilReset) {
  SyntaxScanner scanner;
  for (char c : std::string("[x")) scanner.feed(static_cast<uint8_t>(c));
  for (char c : std::string("]}[\"")) EXPECT_EQ(scanner.feed(static_cast<uint8_t>(c)), ScanEvent::Error);
  EXPECT_EQ(scanner.failure().text(), "invalid character 'x' looking for beginning of value");
  size_t fed = 0;
  EXPECT_EQ(scanner.scan("1 2", 3, &fed), ScanEvent::Error);
  // A scanner that has failed still takes one byte of a later scan before it reports the error
  // again.
  EXPECT_EQ(fed, 1u);
  scanner.reset();
  EXPECT_TRUE(scanner.failure().ok());
  EXPECT_EQ(scanner.depth(), 0u);
  EXPECT_EQ(scanner.feed('['), ScanEvent::Continue);
  EXPECT_EQ(scanner.feed(']'), ScanEvent::Closed);
}

// One letter per byte fed: C Continue, X Closed, E End, ! Error.
std::string eventLetters(const std::string& input) {
  // Keeps feeding after End or Closed, unlike feedBytes, so there is one letter for each input
  // byte.
  SyntaxScanner scanner;
  std::string letters;
  for (char c : input) {
    switch (scanner.feed(static_cast<uint8_t>(c))) {
      case ScanEvent::Continue: letters += 'C'; break;
      case ScanEvent::Closed: letters += 'X'; break;
      case ScanEvent::End: letters += 'E'; break;
      case ScanEvent::Error: letters += '!'; break;
    }
  }
  return letters;
}

TEST(SyntaxScanner, ScalarsEndAtTheNextByteAndContainersAtTheirBracket) {
  // A scalar's own last byte gives only Continue, even a closing quotation mark. "01" ends without
  // error at the top level, because the 1 merely follows a finished 0.
  const std::pair<std::string, std::string> cases[] = {
      // A top-level scalar ends at whatever follows it, white space included.
      {"12 ", "CCE"},
      {"0x", "CE"},
      {"01", "CE"},
      {"-0.5e+3]", "CCCCCCCE"},
      {"\"a\" ", "CCCE"},
      {"true,", "CCCCE"},
      {"null\n", "CCCCE"},
      {"false{", "CCCCCE"},
      // A container ends with its closing bracket; the next byte gets End.
      {"[] ", "CXE"},
      {"{} ", "CXE"},
      {"[[],{}] ", "CCXCCXXE"},
      {"{\"a\":[1]}x", "CCCCCCCXXE"},
      {" [ 1 , 2 ] ", "CCCCCCCCCXE"},
      {"[1 ]", "CCCX"},
      {"[1]]", "CCXE"},
      {" \t\r\n7 ", "CCCCCE"},
  };
  for (const auto& [input, letters] : cases) {
    EXPECT_EQ(eventLetters(input), letters) << input;
    // The outcome is dropped; the call is made for the agreement checks inside it.
    scanAllWays(input);
  }
}

TEST(SyntaxScanner, AcceptsValidValuesWholeInAnyChunking) {
  // Strings may hold 0x7F, 0x80 and 0xFF, so UTF-8 is not checked here, and a forty-digit number
  // passes because only its form matters.
  const std::string inputs[] = {
      R"({"a":[1,-2.5,3e10,4E-2,0.0e+0,true,false,null,"x\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"]})",
      R"([ "a long string body that crosses several sixteen-byte blocks \u0041 and more" ])",
      "[\"\x7F\x80\xFF caf\xC3\xA9\", 1234567890123456789012345678901234567890]",
      "{\"\":{},\"k\":[[],[[]]],\"n\":-0}",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    Outcome o = scanAllWays(input);
    EXPECT_EQ(o.event, ScanEvent::Closed);
    EXPECT_EQ(o.fed, input.size());
    EXPECT_EQ(o.spaceAfter, ScanEvent::End);
  }
}

// Random mutations of valid texts: the bulk path must stop where feeding
// byte by byte stops, with the same event, text and nesting.
TEST(SyntaxScanner, ScanAgreesWithFeedOnMutatedInput) {
  const std::string seeds[] = {
      R"({"key": [1, 22.5e-3, "a string long enough to take the wide path", true, null]})",
      R"([ {"a" : "\u12ab\n\"quoted\"" , "b":[ ]} , -0 , 123456789 , false ])",
      "\"plain body with\ttab and \x01 control and \xC3\xA9 accents here\"",
      "  98765.4321e+12  ",
      "\"a top-level string\"  \n",
      "null \t",
      R"([[],{},[[ ]],{"a":{ }},-0,-0.5e-3,0.25,-7,10E+2,false,true,null,"\/"])",
      "[[[[[[[[{\"deep\":[[[[\"x\"]]]]}]]]]]]]]",
  };
  // Mixes structural bytes, letters of the literals and bytes at the edges of the control and
  // ASCII ranges. The array's closing zero is left out by the size passed below.
  const char alphabet[] = " \t\n\r{}[]:,\"\\/-+.0123456789eEtrufalsn\x01\x1f\x7f\x80\xff";
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const int edits = 1 + static_cast<int>(rng() % 3);
    const std::string input = mutated(seeds[round % std::size(seeds)], edits,
                                      {alphabet, sizeof alphabet - 1}, rng);
    SCOPED_TRACE(input);
    // An edited text may be valid or not, so only agreement is checked, not a particular result.
    scanAllWays(input);
    if (HasFailure()) break;
  }
}

TEST(SyntaxScanner, NestingIsLimitedToTenThousandContainers) {
  const std::string inside = "{\"k\":";
  // The object and 9999 arrays make exactly 10000 open containers.
  std::string accepted = inside + std::string(9999, '[') + std::string(9999, ']') + "}";
  Outcome ok = scanAllWays(accepted);
  EXPECT_EQ(ok.event, ScanEvent::Closed);
  EXPECT_EQ(ok.fed, accepted.size());

  std::string tooDeep = inside + std::string(10000, '[') + std::string(10000, ']') + "}";
  Outcome failed = scanAllWays(tooDeep);
  EXPECT_EQ(failed.event, ScanEvent::Error);
  EXPECT_EQ(failed.failure, "invalid character '[' exceeded max depth");
  // The object takes one level, so the 10000th bracket is container 10001. With five bytes before
  // the brackets, fed is 10005.
  EXPECT_EQ(failed.fed, inside.size() + 10000);  // at the last opening bracket

  std::string objects;
  for (int i = 0; i < 10000; ++i) objects += "{\"a\":";
  EXPECT_EQ(scanAllWays(objects + "1" + std::string(10000, '}')).event, ScanEvent::Closed);
  // Objects share the limit with arrays: the added brace fails as it opens, with no closing bytes
  // needed.
  EXPECT_EQ(scanAllWays(objects + "{").failure, "invalid character '{' exceeded max depth");
}

TEST(SyntaxScanner, DepthCountsTheOpenContainers) {
  SyntaxScanner scanner;
  // The bytes spell [{"":[]}]. Quotation marks and the colon leave the depth alone, and a closing
  // bracket has already lowered it when feed returns.
  const std::pair<char, size_t> steps[] = {{'[', 1}, {'{', 2}, {'"', 2}, {'"', 2}, {':', 2},
                                           {'[', 3}, {']', 2}, {'}', 1}, {']', 0}};
  for (auto [byte, depth] : steps) {
    scanner.feed(static_cast<uint8_t>(byte));
    EXPECT_EQ(scanner.depth(), depth) << "after " << byte;
  }
}

}  // namespace
}  // namespace strandel::json
