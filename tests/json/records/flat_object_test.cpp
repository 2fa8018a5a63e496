#include "json/records/flat_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/grammar/syntax_scanner.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "support/value_text.h"

namespace strandel::json {
namespace {

// Runs the quick lane on `text` followed by padding made of `fill` repeated
// (bytes that would complete or extend the object if they were taken): the
// text it wrote, or nullopt. *consumed is how far it read. Without `keys`
// the lane starts with no key known.
std::optional<std::string> quickLane(const std::string& text, const std::string& fill = "}",
                                     size_t* consumed = nullptr, KeyMemory* keys = nullptr) {
  std::string padded = text;
  while (padded.size() < text.size() + kFlatObjectPadding) padded += fill;
  TextBuffer out;
  KeyMemory fresh;
  const char* after =
      writeFlatObject(padded.data(), padded.data() + text.size(), keys ? *keys : fresh, out);
  if (after == nullptr) return std::nullopt;
  if (consumed != nullptr) *consumed = static_cast<size_t>(after - padded.data());
  return std::string(out.data(), out.size());
}

// The general path: the scanner finds the end of the value, the builder
// builds it, the writer writes it. nullopt when the text is no value.
std::optional<std::string> generalPath(const std::string& text, size_t* consumed) {
  SyntaxScanner scanner;
  size_t fed = 0;
  ScanEvent event = scanner.scan(text.data(), text.size(), &fed);
  if (event != ScanEvent::Closed) return std::nullopt;
  JsonDocument doc;
  if (!buildValue(std::string_view(text).substr(0, fed), doc).ok()) return std::nullopt;
  *consumed = fed;
  std::string written;
  appendValueText(written, doc.root());
  return written;
}

TEST(FlatObjectTest, WritesPlainObjectsFromTheirOwnBytes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"id":1,"ok":true})", R"({"id":1,"ok":true})"},
      {R"({"ok":false,"id":5,"v":5})", R"({"id":5,"ok":false,"v":5})"},
      {R"({"n":"k6","id":6})", R"({"id":6,"n":"k6"})"},
      {"{}", "{}"},
      {"{\t}", "{}"},
      {"{ \"b\" : null ,\n\"a\"\r:\t-0 }", R"({"a":-0,"b":null})"},
      {R"({"z":"","":0})", R"({"":0,"z":""})"},
      {R"({"ab":1,"a":2,"a!":3})", R"({"a":2,"a!":3,"ab":1})"},
      {R"({"abcdefghi":1,"abcdefgh":2,"abcdefgg":3})",
       R"({"abcdefgg":3,"abcdefgh":2,"abcdefghi":1})"},
      {R"({"abcdefghij":1,"abcdefghii":2})", R"({"abcdefghii":2,"abcdefghij":1})"},
      // Keys already in key order, as far as their first byte, their
      // whole 8-byte prefix, or only their bytes after it tell.
      {R"({"lat":1,"lng":2,"z":{"":0,"a":1,"a ":2,"a!":3}})",
       R"({"lat":1,"lng":2,"z":{"":0,"a":1,"a ":2,"a!":3}})"},
      {R"({"abcdefgh":1,"abcdefgh1":2,"abcdefgh2":3})",
       R"({"abcdefgh":1,"abcdefgh1":2,"abcdefgh2":3})"},
      {R"({"user_name":1,"user_id":2,"user":3,"":4})",
       R"({"":4,"user":3,"user_id":2,"user_name":1})"},
      {R"({"q":0,"w":1,"e":2,"r":3,"t":4,"y":5,"u":6,"i":7,"o":8,"p":9,"a":10,"s":11,"d":12,)"
       R"("f":13,"g":14,"h":15})",
       R"({"a":10,"d":12,"e":2,"f":13,"g":14,"h":15,"i":7,"o":8,"p":9,"q":0,"r":3,"s":11,"t":4,)"
       R"("u":6,"w":1,"y":5})"},
      {"{\"n\":-123456789012345,\"s\":\"~ !#$%'()*+,-./:;=?@[]^_`{|}\x7f\"}",
       "{\"n\":-123456789012345,\"s\":\"~ !#$%'()*+,-./:;=?@[]^_`{|}\x7f\"}"},
      {R"({"long":"a string that is longer than two blocks of sixteen bytes"})",
       R"({"long":"a string that is longer than two blocks of sixteen bytes"})"},
      // Numbers not written as they stand are rewritten.
      {R"({"n":1234567890123456,"m":1.5,"l":1e2,"k":16.0,"j":-0.0,"i":0.10000000000000001})",
       R"({"i":0.1,"j":-0,"k":16,"l":100,"m":1.5,"n":1234567890123456})"},
      {R"({"a":0.12345678901234559,"b":-3.1415926535897931,"c":5e-324})",
       R"({"a":0.1234567890123456,"b":-3.141592653589793,"c":5e-324})"},
      // Strings with escapes or bytes the writer escapes are rewritten;
      // other characters from U+0080 up stand as they are.
      {R"({"s":"a\"b","t":"a\nb","u":"\u0041\/"})", R"({"s":"a\"b","t":"a\nb","u":"A/"})"},
      {R"({"l":"<","g":">","a":"&"})", R"({"a":"\u0026","g":"\u003e","l":"\u003c"})"},
      {"{\"s\":\"caf\xC3\xA9 \xF0\x9F\x99\x82\",\"t\":\"\xE2\x80\xA8\xE2\x80\xA9\"}",
       "{\"s\":\"caf\xC3\xA9 \xF0\x9F\x99\x82\",\"t\":\"\\u2028\\u2029\"}"},
      {"{\"s\":\"\xC3\"}", "{\"s\":\"\xEF\xBF\xBD\"}"},
      // Containers nested in the object, their members in key order too.
      {R"({"a":[],"b":{}})", R"({"a":[],"b":{}})"},
      // A nested object whose text is longer than its own bytes.
      {R"({"b":{"y":"<<<<<<<<","x":"&&&&&&&&","w":1e3},"a":0})",
       R"({"a":0,"b":{"w":1000,"x":"\u0026\u0026\u0026\u0026\u0026\u0026\u0026\u0026",)"
       R"("y":"\u003c\u003c\u003c\u003c\u003c\u003c\u003c\u003c"}})"},
      {R"({"b":{"d":1,"c":[2,{"f":3,"e":[]},"x"]},"a":0})",
       R"({"a":0,"b":{"c":[2,{"e":[],"f":3},"x"],"d":1}})"},
      {"{ \"b\" : [ 1 , { \"y\" : 2 ,\n\"x\" : 1 } ] , \"a\" : [ ] }",
       R"({"a":[],"b":[1,{"x":1,"y":2}]})"},
      // Objects in key order whose own bytes are their record text, and
      // those whose are not: white space, a value rewritten, an array, an
      // object deeper in that is out of order.
      {R"({"a":{"x":1,"y":"s","z":{}},"b":2})", R"({"a":{"x":1,"y":"s","z":{}},"b":2})"},
      {R"({"b":{"x":1,"y":2.5},"a":{"p":true}})", R"({"a":{"p":true},"b":{"x":1,"y":2.5}})"},
      {R"({"a":{"x":1 ,"y":2}})", R"({"a":{"x":1,"y":2}})"},
      {R"({"a": {"x":1},"b":{ }})", R"({"a":{"x":1},"b":{}})"},
      {R"({"a":{"x":1,"y":1.50}})", R"({"a":{"x":1,"y":1.5}})"},
      {R"({"a":{"x":"<","y":2}})", R"({"a":{"x":"\u003c","y":2}})"},
      {R"({"a":{"x":{"q":1},"y":[1, 2]}})", R"({"a":{"x":{"q":1},"y":[1,2]}})"},
      {R"({"a":{"x":{"r":1,"q":2},"y":3}})", R"({"a":{"x":{"q":2,"r":1},"y":3}})"},
      {R"({"a":[{"x":1,"y":2},{"y":1,"x":2}]})", R"({"a":[{"x":1,"y":2},{"x":2,"y":1}]})"},
      {R"({"a":[1,"s",true,{"x":1}],"b":[]})", R"({"a":[1,"s",true,{"x":1}],"b":[]})"},
      {R"({"b":[1, 2],"a":[]})", R"({"a":[],"b":[1,2]})"},
      {R"({"a":[[1],[]],"b":{"c":[2]}})", R"({"a":[[1],[]],"b":{"c":[2]}})"},
      {R"({"a":[1.50],"b":["<"]})", R"({"a":[1.5],"b":["\u003c"]})"},
      {R"({"a" :[1],"b":[2] ,"c":[3]})", R"({"a":[1],"b":[2],"c":[3]})"},
      {R"({"b":[[[[[[[1]]]]]]],"a":{"a":{"a":{"a":{"a":{"a":{"a":2}}}}}}})",
       R"({"a":{"a":{"a":{"a":{"a":{"a":{"a":2}}}}}},"b":[[[[[[[1]]]]]]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<std::string> quick = quickLane(c.input);
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(*quick, c.expected);
    size_t consumed = 0;
    EXPECT_EQ(generalPath(c.input, &consumed), c.expected);
  }
}

