#include "json/build/value_builder.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "json/build/value_parser.h"
#include "json/string/string_escape.h"
#include "json/string/string_transcode.h"
#include "json/string/string_unescape.h"
#include "json/grammar/syntax_scanner.h"
#include "support/value_text.h"
#include "support/value_view.h"

namespace strandel::json {
namespace {

// Reads one value the way the stream reader does: the scanner accepts the
// whole text first, then the builder runs.
Error readValue(const std::string& text, JsonDocument& doc) {
  SyntaxScanner scanner;
  size_t fed = 0;
  ScanEvent event = scanner.scan(text.data(), text.size(), &fed);
  if (event == ScanEvent::Error) return scanner.failure();
  EXPECT_EQ(fed, text.size()) << "the text holds more than one value";
  if (event == ScanEvent::Continue) {
    EXPECT_EQ(scanner.feed(' '), ScanEvent::End) << "incomplete";
  }
  return buildValue(text, doc);
}

// A plain rendering for comparisons: members in stored order, numbers with
// 17 significant digits, bytes outside printable ASCII as \xNN.
void dump(ValueView v, std::string& out) {
  char buffer[32];
  switch (v.kind()) {
    case JsonKind::Null:
      out += "null";
      break;
    case JsonKind::Boolean:
      out += v.boolean() ? "true" : "false";
      break;
    case JsonKind::Number:
      std::snprintf(buffer, sizeof buffer, "%.17g", v.number());
      out += buffer;
      break;
    case JsonKind::String:
      out += '"';
      for (unsigned char c : v.string()) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
          out += static_cast<char>(c);
        } else {
          std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
          out += buffer;
        }
      }
      out += '"';
      break;
    case JsonKind::Array: {
      out += '[';
      ValueView element = v.firstElement();
      for (size_t i = 0; i < v.size(); ++i, element = element.nextSibling()) {
        if (i > 0) out += ',';
        dump(element, out);
      }
      out += ']';
      break;
    }
    case JsonKind::Object:
      out += '{';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ',';
        out += '"';
        out += v.memberKey(i);
        out += "\":";
        dump(v.memberValue(i), out);
      }
      out += '}';
      break;
  }
}

std::string readAndDump(const std::string& text) {
  JsonDocument doc;
  Error error = readValue(text, doc);
  if (!error.ok()) return "error: " + std::string(error.text());
  std::string out;
  dump(doc.root(), out);
  return out;
}

TEST(BuildValue, BuildsEachKindOfValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"42", "42"},
      {" \t\r\n\"x\"", "\"x\""},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"-0", "-0"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"({"k":[],"m":{}})", R"({"k":[],"m":{}})"},
      {R"([[[]],[{}],[[1],2]])", R"([[[]],[{}],[[1],2]])"},
      {" { \"a\" : [ 1 , -0 , 2.5e1 ] ,\n\"b\" : { } }", R"({"a":[1,-0,25],"b":{}})"},
      {R"({"b":1,"a":[true,false,null],"A":"x"})", R"({"A":"x","a":[true,false,null],"b":1})"},
      {R"(["a",{"k":"v"},"b"])", R"(["a",{"k":"v"},"b"])"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAndDump(text), expected) << text;
}

TEST(BuildValue, LaterDuplicateKeysWinAfterUnescaping) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"a":1,"\u0061":2})", R"({"a":2})"},
      {R"({"\u0061":1,"a":2,"b":3})", R"({"a":2,"b":3})"},
      {R"({"a":{"x":1},"b":0,"a":[2]})", R"({"a":[2],"b":0})"},
      {R"({"a":[{"x":1,"x":2}],"a":{"y":3,"y":4}})", R"({"a":{"y":4}})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAndDump(text), expected) << text;
  // An escaped key and its raw UTF-8 form are one key.
  EXPECT_EQ(readAndDump("{\"\\u00e9\":1,\"\xC3\xA9\":2}"), "{\"\xC3\xA9\":2}");
}

