#include "json/build/value_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/grammar/syntax_scanner.h"
#include "support/mutations.h"
#include "support/value_text.h"

namespace strandel::json {
namespace {

constexpr size_t kPadding = 64;

// What parsing one text gave: the status, and once built the end and the
// record.
struct Parsed {
  ParseStatus status = ParseStatus::Refused;
  size_t end = 0;
  std::string record;
  std::string rangeError;
};

// Parses `input` handed over in growing prefixes of `chunk` bytes, each in
// a buffer of its own (so a cut text moves, as the reader's buffer does),
// with `kPadding` readable bytes after it.
Parsed parseInChunks(JsonDocument& doc, const std::string& input, size_t chunk,
                     TextEnd textEnd = TextEnd::MoreMayFollow, char padding = 'x',
                     KeyMemory* keys = nullptr) {
  KeyMemory fresh;
  LaneTries tries;
  ValueParser parser(doc, keys != nullptr ? *keys : fresh, tries);
  std::vector<std::unique_ptr<char[]>> buffers;  // earlier texts stay alive, as strings may not point there
  size_t given = 0;
  Parsed parsed;
  for (;;) {
    given = std::min(input.size(), given + chunk);
    buffers.emplace_back(new char[given + kPadding]);
    std::memcpy(buffers.back().get(), input.data(), given);
    std::memset(buffers.back().get() + given, padding, kPadding);
    parsed.status = parser.parse({buffers.back().get(), given}, kPadding,
                                 given == input.size() ? textEnd : TextEnd::MoreMayFollow);
    if (parsed.status != ParseStatus::Cut || given == input.size()) break;
  }
  if (parsed.status == ParseStatus::Built) {
    parsed.end = parser.end();
    Error range = parser.takeRangeError();
    if (range.ok()) {
      appendValueText(parsed.record, doc.root());
    } else {
      parsed.rangeError = std::string(range.text());
    }
  }
  return parsed;
}

Parsed parseWhole(const std::string& input, TextEnd textEnd = TextEnd::MoreMayFollow) {
  JsonDocument doc;
  return parseInChunks(doc, input, input.size() + 1, textEnd);
}

struct Case {
  std::string input;
  ParseStatus status;
  size_t end;          // when built
  std::string record;  // when built
};

TEST(ValueParser, BuildsCutsAndRefusesAsTheGrammarSays) {
  using enum ParseStatus;
  const Case cases[] = {
      {R"({"b":1,"a":[true,null,false]})", Built, 29, R"({"a":[true,null,false],"b":1})"},
      {" \t\n\r[1, 2.50 ,\"<x>\"]  x", Built, 20, R"([1,2.5,"\u003cx\u003e"])"},
      {R"({ "k" : { } , "j" : [ ] })", Built, 25, R"({"j":[],"k":{}})"},
      {"\"abc\"x", Built, 5, R"("abc")"},
      {"12 ", Built, 2, "12"},
      {"-0.0e0]", Built, 6, "-0"},
      // Literals that are their own text are kept; the others are rewritten.
      {"[-51.052708,0.000001,0.0000001,123456789012345,1234567890123456789,1E2]", Built, 71,
       "[-51.052708,0.000001,1e-7,123456789012345,1234567890123456800,100]"},
      // Runs of numbers in an array, and what breaks one off.
      {"[1,-2.50,3e2,0.30000000000000004,1.0000000000000002,2 ,4,[5,6]]", Built, 63,
       "[1,-2.5,300,0.30000000000000004,1.0000000000000002,2,4,[5,6]]"},
      {"[1,2,01]", Refused, 0, ""},
      {"[1,2-3]", Refused, 0, ""},
      {"[1,2,-]", Refused, 0, ""},
      {"[1,2,3", Cut, 0, ""},
      {"[1,2,", Cut, 0, ""},
      // Objects inside a value, records and others.
      {R"([{"b":1,"a":{"d":[2,1],"c":"<"}},{"a":1,"a":2},{"b":{},"a":[{"y":1,"x":2}]}])", Built, 76,
       R"([{"a":{"c":"\u003c","d":[2,1]},"b":1},{"a":2},{"a":[{"x":2,"y":1}],"b":{}}])"},
      {R"({"r":[{"b":1,"a":1.0},{"b":"x","a":[1,)", Cut, 0, ""},
      {R"({"r":[{"b":1,"a":1.0},{"b":"x",}]})", Refused, 0, ""},
      {"true,", Built, 4, "true"},
      {R"(["\u00e9\uD83D\uDE00\n\/"])", Built, 26, "[\"\xC3\xA9\xF0\x9F\x98\x80\\n/\"]"},
      // Cut: the text may go on.
      {"\"abc\"", Cut, 0, ""},
      {"12", Cut, 0, ""},
      {"[12", Cut, 0, ""},
      {"{\"a\":1", Cut, 0, ""},
      {"{\"a\":", Cut, 0, ""},
      {"{\"a\"", Cut, 0, ""},
      {"{\"a", Cut, 0, ""},
      {"[tru", Cut, 0, ""},
      {"[\"ab\\", Cut, 0, ""},
      {"[\"ab\\u00", Cut, 0, ""},
      {"[1.", Cut, 0, ""},
      {"[1e+", Cut, 0, ""},
      {"  ", Cut, 0, ""},
      // Refused: not JSON.
      {R"({"a" 1})", Refused, 0, ""},
      {"[1,]", Refused, 0, ""},
      {"{,}", Refused, 0, ""},
      {"{\"a\":1,}", Refused, 0, ""},
      {"[01]", Refused, 0, ""},
      {"[1.]", Refused, 0, ""},
      {"[1.e5]", Refused, 0, ""},
      {"[-]", Refused, 0, ""},
      {"[1e]", Refused, 0, ""},
      {"[\"a\x01\"]", Refused, 0, ""},
      {"[\"a\tb\"]", Refused, 0, ""},
      {"[\"<\x1f\"]", Refused, 0, ""},
      {"[\"\xC3\xA9\x0a\"]", Refused, 0, ""},
      {R"(["\q"])", Refused, 0, ""},
      {R"(["\u12G4"])", Refused, 0, ""},
      {R"(["\uD83D\uDEZ0"])", Refused, 0, ""},
      {"[truex]", Refused, 0, ""},
      {"[nul]", Refused, 0, ""},
      {"[1 2]", Refused, 0, ""},
      {"]", Refused, 0, ""},
      {"{\"a\":1]", Refused, 0, ""},
      {"[1}", Refused, 0, ""},
      {"[\x80]", Refused, 0, ""},
      {"{1:2}", Refused, 0, ""},
      {"+1", Refused, 0, ""},
      // After a member's value only a comma or the closing brace.
      {R"({"a":1:2})", Refused, 0, ""},
      {R"({"a":1:"b":2})", Refused, 0, ""},
      {R"({"a":"x":"b":2})", Refused, 0, ""},
      {R"({"a":true :"b":2})", Refused, 0, ""},
      {R"({"a":[]:"b":2})", Refused, 0, ""},
      {R"([{"a":{}:"b":2}])", Refused, 0, ""},
      // A key met before in the same value, at the longest length kept and
      // one past it: the byte after its quotation mark must be its colon.
      {R"({"abcdefghijklmn":1,"abcdefghijklmn";2})", Refused, 0, ""},
      {R"({"abcdefghijklmno":1,"abcdefghijklmno";2})", Refused, 0, ""},
      {R"({"abcdefghijklmno":1,"abcdefghijklmno"2})", Refused, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed p = parseWhole(c.input);
    EXPECT_EQ(p.status, c.status);
    if (c.status == ParseStatus::Built) {
      EXPECT_EQ(p.end, c.end);
      EXPECT_EQ(p.record, c.record);
    }
  }
}

// A run of numbers in an array ends where no literal follows a comma:
// another kind of element, white space, a bracket where the grammar wants
// an element, or the end of the text. Each follows a number here with
// more than 32 bytes of text after the comma, where the quick token looks
// at it, and right at the end of the text, where it does not.
TEST(ValueParser, RunsOfNumbersEndWhereNoLiteralFollowsAComma) {
  using enum ParseStatus;
  const std::string tail = ",0.1234567890123456789,\"padding past one block of text\"]";
  struct Row {
    std::string element;   // after "[12," and before the tail
    ParseStatus status;
    std::string record;    // when built
  };
  const Row rows[] = {
      {"\"x\"", Built, "[12,\"x\",0.12345678901234568,\"padding past one block of text\"]"},
      {" -3", Built, "[12,-3,0.12345678901234568,\"padding past one block of text\"]"},
      {"[4,5]", Built, "[12,[4,5],0.12345678901234568,\"padding past one block of text\"]"},
      {"{\"k\":6}", Built, "[12,{\"k\":6},0.12345678901234568,\"padding past one block of text\"]"},
      {"true", Built, "[12,true,0.12345678901234568,\"padding past one block of text\"]"},
      {"-", Refused, ""},
      {"-x", Refused, ""},
      {"]", Refused, ""},
      {",", Refused, ""},
  };
  for (const Row& row : rows) {
    const std::string input = "[12," + row.element + tail;
    SCOPED_TRACE(input);
    const Parsed p = parseWhole(input, TextEnd::Whole);
    EXPECT_EQ(p.status, row.status);
    if (row.status == Built) {
      EXPECT_EQ(p.end, input.size());
      EXPECT_EQ(p.record, row.record);
    }
  }
  // The comma as the last byte of the text, after a long run.
  std::string run = "[1";
  for (int i = 0; i < 20; ++i) run += ",2.5";
  EXPECT_EQ(parseWhole(run + ",").status, Cut);
  EXPECT_EQ(parseWhole(run + ",", TextEnd::Whole).status, Refused);
  const Parsed closed = parseWhole(run + ",3]", TextEnd::Whole);
  EXPECT_EQ(closed.status, Built);
  EXPECT_EQ(closed.record, run + ",3]");
}

// Keys met in earlier values of the same stream are matched again by
// their bytes, quotation mark and colon: escaped keys, keys that differ by
// a byte or a length, white space before the colon, and texts cut right
// after a key met before are each parsed as themselves.
TEST(ValueParser, KeysMetBeforeAreParsedAsThemselves) {
  JsonDocument doc;
  KeyMemory keys;  // one for all, so the keys met carry over
  const std::vector<std::pair<std::string, std::string>> texts = {
      {R"({"a<b":1,"name":2,"abcdefghijklmn":3})", R"({"a\u003cb":1,"abcdefghijklmn":3,"name":2})"},
      {R"({"a<b":3,"names":4,"name" :5,"nam":6})", R"({"a\u003cb":3,"nam":6,"name":5,"names":4})"},
      {R"([{"name":1},{"abcdefghijklmn":{"name":[]}},{"abcdefghijklmo":2}])",
       R"([{"name":1},{"abcdefghijklmn":{"name":[]}},{"abcdefghijklmo":2}])"},
      {R"({"name":1,"name":2})", R"({"name":2})"},
      // At the longest length kept, one short of it and one past it, met
      // again with white space before the colon.
      {R"({"abcdefghijklmn":1,"abcdefghijklmn" :2})", R"({"abcdefghijklmn":2})"},
      {R"({"abcdefghijklmno":1,"abcdefghijklmno" :2})", R"({"abcdefghijklmno":2})"},
      {R"({"abcdefghijklm":1,"abcdefghijklm"	:2})", R"({"abcdefghijklm":2})"},
      {R"({"abcdefghijklmno":3,"abcdefghijklmno":4})", R"({"abcdefghijklmno":4})"},
  };
  for (const auto& [input, record] : texts) {
    for (size_t chunk : {size_t{1}, size_t{3}, input.size() + 1}) {
      SCOPED_TRACE(input + " in pieces of " + std::to_string(chunk));
      const Parsed p = parseInChunks(doc, input, chunk, TextEnd::MoreMayFollow, 'x', &keys);
      EXPECT_EQ(p.status, ParseStatus::Built);
      EXPECT_EQ(p.record, record);
    }
  }
}

// Keys met before, cut near the end of the text, with bytes behind the
// end that would complete them (as the stale bytes of an earlier, longer
// read do in the reader's buffer): the text is cut there, and built as
// itself once the rest comes.
TEST(ValueParser, KeysMetBeforeAreNotMatchedPastTheEndOfTheText) {
  const std::string warm = R"({"abcdefghijklmn":0,"name":0,"k":0})";
  const std::string input = R"({"k":[1,2],"abcdefghijklmn":1,"name":2})";
  const std::string record = R"({"abcdefghijklmn":1,"k":[1,2],"name":2})";
  // The same keys at the same places, other values, and more of it.
  const std::string earlier = R"({"k":[1,2],"abcdefghijklmn":7,"name":8,"abcdefghijklmn":9})";
  for (size_t cut = 1; cut < input.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    JsonDocument doc;
    KeyMemory keys;  // the keys met carry over to the next value
    ASSERT_EQ(parseInChunks(doc, warm, warm.size() + 1, TextEnd::MoreMayFollow, 'x', &keys).status,
              ParseStatus::Built);
    LaneTries tries;
    ValueParser parser(doc, keys, tries);
    std::string stale = input.substr(0, cut) + earlier.substr(cut);
    stale.resize(cut + kPadding, 'x');
    ASSERT_EQ(parser.parse({stale.data(), cut}, kPadding, TextEnd::MoreMayFollow), ParseStatus::Cut);
    std::string whole = input;
    whole.resize(input.size() + kPadding, 'x');
    ASSERT_EQ(parser.parse({whole.data(), input.size()}, kPadding, TextEnd::MoreMayFollow),
              ParseStatus::Built);
    EXPECT_EQ(parser.end(), input.size());
    std::string written;
    appendValueText(written, doc.root());
    EXPECT_EQ(written, record);
  }
}

// The bytes loadable after a text are not part of it, even where they
// would go on with it: a text cut right after a comma is cut.
TEST(ValueParser, BytesAfterTheTextChangeNothing) {
  for (const char padding : {'1', '-', ']', '"', '{'}) {
    for (const std::string input : {"[1,", "[-1,0.5,", "[1,2,3,", "{\"a\":[7,", "[{\"a\":1},"}) {
      SCOPED_TRACE(input + padding);
      JsonDocument doc;
      EXPECT_EQ(parseInChunks(doc, input, input.size() + 1, TextEnd::MoreMayFollow, padding).status,
                ParseStatus::Cut);
    }
    JsonDocument doc;
    const Parsed whole = parseInChunks(doc, "[1,2,3]", 8, TextEnd::MoreMayFollow, padding);
    EXPECT_EQ(whole.status, ParseStatus::Built);
    EXPECT_EQ(whole.record, "[1,2,3]");
  }
}

// An object taken whole inside a value is one item of its record text:
// wherever that text ends in the tape's memory (its own bytes copied whole
// when its keys are in order, or its members one by one), what follows is
// added after it, and its words are read whole.
TEST(ValueParser, ObjectTextsEndAnywhereInTheTapesMemory) {
  std::string numbersAfter;
  for (int i = 0; i < 40; ++i) numbersAfter += ",3";
  for (size_t numbers = 0; numbers < 300; ++numbers) {
    for (size_t size = 1; size <= 9; ++size) {
      for (const bool ordered : {true, false}) {
        std::string prefix = "[";
        for (size_t i = 0; i < numbers; ++i) prefix += "1,";
        const std::string text(size, 'x');
        const std::string sorted = "{\"a\":\"" + text + "\",\"k\":1}";
        const std::string input =
            prefix + (ordered ? sorted : "{\"k\":1,\"a\":\"" + text + "\"}") + numbersAfter + "]";
        JsonDocument doc;  // a new one each time: its memory as small as it starts
        const Parsed p = parseInChunks(doc, input, input.size() + 1);
        ASSERT_EQ(p.status, ParseStatus::Built) << input;
        ASSERT_EQ(p.record, prefix + sorted + numbersAfter + "]") << input;
      }
    }
  }
}

TEST(ValueParser, AWholeTextEndsATopLevelScalar) {
  for (const std::string input : {"12", "-0.5e-3", "\"abc\"", "true", "null"}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(parseWhole(input).status, ParseStatus::Cut);
    const Parsed whole = parseWhole(input, TextEnd::Whole);
    EXPECT_EQ(whole.status, ParseStatus::Built);
    EXPECT_EQ(whole.end, input.size());
  }
  // Inside a container nothing is left open at the end of a whole text.
  for (const std::string input : {"[1", "{\"a\":\"b\"", "[\"ab"}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(parseWhole(input, TextEnd::Whole).status, ParseStatus::Refused);
  }
}

// Objects the quick lane takes inside the value count like any other
// container, and so do the containers nested in them.
TEST(ValueParser, NestingDeeperThanTheLimitIsRefused) {
  const size_t limit = SyntaxScanner::kMaxDepth;
  auto objects = [](size_t count) {
    std::string opened;
    for (size_t i = 0; i < count; ++i) opened += "{\"a\":";
    return opened + "1" + std::string(count, '}');
  };
  auto within = [](size_t arrays, const std::string& inner) {
    return "{\"x\":" + std::string(arrays, '[') + inner + std::string(arrays, ']') + "}";
  };
  const std::string laneArrays = "{\"a\":" + std::string(7, '[') + "1" + std::string(7, ']') + "}";
  struct Row {
    const char* name;
    std::string input;
    bool built;  // then the record is the input itself
  } rows[] = {
      {"arrays at the limit", std::string(limit, '[') + std::string(limit, ']'), true},
      {"arrays past it", "[" + std::string(limit, '[') + std::string(limit, ']') + "]", false},
      {"1 + 9991 + 9 objects", within(9991, objects(9)), false},
      {"1 + 9991 + 8 objects", within(9991, objects(8)), true},
      {"1 + 9990 + 9 objects", within(9990, objects(9)), true},
      {"1 + 9992 + 7 objects", within(9992, objects(7)), true},
      {"1 + 9992 + an object of 7 arrays", within(9992, laneArrays), false},
      {"1 + 9991 + an object of 7 arrays", within(9991, laneArrays), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Parsed p = parseWhole(row.input);
    EXPECT_EQ(p.status, row.built ? ParseStatus::Built : ParseStatus::Refused);
    if (row.built) {
      EXPECT_TRUE(p.record == row.input);  // a truth value: 30 KB texts
    }
  }
}

TEST(ValueParser, TheFirstNumberOutOfRangeIsReportedOnceTheValueIsComplete) {
  JsonDocument doc;
  const std::string input = "[1e400, -2E+999, 3]";
  const Parsed p = parseInChunks(doc, input, 3);
  EXPECT_EQ(p.status, ParseStatus::Built);
  EXPECT_EQ(p.rangeError, "number 1e400 cannot be decoded into a double-precision number");
  // A syntax error after it is what counts: the value is refused.
  EXPECT_EQ(parseWhole("[1e400,]").status, ParseStatus::Refused);
}

// One parser restarted for value after value, as a stream's is, builds
// each as a new parser would, whatever the value before left behind: a
// range error, containers left open by a cut or a refusal, a tape that
// grew, a whole object's members gathered through the scratch.
TEST(ValueParser, ARestartedParserBuildsEachValueAsANewOneWould) {
  std::string numbers = "[";
  for (int i = 0; i < 5000; ++i) numbers += std::to_string(i * 7919 % 10007) + ".5,";
  numbers.back() = ']';
  // The last two are whole texts: a scalar at the top ends with them.
  const std::vector<std::string> texts = {
      R"({"b":1,"a":[1,2,{"d":true,"c":null}]})", "[1e400, 2]", "[1, 2]",
      R"({"k":[1,{"m":2,"l":)",  // cut, never taken up
      R"({"x":"y","w":"z"})", R"({"q":[1,}])",  // refused inside
      R"({"a":1,"a":2})", numbers, "[]", "\"plain <&>\"", "-0.0"};
  JsonDocument doc;
  KeyMemory keys;
  LaneTries tries;
  ValueParser parser(doc, keys, tries);
  for (size_t i = 0; i < texts.size(); ++i) {
    const TextEnd textEnd = i + 2 < texts.size() ? TextEnd::MoreMayFollow : TextEnd::Whole;
    std::string buffer = texts[i] + std::string(kPadding, 'x');
    parser.restart();
    Parsed reused;
    reused.status = parser.parse({buffer.data(), texts[i].size()}, kPadding, textEnd);
    if (reused.status == ParseStatus::Built) {
      reused.end = parser.end();
      Error range = parser.takeRangeError();
      if (range.ok()) {
        appendValueText(reused.record, doc.root());
      } else {
        reused.rangeError = std::string(range.text());
      }
    }
    const Parsed fresh = parseWhole(texts[i], textEnd);
    EXPECT_EQ(reused.status, fresh.status) << texts[i];
    EXPECT_EQ(reused.end, fresh.end) << texts[i];
    EXPECT_EQ(reused.record, fresh.record) << texts[i];
    EXPECT_EQ(reused.rangeError, fresh.rangeError) << texts[i];
  }
}

// Where the scanner says one value ends, or that none can: the judge of
// the parser on any text.
struct Accepted {
  bool accepted = false;
  size_t end = 0;
  bool needsMore = false;  // no syntax error, but no end yet either
};

Accepted scanValue(const std::string& input) {
  SyntaxScanner scanner;
  size_t fed = 0;
  switch (scanner.scan(input.data(), input.size(), &fed)) {
    case ScanEvent::End:
      return {true, fed - 1, false};
    case ScanEvent::Closed:
      return {true, fed, false};
    case ScanEvent::Error:
      return {false, 0, false};
    case ScanEvent::Continue:
      break;
  }
  return {false, 0, true};
}

// Mutations of valid texts, parsed in several chunkings: the parser builds
// exactly the values the scanner accepts, ending where it ends, and the
// same record however the text was cut.
TEST(ValueParser, AgreesWithTheScannerOnMutatedInputInAnyChunking) {
  const std::string seeds[] = {
      R"({"key": [1, 22.5e-3, "a string long enough to take the wide path", true, null]})",
      R"([ {"a" : "\u12ab\n\"quoted\"" , "b":[ ]} , -0 , 123456789 , false ])",
      "\"plain body with\ttab and \x01 control and \xC3\xA9 accents here\"",
      "  98765.4321e+12  ",
      "\"a top-level string <&> \\u00e9\"  \n",
      "null \t",
      R"([[],{},[[ ]],{"a":{ }},-0,-0.5e-3,0.25,-7,10E+2,false,true,null,"\/"])",
      "[[[[[[[[{\"deep\":[[[[\"x\"]]]]}]]]]]]]]",
      R"({"z":1,"a":2,"m":{"y":"\uD83D\uDE00","b":"caf\u00e9"},"a":3})",
      // Taken as they stand in the first rounds: a byte after a member's
      // value that only a key's end may be followed by.
      R"({"a":1:"b":2})",
      R"([{"a":"x" :"b":[]}])",
  };
  const char alphabet[] = " \t\n\r{}[]:,\"\\/-+.0123456789eEtrufalsn\x01\x1f\x7f\x80\xff\xc3\xa9";
  std::mt19937 rng(20261217);
  JsonDocument doc;
  for (int round = 0; round < 4000; ++round) {
    const int edits = round < static_cast<int>(std::size(seeds)) ? 0 : 1 + static_cast<int>(rng() % 3);
    const std::string input = mutated(seeds[round % std::size(seeds)], edits,
                                      {alphabet, sizeof alphabet - 1}, rng);
    SCOPED_TRACE(input);
    const Accepted judge = scanValue(input);
    const Parsed one = parseWhole(input);
    if (judge.accepted) {
      ASSERT_EQ(one.status, ParseStatus::Built);
      ASSERT_EQ(one.end, judge.end);
    } else if (judge.needsMore) {
      // No end yet, nor an error: the value may go on.
      ASSERT_EQ(one.status, ParseStatus::Cut);
    } else {
      ASSERT_NE(one.status, ParseStatus::Built);
    }
    // A whole text is built exactly when the scanner takes all of it.
    SyntaxScanner scanner;
    size_t fed = 0;
    const bool wholeValue = scanner.scan(input.data(), input.size(), &fed) != ScanEvent::Error &&
                            (fed == input.size() && scanner.feed(' ') == ScanEvent::End);
    EXPECT_EQ(parseWhole(input, TextEnd::Whole).status == ParseStatus::Built,
              wholeValue || judge.accepted);
    for (const size_t chunk : {size_t{1}, size_t{5}, size_t{16}}) {
      const Parsed cut = parseInChunks(doc, input, chunk);
      ASSERT_EQ(cut.status, one.status) << "chunk " << chunk;
      EXPECT_EQ(cut.end, one.end) << "chunk " << chunk;
      EXPECT_EQ(cut.record, one.record) << "chunk " << chunk;
      EXPECT_EQ(cut.rangeError, one.rangeError) << "chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace strandel::json