TEST(FlatObjectTest, LeavesEverythingElseToTheGeneralPath) {
  const std::vector<std::string> inputs = {
      R"({"n":01})",
      R"({"n":-})",
      R"({"n":+1})",
      R"({"n":1e400})",  // out of range: an error the general path reports
      R"({"n":[1,-1e400]})",
      "{\"s\":\"\x01\"}",
      R"({"s":"\x"})",
      R"({"s":"\u12"})",
      R"({"k\/":1})",
      R"({"a":1,"a":2})",
      R"({"a":1,"b":2,"b":3})",
      R"({"abcdefghi":1,"abcdefghi":2})",
      R"({"a":{"b":1,"b":2}})",
      R"({"a":[1,2)",
      R"({"a":[1 2]})",
      R"({"a":[1,]})",
      R"({"a":{"b":1})",
      // Nested deeper than the lane goes.
      R"({"a":[[[[[[[[1]]]]]]]]})",
      R"({"a":tru})",
      R"({"a":truex})",
      R"({"a":nul})",
      R"({"a":1,})",
      R"({"a":1 "b":2})",
      R"({"a" 1})",
      R"({a:1})",
      R"({"a":1)",
      "{",
      R"([1])",
      R"("s")",
      "",
      " {}",  // white space in front is left to the general path
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(quickLane(input).has_value());
  }
  // Objects of up to 32 members and arrays of up to 64 elements take it.
  auto members = [](int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":1";
    return text + "}";
  };
  auto elements = [](int count) {
    std::string text = "{\"a\":[";
    for (int i = 0; i < count; ++i) text += (i > 0 ? ",[" : "[") + std::to_string(i) + "]";
    return text + "]}";
  };
  EXPECT_TRUE(quickLane(members(32)).has_value());
  EXPECT_FALSE(quickLane(members(33)).has_value());
  EXPECT_TRUE(quickLane(elements(64)).has_value());
  EXPECT_FALSE(quickLane(elements(65)).has_value());
}