// Members are put in key order with their values whole, whatever their
// number and whatever their keys: escaped, empty, from 0x80 up, equal in
// their first eight bytes, or standing more than once (the last one wins);
// and wherever the object stands: the whole value, or the first or a later
// item of an array or an object.
TEST(BuildValue, MembersAreOrderedWhateverTheirNumberAndKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1})", R"({"a":1})"},
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"([{"b":1,"a":2},{"d":3,"c":[4]}])", R"([{"a":2,"b":1},{"c":[4],"d":3}])"},
      {R"([[{"b":1,"a":2}],"x"])", R"([[{"a":2,"b":1}],"x"])"},
      {R"([7,{"b":1,"a":2}])", R"([7,{"a":2,"b":1}])"},
      {R"({"b":{"d":1,"c":2},"a":0})", R"({"a":0,"b":{"c":2,"d":1}})"},
      {R"({"b":[1,{"z":1,"y":[]}],"a":{"k":{}}})", R"({"a":{"k":{}},"b":[1,{"y":[],"z":1}]})"},
      {R"({"abcdefghij":[1,{"z":1,"y":2}],"abcdefghi":{"k":[]},"abcdefgh":3})",
       R"({"abcdefgh":3,"abcdefghi":{"k":[]},"abcdefghij":[1,{"y":2,"z":1}]})"},
      {R"({"\u0062":1,"\u0061":2,"a":3})", R"({"a":3,"b":1})"},
      {R"({"":1,"a":2,"":[3]})", R"({"":[3],"a":2})"},
      {"{\"\xC3\xA9\":1,\"z\":2,\"\\u00ff\":3,\"\x7F\":4}",
       "{\"z\":2,\"\x7F\":4,\"\xC3\xA9\":1,\"\xC3\xBF\":3}"},
      {R"({"user_name":1,"user_id":2,"user":3,"user_id":4})",
       R"({"user":3,"user_id":4,"user_name":1})"},
      {R"({"q":0,"w":1,"e":2,"r":3,"t":4,"y":5,"u":6,"i":7,"o":8,"p":9,"a":10,"s":11,"d":12,)"
       R"("f":13,"g":14,"h":15})",
       R"({"a":10,"d":12,"e":2,"f":13,"g":14,"h":15,"i":7,"o":8,"p":9,"q":0,"r":3,"s":11,"t":4,)"
       R"("u":6,"w":1,"y":5})"},
      {R"({"q":0,"w":1,"e":2,"r":3,"t":4,"y":5,"u":6,"i":7,"o":8,"p":9,"a":10,"s":11,"d":12,)"
       R"("f":13,"g":14,"h":15,"j":[16]})",
       R"({"a":10,"d":12,"e":2,"f":13,"g":14,"h":15,"i":7,"j":[16],"o":8,"p":9,"q":0,"r":3,)"
       R"("s":11,"t":4,"u":6,"w":1,"y":5})"},
      {R"({"q":0,"w":1,"e":2,"r":3,"t":4,"y":5,"u":6,"i":7,"o":8,"p":9,"a":10,"s":11,"d":12,)"
       R"("f":13,"g":14,"h":15,"j":16,"k":17,"l":18,"z":19,"x":20,"c":21,"v":22,"b":23,"n":24,)"
       R"("m":25,"5":26,"3":27,"1":28,"6":29,"2":30,"4":{"b":31,"a":31}})",
       R"({"1":28,"2":30,"3":27,"4":{"a":31,"b":31},"5":26,"6":29,"a":10,"b":23,"c":21,"d":12,)"
       R"("e":2,"f":13,"g":14,"h":15,"i":7,"j":16,"k":17,"l":18,"m":25,"n":24,"o":8,"p":9,)"
       R"("q":0,"r":3,"s":11,"t":4,"u":6,"v":22,"w":1,"x":20,"y":5,"z":19})"},
      {R"({"q":0,"w":1,"e":2,"r":3,"t":4,"y":5,"u":6,"i":7,"o":8,"p":9,"a":10,"s":11,"d":12,)"
       R"("f":13,"g":14,"h":15,"j":16,"k":17,"l":18,"z":19,"x":20,"c":21,"v":22,"b":23,"n":24,)"
       R"("m":25,"5":26,"3":27,"1":28,"6":29,"2":30,"4":[31],"a":[32,{"y":0,"x":0}]})",
       R"({"1":28,"2":30,"3":27,"4":[31],"5":26,"6":29,"a":[32,{"x":0,"y":0}],"b":23,"c":21,)"
       R"("d":12,"e":2,"f":13,"g":14,"h":15,"i":7,"j":16,"k":17,"l":18,"m":25,"n":24,"o":8,)"
       R"("p":9,"q":0,"r":3,"s":11,"t":4,"u":6,"v":22,"w":1,"x":20,"y":5,"z":19})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readAndDump(text), expected) << text;
}