// Key sequences met before: an object whose members begin with the same
// bytes as those of an object met before is written as if met for the
// first time, and one that only looks alike is refused or written from
// its own keys.
TEST(FlatObjectTest, KeySequencesMetBeforeChangeNothing) {
  struct Case {
    std::vector<std::string> before;  // met first, in this order, with the same keys
    std::string input;
    std::optional<std::string> expected;  // nullopt: left to the general path
  };
  const std::vector<Case> cases = {
      {{R"({"b":1,"a":2})"}, R"({"b":"x","a":true})", R"({"a":true,"b":"x"})"},
      {{R"({"a":1,"b":2})"}, R"({"a":-7,"b":null})", R"({"a":-7,"b":null})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      {{R"({"b":1,"a":2,"c":3})"}, R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"ab":2})", R"({"ab":2,"b":1})"},
      {{R"({"b":1,"ab":2})"}, R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":2,"b":3})", std::nullopt},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"b":2})", std::nullopt},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":[2]})", R"({"a":[2],"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":2.5})", R"({"a":2.5,"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":"<"})", R"({"a":"\u003c","b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1 ,"a":2})", R"({"a":2,"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a" :2})", R"({"a":2,"b":1})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1;"a":2})", std::nullopt},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"a":2])", std::nullopt},
      {{R"({"abcdefghijkl":1,"a":2})"}, R"({"abcdefghijkl":3,"a":4})", R"({"a":4,"abcdefghijkl":3})"},
      {{R"({"abcdefghijkl":1,"a":2})"}, R"({"abcdefghijkm":3,"a":4})", R"({"a":4,"abcdefghijkm":3})"},
      {{R"({"abcdefghijkl":1,"a":2})"}, R"({"abcdefghijk":3,"a":4})", R"({"a":4,"abcdefghijk":3})"},
      {{R"({"abcdefghijkl":1,"abcdefghijkz":2})"}, R"({"abcdefghijkz":3,"abcdefghijkl":4})",
       R"({"abcdefghijkl":4,"abcdefghijkz":3})"},
      {{R"({"b":1,"a":2})"}, R"({"b":1,"c":2})", R"({"b":1,"c":2})"},
      {{R"({"abcdefghijklm":1,"a":2})"}, R"({"abcdefghijklm":3,"a":4})", R"({"a":4,"abcdefghijklm":3})"},
      {{R"({"b":1,"a":2})", R"({"bz":1,"a":2})"}, R"({"b":5,"a":6})", R"({"a":6,"b":5})"},
      {{R"({"b":1,"a":2})", R"({"bz":1,"a":2})"}, R"({"bz":5,"a":6})", R"({"a":6,"bz":5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    KeyMemory keys;
    for (const std::string& before : c.before) {
      ASSERT_TRUE(quickLane(before, "}", nullptr, &keys).has_value()) << before;
    }
    size_t consumed = 0;
    EXPECT_EQ(quickLane(c.input, "}", &consumed, &keys), c.expected);
    if (c.expected.has_value()) {
      EXPECT_EQ(consumed, c.input.size());
    }
    EXPECT_EQ(quickLane(c.input), c.expected);
  }
}