// A thousand members in reverse key order, values of every size, and one
// key too long to be kept in one word.
TEST(BuildValue, AThousandMembersAreOrdered) {
  const std::string longKey = "key_500" + std::string(5000, 'z');
  std::string text = "{";
  std::string expected = "{";
  char member[64];
  for (int i = 999; i >= 0; --i) {
    std::snprintf(member, sizeof member, "%s\"key_%03d\":[%d,{\"b\":%d,\"a\":[]}]",
                  i == 999 ? "" : ",", i, i, i % 3);
    text += i == 500 ? ",\"" + longKey + "\":" + std::string(member).substr(11) : member;
  }
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(member, sizeof member, "%s\"key_%03d\":[%d,{\"a\":[],\"b\":%d}]",
                  i == 0 ? "" : ",", i, i, i % 3);
    expected += i == 500 ? ",\"" + longKey + "\":" + std::string(member).substr(11) : member;
  }
  EXPECT_EQ(readAndDump(text + "}"), expected + "}");
}

TEST(BuildValue, NumbersBecomeTheNearestDouble) {
  EXPECT_EQ(readAndDump("[1.7976931348623158e308,1e-400,1e-100000,-1e-400,-0,-0.0,0.0,5e-324,"
                        "2e-324,9007199254740993,0e5,-0e5]"),
            "[1.7976931348623157e+308,0,0,-0,-0,-0,0,4.9406564584124654e-324,0,"
            "9007199254740992,0,-0]");
}

struct StringCase {
  std::string body;      // between the quotation marks, as written
  std::string expected;  // the bytes of the built string
};

TEST(BuildValue, StringsAreUnescapedAndRepairedToWellFormedUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const StringCase cases[] = {
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\/)", "/"},
      {R"(\u0000)", std::string(1, '\0')},
      {R"(a\u0000b)", std::string("a\0b", 3)},
      {R"(\u0041\u00e9\u20AC\uFFFF)", "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\uD83D)", fffd},
      {R"(\uDE00)", fffd},
      {R"(\uDE00\uD83D)", fffd + fffd},
      {R"(\uD83Dx)", fffd + "x"},
      {R"(\uD83D\u0041)", fffd + "A"},
      {R"(\uD83D\n)", fffd + "\n"},
      {R"(\uD83D\uD83D\uDE00)", fffd + "\xF0\x9F\x98\x80"},
      {"\x7F", "\x7F"},
      {"\xC3\x28", fffd + "("},
      {"\xE2\x82", fffd + fffd},
      {"\xE2\x82\\n", fffd + fffd + "\n"},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xEF\xBF\xBD", fffd},
      {"\xC0\x80", fffd + fffd},
      {"\xC1\xBF", fffd + fffd},
      {"\xE0\x80\x80", fffd + fffd + fffd},
      {"\xF0\x80\x80\x80", fffd + fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\xF0\x9F\x98", fffd + fffd + fffd},
      {"\xF5\x80", fffd + fffd},
      {"\xFF", fffd},
      {"\x80z", fffd + "z"},
      {"a\xC3\\u0041", "a" + fffd + "A"},
      // Boundaries of the well-formed ranges pass unchanged.
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a longer plain run of text before a break \xC3 and after it",
       "a longer plain run of text before a break " + fffd + " and after it"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.body);
    JsonDocument doc;
    // As a value and as a key (plain strings point into the text).
    const std::string asValue = "\"" + c.body + "\"";
    ASSERT_TRUE(readValue(asValue, doc).ok());
    EXPECT_EQ(ValueView(doc.root()).string(), c.expected);
    const std::string asKey = "{\"" + c.body + "\":0}";
    ASSERT_TRUE(readValue(asKey, doc).ok());
    EXPECT_EQ(ValueView(doc.root()).memberKey(0), c.expected);
    // Directly, into room for three output bytes per input byte.
    std::string out(3 * c.body.size(), '?');
    out.resize(unescapeString(c.body, out.data()));
    EXPECT_EQ(out, c.expected);
  }
}

// Keys of well-formed text without escapes and values of plain ASCII
// without "<", ">" and "&" are taken over; any other value is written to
// its record text.
TEST(BuildValue, PlainStringsAreTakenOverWithoutCopying) {
  const std::string text = R"(["plain text \u00e9 \u0041", "escaped \n", "caf)"
                           "\xC3\xA9\", \"bad \xC3(\", \"a<b & c>d\", \"plain\", "
                           "{\"caf\xC3\xA9\":0,\"a<b & c>d\":1}]";
  JsonDocument doc;
  ASSERT_TRUE(readValue(text, doc).ok());
  auto inText = [&text](std::string_view s) {
    return s.data() >= text.data() && s.data() + s.size() <= text.data() + text.size();
  };
  auto elements = ValueView(doc.root()).elements();
  ASSERT_EQ(elements.size(), 7u);
  EXPECT_FALSE(inText(elements[0].string()));
  EXPECT_EQ(elements[0].string(), "plain text \xC3\xA9 A");
  EXPECT_FALSE(inText(elements[1].string()));
  EXPECT_FALSE(inText(elements[2].string()));
  EXPECT_EQ(elements[2].string(), "caf\xC3\xA9");
  EXPECT_FALSE(inText(elements[3].string()));
  EXPECT_FALSE(inText(elements[4].string()));
  EXPECT_EQ(elements[4].string(), "a<b & c>d");
  EXPECT_TRUE(inText(elements[5].string()));
  EXPECT_EQ(elements[5].string(), "plain");
  ASSERT_EQ(elements[6].size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(inText(elements[6].memberKey(i))) << i;
  EXPECT_EQ(elements[6].memberKey(0), "a<b & c>d");
  EXPECT_EQ(elements[6].memberKey(1), "caf\xC3\xA9");
}

// The builder finds plain literals by blocks of 16 bytes and unescapes the
// others in the walk that finds their end; every piece at every offset must
// come out as the general unescaping of the whole body gives it.
TEST(BuildValue, LiteralsAtEveryOffsetComeOutAsTheirBodyUnescaped) {
  const std::string pieces[] = {
      "x",        "\\n",      "\\\"",           "\\\\",
      "\\/",      "\\u00e9",  "\\ud83d\\ude00", "\\ud83d",
      "\\uDE00x", "\xC3\xA9", "\xE2\x80\xA8",   "\xF0\x9F\x98\x80",
      "\x80",     "\xC3(",    "\xED\xA0\x80",   "\x7F",
      "\xFF",
  };
  for (const std::string& piece : pieces) {
    for (size_t before = 0; before <= 33; ++before) {
      for (size_t after : {0u, 1u, 15u, 16u, 40u}) {
        const std::string body = std::string(before, 'a') + piece + std::string(after, 'b');
        std::string expected(3 * body.size(), '\0');
        expected.resize(unescapeString(body, expected.data()));
        // As a value and as a key, with bytes after the text that blocks
        // may load: quotation marks and backslashes that must not count.
        for (const std::string& text : {"[\"" + body + "\"]", "{\"" + body + "\":1}"}) {
          const std::string memory = text + "\"\\\"\\" + std::string(16, '"');
          JsonDocument doc;
          ASSERT_TRUE(buildValue(std::string_view(memory.data(), text.size()), doc,
                                 memory.size() - text.size())
                          .ok());
          ValueView root = doc.root();
          std::string_view built =
              root.kind() == JsonKind::Array ? root.firstElement().string() : root.memberKey(0);
          ASSERT_EQ(built, expected) << text;
        }
      }
    }
  }
}