// Random objects built from pieces that are written as they stand and from
// pieces that are not, with white space anywhere: whenever the quick lane
// takes one, its text and its end are those of the general path; it takes
// every object made only of the former; it never takes one that is cut
// short, whatever bytes follow the cut; and the keys it knows from earlier
// objects and key sequences change nothing.
TEST(FlatObjectTest, AgreesWithTheGeneralPathOnRandomObjects) {
  const std::vector<std::string> keys = {"a",         "b",        "ab",   "a!",
                                         "",          "id",       "\x7f", "abcdefgh",
                                         "abcdefghi", "abcdefgg", "k 1",  "0123456789abcdefX",
                                         "abcdefghijkl", "abcdefghijkm", "abcdefghijklm"};
  const std::vector<std::string> verbatimValues = {"1",
                                                   "-0",
                                                   "0",
                                                   "123456789012345",
                                                   "-999999999999999",
                                                   "true",
                                                   "false",
                                                   "null",
                                                   "\"x\"",
                                                   "\"\"",
                                                   "\"k17\"",
                                                   "\"a string longer than sixteen bytes\""};
  const std::vector<std::string> otherValues = {"1234567890123456",
                                                "1.5",
                                                "2e3",
                                                "\"a<b\"",
                                                "\"\\u0041\"",
                                                "[]",
                                                "{}",
                                                "[1,{\"a\":2}]",
                                                "\"caf\xC3\xA9\"",
                                                "-0.0",
                                                "\"\xE2\x80\xA8\"",
                                                "\"\xC3(\"",
                                                "[ {\"b\":[0.5, \"\\n\"],\"a\" :null} ]",
                                                "{\"y\":{\"b\":1,\"a\":2},\"x\":[]}",
                                                "{\"k\":1,\"k\":2}",
                                                "0.30000000000000004",
                                                "1.00000000000000011"};
  const std::vector<std::string> spaces = {"", "", "", " ", "\n", "\t ", "\r\n"};
  std::mt19937 rng(7);
  KeyMemory warm;
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  int taken = 0;
  // Streams repeat their key sequences, which the lane keeps: some rounds
  // take one of these (with other values and white space each time).
  std::vector<std::vector<std::string>> sequences;
  for (int i = 0; i < 6; ++i) {
    std::vector<std::string> sequence;
    for (size_t n = 1 + rng() % 5; sequence.size() < n;) {
      std::string key = pick(keys);
      if (std::find(sequence.begin(), sequence.end(), key) == sequence.end()) {
        sequence.push_back(key);
      }
    }
    sequences.push_back(sequence);
  }
  sequences.push_back({"id", "ok"});
  sequences.push_back({"b", "a", "ab"});
  for (int round = 0; round < 4000; ++round) {
    bool plain = true;
    std::vector<std::string> used;
    const bool compact = rng() % 2 == 0;
    auto gap = [&] { return compact ? std::string() : pick(spaces); };
    std::string text = "{" + gap();
    const std::vector<std::string>* sequence =
        rng() % 2 == 0 ? &sequences[rng() % sequences.size()] : nullptr;
    const size_t count = sequence != nullptr ? sequence->size() : rng() % 20;
    for (size_t i = 0; i < count; ++i) {
      std::string key = sequence != nullptr ? (*sequence)[i] : pick(keys);
      for (const std::string& k : used) plain = plain && k != key;
      used.push_back(key);
      std::string value;
      if (rng() % 8 == 0) {
        value = pick(otherValues);
        plain = false;
      } else {
        value = pick(verbatimValues);
      }
      if (i > 0) text += "," + gap();
      text += "\"" + key + "\"" + gap() + ":" + gap() + value + gap();
    }
    text += "}";
    plain = plain && count <= kMaxFlatMembers;
    SCOPED_TRACE(text);

    size_t generalEnd = 0;
    std::optional<std::string> general = generalPath(text, &generalEnd);
    ASSERT_TRUE(general.has_value());
    size_t quickEnd = 0;
    std::optional<std::string> quick = quickLane(text + "\n", "}", &quickEnd, &warm);
    EXPECT_EQ(quick, quickLane(text + "\n")) << "the keys known before changed the result";
    if (quick.has_value()) {
      ++taken;
      EXPECT_EQ(*quick, *general);
      EXPECT_EQ(quickEnd, generalEnd);
    } else {
      EXPECT_FALSE(plain) << "a plain object was left to the general path";
    }
    for (size_t cut = 0; cut < text.size(); ++cut) {
      for (const char* fill : {"}", "0}", "\":1}", "\":true}", "\"}", " "}) {
        ASSERT_FALSE(quickLane(text.substr(0, cut), fill, nullptr, &warm).has_value())
            << "cut at " << cut;
      }
    }
  }
  EXPECT_GT(taken, 500) << "the quick lane was hardly tried";
}

}  // namespace
}  // namespace strandel::json