// Strings that need no escaping are written by copying their text; the
// others are escaped. Either way, wherever the byte that decides it stands,
// and whether or not the memory after the text may be loaded, the written
// value is the escaped unescaped body, as a key and as a value.
TEST(BuildValue, StringsAreWrittenAsTheEscapesOfTheirBodyAtEveryOffset) {
  const std::string pieces[] = {"x",   "<", ">", "&", "\x7f", "\\n", "\xC3\xA9", "\xE2\x80\xA8",
                                "\\\""};
  for (const std::string& piece : pieces) {
    for (size_t before = 0; before <= 33; ++before) {
      for (size_t after : {0u, 1u, 15u, 16u, 40u}) {
        const std::string body = std::string(before, 'a') + piece + std::string(after, 'b');
        std::string unescaped(3 * body.size(), '\0');
        unescaped.resize(unescapeString(body, unescaped.data()));
        std::string quoted(quotedStringRoom(unescaped.size()), '\0');
        quoted.resize(static_cast<size_t>(
            writeQuotedString(quoted.data(), unescaped, unescaped.data() + unescaped.size()) -
            quoted.data()));
        const std::string expected = "{" + quoted + ":" + quoted + "}";
        const std::string text = "{\"" + body + "\":\"" + body + "\"}";
        for (size_t padding : {0u, 64u}) {
          const std::string memory = text + std::string(padding, '<');
          JsonDocument doc;
          ASSERT_TRUE(buildValue(std::string_view(memory.data(), text.size()), doc, padding).ok());
          std::string written;
          appendValueText(written, doc.root());
          ASSERT_EQ(written, expected) << text << " padding " << padding;
        }
      }
    }
  }
}

// A literal that needs unescaping far from the end of a long text is
// unescaped after its end is found first.
TEST(BuildValue, EscapedLiteralsInLongTextsAreUnescapedWhole) {
  const std::string text =
      "[\"caf\xC3\xA9 \\\"quoted\\\" \\u00e9\", \"" + std::string(100000, 'z') + "\"]";
  JsonDocument doc;
  ASSERT_TRUE(buildValue(text, doc).ok());
  EXPECT_EQ(ValueView(doc.root()).firstElement().string(), "caf\xC3\xA9 \"quoted\" \xC3\xA9");
  EXPECT_EQ(ValueView(doc.root()).firstElement().nextSibling().string().size(), 100000u);
}

// Keys too long to be stored with their length in one word are stored in
// two, and are sorted and written like any other.
TEST(BuildValue, LongKeysAreSortedLikeShortOnes) {
  const std::string longKey(5000, 'k');
  const std::string text = "{\"" + longKey + "\":[1],\"a\":2,\"" + longKey + "z\":3}";
  JsonDocument doc;
  ASSERT_TRUE(buildValue(text, doc).ok());
  ValueView root = doc.root();
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.memberKey(0), "a");
  EXPECT_EQ(root.memberKey(1), longKey);
  EXPECT_EQ(root.memberValue(1).firstElement().number(), 1);
  EXPECT_EQ(root.memberKey(2), longKey + "z");
  EXPECT_EQ(root.memberValue(2).number(), 3);
  std::string written;
  appendValueText(written, root);
  EXPECT_EQ(written, "{\"a\":2,\"" + longKey + "\":[1],\"" + longKey + "z\":3}");
}

// Only well-formed text without escapes is taken over as it stands, as a
// key; as a value, only ASCII without "<", ">" and "&". The 16-byte blocks
// of the quick search must not hide what follows them.
TEST(BuildValue, OnlyWellFormedTextWithoutEscapesIsTakenOver) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abc", true},
      {"0123456789abcdef0123456789", true},
      {"\x7F \xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD", true},
      {"a<b>&c", true},
      {"<\xC3\xA9> & \xE2\x80\xA8", true},
      {"a\\n", false},
      {"0123456789abc\\tdef0123456789", false},
      {"0123456789\xC3(bcdef", false},
      {"\xED\xA0\x80", false},
      {"\xE2\x82", false},
  };
  for (const auto& [body, plain] : cases) {
    const bool verbatim = std::all_of(body.begin(), body.end(), [](char c) {
      return static_cast<uint8_t>(c) < 0x80 && c != '<' && c != '>' && c != '&';
    });
    for (const bool key : {false, true}) {
      const std::string text = key ? "{\"" + body + "\":0}" : "\"" + body + "\"";
      JsonDocument doc;
      ASSERT_TRUE(readValue(text, doc).ok()) << body;
      const ValueView root(doc.root());
      std::string_view s = key ? root.memberKey(0) : root.string();
      bool inText = s.data() >= text.data() && s.data() + s.size() <= text.data() + text.size();
      EXPECT_EQ(inText && !s.empty(), plain && (key || verbatim) && !body.empty()) << body;
      if (plain) {
        EXPECT_EQ(s, body);
      }
    }
  }
}

TEST(BuildValue, TheFirstOutOfRangeNumberInTheTextIsReported) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":2e999,"a":1e999})", "2e999"},
      {R"([1,{"x":[2,-1E+400,-1e500]},1e999])", "-1E+400"},
      {R"([1e-400,1.7976931348623159e308])", "1.7976931348623159e308"},
      {R"(1e100000)", "1e100000"},
  };
  for (const auto& [text, number] : cases) {
    EXPECT_EQ(readAndDump(text),
              "error: number " + number + " cannot be decoded into a double-precision number")
        << text;
  }
  // The whole value is scanned before anything is built, so a later syntax
  // error wins over an earlier number out of range.
  EXPECT_EQ(readAndDump(R"({"a":1e999,"b":x})"),
            "error: invalid character 'x' looking for beginning of value");
}

// Runs `body` on a thread with a small stack, so deep recursion would crash.
void runOnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  auto start = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Offsets and sizes of strings in the text are kept whole at any width:
// in one word while the offset fits its 36 bits and the size its 12 (below
// 4095), else in two words, the offset in the first word's 48 bits and the
// size in a word of its own. The words are written out by hand: tag 4 is a
// text string, 5 one in two words, 7 a verbatim string.
TEST(ValueBuilder, OffsetsAndSizesOfAnyWidthAreEncodedWhole) {
  constexpr uint64_t k32 = uint64_t{1} << 32;
  struct Row {
    const char* name;
    bool verbatim;  // added by verbatimTextString, else by textString
    uint64_t offset, size;
    std::vector<uint64_t> words;
  } rows[] = {
      {"short", false, 0, 4094, {0xFFF4'0000'0000'0FFEu}},
      {"size at the short field's limit", false, 0, 4095, {0xFFF5'0000'0000'0000u, 4095}},
      {"offset at its short field's limit", false, (uint64_t{1} << 36) - 1, 5,
       {0xFFF4'FFFF'FFFF'F005u}},
      {"offset past it", false, uint64_t{1} << 36, 5, {0xFFF5'0010'0000'0000u, 5}},
      {"2^32 - 1", false, k32 - 1, k32 - 1, {0xFFF5'0000'FFFF'FFFFu, 0xFFFF'FFFFu}},
      {"2^32", false, k32, k32, {0xFFF5'0001'0000'0000u, 0x1'0000'0000u}},
      {"2^32 + 1", false, k32 + 1, k32 + 1, {0xFFF5'0001'0000'0001u, 0x1'0000'0001u}},
      {"size of 2^40 at the last offset of 47 bits", false, (uint64_t{1} << 47) - 1,
       uint64_t{1} << 40, {0xFFF5'7FFF'FFFF'FFFFu, 0x100'0000'0000u}},
      {"verbatim, short", true, 3, 4094, {0xFFF7'0000'0000'3FFEu}},
      {"verbatim, 2^32 + 1", true, 3, k32 + 1, {0xFFF5'0000'0000'0003u, 0x1'0000'0001u}},
      {"verbatim, offset 2^36", true, uint64_t{1} << 36, 1, {0xFFF5'0010'0000'0000u, 1}},
  };
  JsonDocument doc;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ValueBuilder b(doc);
    b.beginArray();
    if (row.verbatim) {
      b.verbatimTextString(row.offset, row.size);
    } else {
      b.textString(row.offset, row.size);
    }
    b.null();
    b.endArray();
    ASSERT_EQ(doc.wordCount(), row.words.size() + 2);
    // The array counts the string's words and the null's.
    EXPECT_EQ(doc.words()[0], 0xFFFC'0000'0000'0000u + row.words.size() + 1);
    for (size_t i = 0; i < row.words.size(); ++i) EXPECT_EQ(doc.words()[1 + i], row.words[i]) << i;
    EXPECT_EQ(tape::itemWords(doc.words() + 1), row.words.size());
    EXPECT_EQ(doc.words()[1 + row.words.size()], 0xFFF1'0000'0000'0000u);  // the null after it
  }
  // Numbers are kept as their text only while both fields hold them.
  EXPECT_TRUE(ValueBuilder::fitsVerbatimNumber((uint64_t{1} << 36) - 1, 4094));
  EXPECT_FALSE(ValueBuilder::fitsVerbatimNumber(uint64_t{1} << 36, 1));
  EXPECT_FALSE(ValueBuilder::fitsVerbatimNumber(0, 4095));
  // Containers and object texts of more than 2^32 words, and the room for
  // strings of more than 4 GiB, counted in 64 bits.
  EXPECT_EQ(tape::itemWords(std::array<uint64_t, 1>{0xFFFC'0001'0000'0001u}.data()), k32 + 2);
  EXPECT_EQ(tape::itemWords(std::array<uint64_t, 1>{0xFFFB'0001'0000'0001u}.data()),
            1 + 0x2000'0001u);
  EXPECT_EQ(tape::objectTextWords(k32 + 1), 0x2000'0001u);
  EXPECT_EQ(quotedStringRoom(k32 + 1), 25'769'803'800u);
  EXPECT_EQ(transcodedStringRoom(k32 + 1), 25'769'803'800u);
}

TEST(BuildValue, DeepNestingNeedsNoRecursion) {
  // The deepest nesting the grammar allows; one level more is refused.
  const size_t depth = SyntaxScanner::kMaxDepth;
  std::string arrays = std::string(depth, '[') + "7" + std::string(depth, ']');
  std::string objects;
  for (size_t i = 0; i < depth; ++i) objects += "{\"k\": ";
  objects += "\"bottom\"" + std::string(depth, '}');
  runOnSmallStack([&] {
    JsonDocument doc;
    ASSERT_TRUE(buildValue(arrays, doc).ok());
    ValueView v = doc.root();
    for (size_t i = 0; i < depth; ++i) {
      ASSERT_EQ(v.kind(), JsonKind::Array);
      ASSERT_EQ(v.size(), 1u);
      v = v.firstElement();
    }
    EXPECT_EQ(v.number(), 7);

    ASSERT_TRUE(buildValue(objects, doc).ok());
    v = doc.root();
    for (size_t i = 0; i < depth; ++i) {
      ASSERT_EQ(v.kind(), JsonKind::Object);
      ASSERT_EQ(v.memberKey(0), "k");
      v = v.memberValue(0);
    }
    EXPECT_EQ(v.string(), "bottom");

    EXPECT_FALSE(buildValue("[" + arrays + "]", doc).ok());
    EXPECT_FALSE(buildValue("{\"k\":" + objects + "}", doc).ok());
  });
}

}  // namespace
}  // namespace strandel::json

namespace strandel::json {
namespace {

// An array of `count` integers from `from` on, as text.
std::string integers(int from, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::to_string(from + i);
  return text + "]";
}

// Objects of few members whose values take more words than the scratch of
// a copy should: their members change places within the tape.
TEST(BuildValue, FewMembersWithHugeValuesAreOrderedInPlace) {
  const std::string big1 = integers(0, 70000);
  const std::string big2 = integers(100, 70001);
  struct Case {
    std::string text;
    std::string record;
  };
  std::string reversed = "{";
  std::string sorted = "{";
  for (int i = 31; i >= 0; --i) {
    const std::string key = "\"k" + std::to_string(10 + i) + "\":";
    reversed += key + integers(i, 2500) + (i > 0 ? "," : "}");
  }
  for (int i = 0; i < 32; ++i) {
    const std::string key = "\"k" + std::to_string(10 + i) + "\":";
    sorted += key + integers(i, 2500) + (i < 31 ? "," : "}");
  }
  const Case cases[] = {
      {"{\"z\":" + big1 + ",\"a\":[true],\"m\":" + big2 + "}",
       "{\"a\":[true],\"m\":" + big2 + ",\"z\":" + big1 + "}"},
      // The last of equal keys wins, wherever the earlier ones stood.
      {"{\"b\":" + big1 + ",\"a\":1,\"b\":" + big2 + ",\"a\":{\"y\":2,\"x\":1}}",
       "{\"a\":{\"x\":1,\"y\":2},\"b\":" + big2 + "}"},
      {"{\"b\":\"first\",\"a\":" + big1 + ",\"b\":\"last\"}",
       "{\"a\":" + big1 + ",\"b\":\"last\"}"},
      {reversed, sorted},
      {sorted, sorted},
  };
  for (const Case& c : cases) {
    JsonDocument doc;
    const Error built = buildValue(c.text, doc);
    ASSERT_TRUE(built.ok()) << built.text() << " in " << c.text.substr(0, 40);
    std::string written;
    appendValueText(written, doc.root());
    EXPECT_EQ(written, c.record) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace strandel::json

namespace strandel::json {
namespace {

// An object of many members and more words than a copy of them should
// take: its words are moved into key order within the tape.
TEST(BuildValue, ManyMembersOfAHugeObjectAreOrderedInPlace) {
  const int members = 300000;  // four words each
  auto key = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "\"k%06d\"", i);
    return std::string(text);
  };
  std::string text = "{";
  for (int i = members - 1; i >= 0; --i) {
    text += key(i) + ":[" + std::to_string(i) + "," + std::to_string(i + 1) + "],";
  }
  // Repeated keys: the last one wins, whatever its size.
  text += key(150000) + ":\"last\"," + key(0) + ":{\"b\":1,\"a\":[2,3]}," + key(members - 1) +
          ":true}";
  std::string record = "{";
  for (int i = 0; i < members; ++i) {
    if (i > 0) record += ",";
    record += key(i) + ":";
    if (i == 0) {
      record += "{\"a\":[2,3],\"b\":1}";
    } else if (i == 150000) {
      record += "\"last\"";
    } else if (i == members - 1) {
      record += "true";
    } else {
      record += "[" + std::to_string(i) + "," + std::to_string(i + 1) + "]";
    }
  }
  record += "}";
  JsonDocument doc;
  ASSERT_TRUE(buildValue(text, doc).ok());
  std::string written;
  appendValueText(written, doc.root());
  EXPECT_EQ(written.size(), record.size());
  EXPECT_TRUE(written == record);
}

}  // namespace
}  // namespace strandel::json
