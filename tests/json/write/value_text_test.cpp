/*
 * Compares the JSON text written for a document with the exact bytes expected. Documents are
 * filled either by builder calls or by parsing a text, and the expected text comes from a table or
 * is generated side by side with the input. The inputs vary what the writer has to cope with:
 * escapes, key order, string lengths, array sizes, nesting depth, bytes already in the buffer, and
 * the word count from which a document is spent. Many parsed texts are tried twice, with 64
 * readable bytes after them and with none.
 */
#include "json/write/value_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/string/string_escape.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"
#include "support/add_string.h"
#include "support/value_text.h"

namespace strandel::json {
namespace {

using Build = std::function<void(ValueBuilder&)>;

// The document and its builder last only for this call, and the text is returned as a string of
// its own. The callback has to leave one finished value, with each container it begins also ended,
// because the root is read right after it.
std::string textOf(const Build& build) {
  JsonDocument doc;
  ValueBuilder builder(doc);
  build(builder);
  std::string out;
  appendValueText(out, doc.root());
  return out;
}

// The text written for a string whose input literal holds `bytes`: escaped
// where JSON text cannot hold them raw (the quotation mark, the backslash
// and the control bytes), everything else as it is, ill-formed UTF-8 too.
std::string textOfString(std::string_view bytes) {
  std::string literal = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      literal += escape;
    } else {
      literal += c;
    }
  }
  literal += '"';
  JsonDocument doc;
  // An ASSERT returns without a value and so cannot stand in a function that returns a string. A
  // literal that fails to parse is reported here with its text.
  EXPECT_TRUE(buildValue(literal, doc).ok()) << literal;
  std::string out;
  appendValueText(out, doc.root());
  return out;
}

struct TextRow {
  const char* name;
  Build build;
  std::string written;
};

TEST(ValueText, WritesEachKindCompactly) {
  const TextRow rows[] = {
      {"null", [](ValueBuilder& b) { b.null(); }, "null"},
      {"true", [](ValueBuilder& b) { b.boolean(true); }, "true"},
      {"false", [](ValueBuilder& b) { b.boolean(false); }, "false"},
      {"string", [](ValueBuilder& b) { addString(b, "x"); }, "\"x\""},
      {"empty string", [](ValueBuilder& b) { addString(b, ""); }, "\"\""},
      {"number", [](ValueBuilder& b) { b.number(-17.25); }, "-17.25"},
      {"empty array",
       [](ValueBuilder& b) {
         b.beginArray();
         b.endArray();
       },
       "[]"},
      {"empty object",
       [](ValueBuilder& b) {
         b.beginObject();
         b.endObject();
       },
       "{}"},
      {"empty containers inside",
       [](ValueBuilder& b) {
         b.beginArray();
         b.beginArray();
         b.endArray();
         b.beginObject();
         b.endObject();
         b.endArray();
       },
       "[[],{}]"},
      {"members in key order",
       [](ValueBuilder& b) {
         // The members go in as b, a, A and are expected as A, a, b, the order of the bytes 0x41,
         // 0x61 and 0x62.
         b.beginObject();
         addKey(b, "b");
         b.number(1);
         addKey(b, "a");
         b.beginArray();
         b.boolean(true);
         b.boolean(false);
         b.null();
         b.endArray();
         addKey(b, "A");
         addString(b, "x");
         b.endObject();
       },
       R"({"A":"x","a":[true,false,null],"b":1})"},
      {"keys escaped like values",
       [](ValueBuilder& b) {
         b.beginObject();
         addKey(b, "s");
         addString(b, "</script>");
         addKey(b, "<k>");
         addString(b, "a&b");
         b.endObject();
       },
       R"({"\u003ck\u003e":"a\u0026b","s":"\u003c/script\u003e"})"},
      {"key order by raw bytes",
       [](ValueBuilder& b) {
         b.beginObject();
         // The "<" must stand between ";" and "=", where its raw byte 0x3C puts it. Sorted by its
         // written form, which begins with a backslash (0x5C), it would come between "Z" and "a"
         // instead.
         for (const char* key : {"\xC3\xA9", "aa", "=", "Z", "", ";", "a", "<", "B"}) {
           addKey(b, key);
           // The value is taken from the key, so a value that parted from its key during sorting
           // would show. The empty key gives its closing zero, and 0xC3 gives 195 - 256 = -61.
           b.number(static_cast<signed char>(key[0]));  // char is unsigned on arm64
         }
         b.endObject();
       },
       "{\"\":0,\";\":59,\"\\u003c\":60,\"=\":61,\"B\":66,\"Z\":90,\"a\":97,\"aa\":97,"
       "\"\xC3\xA9\":-61}"},
      {"containers after containers",
       [](ValueBuilder& b) {
         // Containers end here at several depths, each followed by a sibling, a further key or
         // another end, so a comma missing or left over after a closing bracket would show.
         b.beginArray();
         b.beginObject();
         addKey(b, "k");
         b.beginArray();
         b.number(1);
         b.beginArray();
         b.endArray();
         b.endArray();
         addKey(b, "m");
         b.beginObject();
         addKey(b, "n");
         b.null();
         b.endObject();
         b.endObject();
         b.beginArray();
         b.number(2);
         b.endArray();
         addString(b, "z");
         b.endArray();
       },
       R"([{"k":[1,[]],"m":{"n":null}},[2],"z"])"},
  };
  for (const TextRow& row : rows) EXPECT_EQ(textOf(row.build), row.written) << row.name;
}

// Both fields are std::string because a row may hold a zero byte, as the first one does; there the
// length has to be given, or the string would be empty.
struct EscapeRow {
  std::string in;   // bytes of the string
  std::string out;  // written between the quotation marks
};

TEST(ValueText, EscapesStringsByTheTable) {
  const EscapeRow rows[] = {
      {std::string("\0", 1), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x07", "\\u0007"},
      {"\x0B", "\\u000b"},
      {"\x0E", "\\u000e"},
      {"\x1F", "\\u001f"},
      {"\b", "\\b"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\f", "\\f"},
      {"\r", "\\r"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"&", "\\u0026"},
      {"<", "\\u003c"},
      {">", "\\u003e"},
      {"\x7F", "\x7F"},
      {"/", "/"},
      {" ~!#'=?", " ~!#'=?"},
      {"\xE2\x80\xA8", "\\u2028"},
      {"\xE2\x80\xA9", "\\u2029"},
      {"\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
      // Well-formed sequences at the edges of each length, and U+FFFD itself.
      {"\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD",
       "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      // One U+FFFD per byte at which no well-formed sequence begins, written
      // as its own bytes.
      {"\xC3(", "\xEF\xBF\xBD("},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF5\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80x\xFF", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"\xE2\x80\xE2\x80\xA8", "\xEF\xBF\xBD\xEF\xBF\xBD\\u2028"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Runs around escapes.
      {"a<b>c&&d\"e\\", "a\\u003cb\\u003ec\\u0026\\u0026d\\\"e\\\\"},
      {"caf\xC3\xA9\n\xE2\x80\xA8z", "caf\xC3\xA9\\n\\u2028z"},
  };
  for (const EscapeRow& row : rows) {
    // PrintToString makes control bytes and ill-formed bytes readable in the message.
    EXPECT_EQ(textOfString(row.in), "\"" + row.out + "\"") << testing::PrintToString(row.in);
  }
}

// What a byte gives on its own is the measure for every position from 0 to 20. Only ASCII stands
// around it, so a byte from 0x80 up can never become part of a well-formed sequence, and its
// replacement is the same wherever it stands.
TEST(ValueText, EveryByteIsEscapedAlikeAtEveryPositionOfALongString) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone = textOfString(std::string(1, static_cast<char>(byte)));
    for (size_t at = 0; at <= 20; ++at) {
      std::string in = plain;
      in.insert(at, 1, static_cast<char>(byte));
      std::string expected = alone;
      expected.insert(1, plain.substr(0, at));
      expected.insert(expected.size() - 1, plain.substr(at));
      ASSERT_EQ(textOfString(in), expected) << "byte " << byte << " at " << at;
    }
  }
}

// Encodes one code point in one to four bytes. U+00E9 takes the second branch: 0xE9 >> 6 is 3,
// giving C3, and the low six bits are 0x29, giving A9. Nothing is checked: a surrogate or a value
// above 0x10FFFF would come out ill-formed, so callers have to stay clear of both.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Undoes the escapes a written string can hold.
std::string unescape(std::string_view quoted) {
  std::string out;
  // Starts behind the opening quotation mark and stops before the closing one. Adding to i instead
  // of subtracting from size() keeps an empty view from wrapping around.
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      out.push_back(quoted[i]);
      continue;
    }
    char c = quoted[++i];
    switch (c) {
      case 'b':
        out.push_back('\b');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'u':
        // Here i stands on the "u" and the four hex digits follow; after i += 4 it stands on the
        // last digit, and the loop's own step moves past it. Each escape is read as a whole code
        // point. Characters above U+FFFF are written raw, as the table test shows, so there are no
        // surrogate pairs to join.
        appendUtf8(out, static_cast<uint32_t>(
                            std::stoul(std::string(quoted.substr(i + 1, 4)), nullptr, 16)));
        i += 4;
        break;
      // The quotation mark and the backslash stand for themselves after a backslash.
      default:
        out.push_back(c);
    }
  }
  return out;
}

TEST(ValueText, RandomWellFormedStringsComeBackFromTheirEscapes) {
  // A fixed seed gives the same strings in every run, so a failure can be repeated.
  std::mt19937 random(99);
  // The surrogates 0xD800 to 0xDFFF are left out, as they have no well-formed UTF-8 and would come
  // back as U+FFFD. The narrow range 0x2026 to 0x202A makes U+2028 and U+2029 frequent, two out of
  // five picks, next to neighbours that are not escaped.
  const uint32_t ranges[][2] = {{0x00, 0x7F},       {0x20, 0x7E},     {0x80, 0x7FF},
                                {0x800, 0xD7FF},    {0xE000, 0xFFFF}, {0x2026, 0x202A},
                                {0x10000, 0x10FFFF}};
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {
      const auto& range = ranges[random() % std::size(ranges)];
      // The + 1 makes the upper end of a range reachable: from 0x2026 the offsets run from 0 to 4.
      appendUtf8(in, range[0] + random() % (range[1] - range[0] + 1));
    }
    const std::string written = textOfString(in);
    // These checks look at the written bytes themselves. The round trip below would not notice a
    // missing escape, because unescape passes a raw "<" or control byte through unchanged.
    for (unsigned char c : written) ASSERT_GE(c, 0x20) << testing::PrintToString(in);
    for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
      ASSERT_EQ(written.find(raw), std::string::npos) << testing::PrintToString(in);
    }
    ASSERT_EQ(unescape(written), in) << testing::PrintToString(in);
  }
}

// Runs `body` on a thread with a 1 MiB stack.
void runOnSmallStack(std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create takes, so
  // the body travels through the void pointer instead. It is a parameter of this function, and
  // joining before the return keeps it alive for as long as the thread uses it.
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// 1 MiB for 100000 levels leaves about 10 bytes a level, less than a recursive call would need, so
// building, writing and destroying these documents must all work without recursion.
TEST(ValueText, DeepNestingIsWrittenWholeOnASmallStack) {
  constexpr int kDepth = 100000;
  std::string arrays, mixed;
  // Since textOf owns its document, the document is also destroyed on the small stack. Only the
  // finished strings leave the thread.
  runOnSmallStack([&] {
    arrays = textOf([](ValueBuilder& b) {
      for (int i = 0; i < kDepth; ++i) b.beginArray();
      for (int i = 0; i < kDepth; ++i) b.endArray();
    });
    mixed = textOf([](ValueBuilder& b) {
      for (int i = 0; i < kDepth; ++i) {
        // Even levels are arrays holding their number and the next level, odd ones are objects
        // with the next level under "k", so the text begins [0,{"k":[2,{"k": and so on. The ends
        // below run from the innermost level outwards, starting with an object, as 99999 is odd.
        if (i % 2 == 0) {
          b.beginArray();
          b.number(i);
        } else {
          b.beginObject();
          addKey(b, "k");
        }
      }
      b.null();
      for (int i = kDepth - 1; i >= 0; --i) {
        if (i % 2 == 0) {
          b.endArray();
        } else {
          b.endObject();
        }
      }
    });
  });
  EXPECT_EQ(arrays, std::string(kDepth, '[') + std::string(kDepth, ']'));
  std::string expected;
  for (int i = 0; i < kDepth; ++i) {
    if (i % 2 == 0) {
      expected += '[';
      expected += std::to_string(i);
      expected += ',';
    } else {
      expected += "{\"k\":";
    }
  }
  expected += "null";
  for (int i = kDepth - 1; i >= 0; --i) expected += i % 2 == 0 ? "]" : "}";
  EXPECT_EQ(mixed, expected);
}

// A text parsed into a document the way the reader does it, from a buffer
// of its own with `padding` readable bytes after the text: with none, the
// text ends where its memory does.
class ParsedText {
 public:
  // No zero is put after the text, so its end is known only from the length. The padding is filled
  // with "x", which cannot pass for a closing bracket or white space if it is read as part of the
  // text. The key memory, the tries and the parser end with the constructor; the text's memory and
  // the document stay.
  ParsedText(std::string_view text, size_t padding) : memory_(new char[text.size() + padding]) {
    std::memcpy(memory_.get(), text.data(), text.size());
    std::memset(memory_.get() + text.size(), 'x', padding);
    KeyMemory keys;
    LaneTries tries;
    ValueParser parser(doc_, keys, tries);
    EXPECT_EQ(parser.parse({memory_.get(), text.size()}, padding, TextEnd::Whole),
              ParseStatus::Built)
        << text;
  }
  JsonDocument& doc() { return doc_; }

 private:
  // Members are destroyed in reverse order, so the document goes before the memory its text was
  // parsed from. Keep this order.
  std::unique_ptr<char[]> memory_;
  JsonDocument doc_;
};

std::string writtenFrom(std::string_view text, size_t padding) {
  ParsedText parsed(text, padding);
  std::string out;
  appendValueText(out, parsed.doc().root());
  return out;
}

struct ParsedRow {
  std::string in;
  std::string written;
};

TEST(ValueText, TextsAreWrittenWithTheirKeysOrApartAlike) {
  const ParsedRow rows[] = {
      {R"({"k":"v"})", R"({"k":"v"})"},
      {R"({"k" : "v" , "j":"w"})", R"({"j":"w","k":"v"})"},
      {R"({"k":12,"j":-0.5e1})", R"({"j":-5,"k":12})"},
      {R"({"k": 12,"j" :7})", R"({"j":7,"k":12})"},
      {R"({"k":1.50,"l":1E2})", R"({"k":1.5,"l":100})"},
      {R"({"k":"a<b","l":"<"})", R"({"k":"a\u003cb","l":"\u003c"})"},
      {R"({"<":"v","&":1})", R"({"\u0026":1,"\u003c":"v"})"},
      {R"({"k":"\u00e9","\u00e8":"e"})", "{\"k\":\"\xC3\xA9\",\"\xC3\xA8\":\"e\"}"},
      {R"({"n":[],"k":true,"o":{},"l":null,"m":false})",
       R"({"k":true,"l":null,"m":false,"n":[],"o":{}})"},
      {R"({"k":"a","k":"b","j":1,"j":"c"})", R"({"j":"c","k":"b"})"},
      {R"({"b":{"y":"1","x":2},"a":["s",3,"t"]})", R"({"a":["s",3,"t"],"b":{"x":2,"y":"1"}})"},
      {R"(["a" , "b",1 ,2,"c",-0.0])", R"(["a","b",1,2,"c",-0])"},
      {R"({"":""})", R"({"":""})"},
      {R"("top")", R"("top")"},
      {"-7", "-7"},
      // Long literals whose shortest digits are theirs but the last, the
      // new last one as it stands or one higher.
      {R"({"k":0.78901020954177489,"j":[449900.87126599043,-449900.87126599049]})",
       R"({"j":[449900.8712659904,-449900.8712659905],"k":0.7890102095417749})"},
      {"0.78901020954177489", "0.7890102095417749"},
  };
  for (const ParsedRow& row : rows) {
    for (size_t padding : {size_t{0}, size_t{64}}) {
      EXPECT_EQ(writtenFrom(row.in, padding), row.written) << row.in << " padding " << padding;
    }
  }
}

// Keys and values of every length around the sizes the writer copies in
// one piece, next to each other or apart, and ending where their memory
// does (no padding) or not.
TEST(ValueText, TextsOfEveryLengthAreCopiedWholeAndNoFurther) {
  const size_t keyLengths[] = {0,   1,   13,  14,  27,  28,  29,  30,  31,  59,   60,   61,  62,
                               101, 102, 103, 228, 229, 230, 231, 232, 300, 4094, 4095, 5000};
  for (size_t keyLength : keyLengths) {
    const std::string key(keyLength, 'k');
    // Every length from 0 to 70 is tried, then steps of 37 up to 292, which keeps the number of
    // combinations bearable.
    for (size_t valueLength = 0; valueLength <= 300; valueLength += valueLength < 70 ? 1 : 37) {
      const std::string value(valueLength, 'v');
      // A 1 with 0 to 20 zeros after it. Powers of ten this small are exact as doubles, so the
      // digits are expected back unchanged.
      const std::string digits = "1" + std::string(valueLength % 21, '0');
      const std::string asString = "{\"" + key + "\":\"" + value + "\"}";
      const std::string asNumber = "{\"" + key + "\":" + digits + "}";
      const std::string array = "[\"" + key + "\",\"" + value + "\"," + digits + "]";
      for (size_t padding : {size_t{0}, size_t{64}}) {
        ASSERT_EQ(writtenFrom(asString, padding), asString) << keyLength << " " << valueLength;
        // The space before the colon keeps key and value from standing next to each other in the
        // input, yet the text written must be the same as for the tight form.
        ASSERT_EQ(writtenFrom("{\"" + key + "\" :\"" + value + "\"}", padding), asString)
            << keyLength << " " << valueLength;
        ASSERT_EQ(writtenFrom(asNumber, padding), asNumber) << keyLength << " " << valueLength;
        ASSERT_EQ(writtenFrom(array, padding), array) << keyLength << " " << valueLength;
        ASSERT_EQ(writtenFrom("\"" + value + "\"", padding), "\"" + value + "\"") << valueLength;
        ASSERT_EQ(writtenFrom(digits, padding), digits) << valueLength;
      }
    }
  }
}

// Numbers of every way of writing (kept as written, raised, read and
// written again) in runs of every length up to a few, each run broken by
// another kind of element or ending its array, in arrays small enough to
// be written at once and large enough to be checked item by item.
TEST(ValueText, RunsOfNumbersEndWhereverTheirArrayOrKindChanges) {
  // The loop below picks a number by i * 3 modulo 8. As 3 and 8 share no factor, eight values of i
  // in a row reach each of these rows once, in the order 0, 3, 6, 1, 4, 7, 2, 5.
  const ParsedRow numbers[] = {
      {"12", "12"},
      {"449900.87126599043", "449900.8712659904"},
      {"-449900.87126599049", "-449900.8712659905"},
      {"0.78901020954177489", "0.7890102095417749"},
      {"-0.5e1", "-5"},
      {"1.50", "1.5"},
      {"5e-324", "5e-324"},
      {"-7", "-7"},
  };
  const ParsedRow breaks[] = {{"\"s\"", "\"s\""}, {"[1, 2]", "[1,2]"}, {"null", "null"},
                              {"\"<\"", "\"\\u003c\""}, {"{\"k\":3}", "{\"k\":3}"}};
  for (size_t count : {size_t{7}, size_t{40}, size_t{3000}}) {
    std::string text = "[";
    std::string written = "[";
    for (size_t i = 0, run = 0; i < count; ++i, ++run) {
      const std::string separator = i == 0 ? "" : ",";
      // A break after a run of 0, 1, 2, ... 5 numbers, then again.
      const ParsedRow& item = run == i % 6 + 1 ? breaks[i % 5] : numbers[(i * 3) % 8];
      if (run == i % 6 + 1) run = 0;
      text += separator + item.in;
      written += separator + item.written;
    }
    // With the second ending a nested array follows the items instead of the closing bracket. Its
    // own last number is one whose written digits differ from those in the text.
    for (const std::string& close : {std::string("]"), std::string(",[3,0.78901020954177489]]")}) {
      const std::string expected =
          written + (close == "]" ? "]" : ",[3,0.7890102095417749]]");
      for (size_t padding : {size_t{0}, size_t{64}}) {
        ASSERT_EQ(writtenFrom(text + close, padding), expected) << count << " " << padding;
      }
    }
  }
}

// An array of `count` elements of every kind, as a text and as written.
struct MixedArray {
  std::string text;
  std::string written;
};
MixedArray mixedArray(size_t count) {
  MixedArray a{"[", "["};
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      // The spaced comma comes with every seventh element while the kinds repeat every six, so
      // over a long array it stands before each kind in turn.
      a.text += i % 7 == 0 ? " , " : ",";
      a.written += ',';
    }
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        a.text += "{\"b\":" + n + ",\"a\":\"" + n + "\"}";
        a.written += "{\"a\":\"" + n + "\",\"b\":" + n + "}";
        break;
      case 1:
        a.text += "\"" + std::string(i % 300, 'x') + "\"";
        a.written += "\"" + std::string(i % 300, 'x') + "\"";
        break;
      case 2:
        a.text += "\"<" + std::string(i % 50, 'y') + "\"";
        a.written += "\"\\u003c" + std::string(i % 50, 'y') + "\"";
        break;
      case 3:
        a.text += n + ".50";
        a.written += n + ".5";
        break;
      case 4:
        a.text += "[true,null,[]]";
        a.written += "[true,null,[]]";
        break;
      default:
        a.text += n;
        a.written += n;
        break;
    }
  }
  a.text += ']';
  a.written += ']';
  return a;
}

// An array of `count` objects of one member, its key and its value as long
// as texts copied in one piece can be.
MixedArray longMembers(size_t count) {
  // The number at the end makes each key different. Nothing in these members needs escaping or
  // sorting, so both strings get the same bytes.
  MixedArray a{"[", "["};
  for (size_t i = 0; i < count; ++i) {
    const std::string member = "{\"" + std::string(200, 'k') + std::to_string(i) + "\":\"" +
                               std::string(200 + i % 30, 'v') + "\"}";
    a.text += (i > 0 ? "," : "") + member;
    a.written += (i > 0 ? "," : "") + member;
  }
  a.text += ']';
  a.written += ']';
  return a;
}

// Values small and large (room made for all of it at once, or checked item
// by item) written after texts of sizes around the points where the buffer
// grows.
TEST(ValueText, RecordsAreWholeWhereverTheBufferGrows) {
  const MixedArray values[] = {mixedArray(3),    mixedArray(400),   mixedArray(2000),
                               mixedArray(9000), mixedArray(40000), longMembers(6000)};
  // Sizes just below or above powers of two and multiples of 1 MiB, so that the value begins with
  // much, little or hardly any room before such a size.
  const size_t before[] = {0,
                           1,
                           250,
                           4095,
                           8191,
                           65536 - 300,
                           (size_t{1} << 20) - 1,
                           (size_t{1} << 20) + 1,
                           (size_t{3} << 20) - 7};
  for (const MixedArray& value : values) {
    ParsedText parsed(value.text, 64);
    for (size_t size : before) {
      TextBuffer out;
      // The + 1 keeps the request above zero when there is nothing to put before the value. commit
      // takes the new end as a pointer, not a count.
      char* at = out.reserve(size + 1);
      std::memset(at, '#', size);
      out.commit(at + size);
      ValueTextWriter writer;
      writer.write(out, parsed.doc().root());
      ASSERT_EQ(out.size(), size + value.written.size()) << size;
      // The end of the text must lie within the room the buffer has; beyond the limit, the writer
      // would have written more than it made room for.
      ASSERT_LE(out.data() + out.size(), out.limit()) << size;
      // The bytes written earlier have to survive each time the buffer grows.
      ASSERT_EQ(std::string(out.data(), size), std::string(size, '#')) << size;
      // Comparing inside ASSERT_TRUE keeps a failure from printing both texts, which can be
      // megabytes long; the sizes are given instead.
      ASSERT_TRUE(std::string_view(out.data() + size, value.written.size()) == value.written)
          << value.written.size() << " after " << size;
    }
  }
}

// A text too long to be written without room made for it, and many items
// after it, each short but together more than the room kept in reserve.
TEST(ValueText, LongTextsMakeRoomForTheItemsAfterThem) {
  const std::string plain(200000, 'p');
  // Each of these becomes six bytes, so 50000 bytes of input need 300000 in the output. Room
  // measured by the input length alone would not be enough.
  const std::string lessThans(50000, '<');
  const std::string escapedLessThans = [&] {
    std::string out;
    for (size_t i = 0; i < lessThans.size(); ++i) out += "\\u003c";
    return out;
  }();
  // 300 items of 24 to 26 bytes with their commas, about 7.7 KB in all.
  std::string after, afterWritten;
  for (int i = 0; i < 300; ++i) {
    after += ",\"item number " + std::to_string(i) + " of many\"";
    afterWritten += ",\"item number " + std::to_string(i) + " of many\"";
  }
  // The long text comes as a plain string, as nothing but escapes, as a plain run with an escape
  // only at its very end, and as a key. In the last row the second key is the first with an "x"
  // added, so it sorts behind it and the members keep their order.
  const ParsedRow rows[] = {
      {"[\"" + plain + "\"" + after + "]", "[\"" + plain + "\"" + afterWritten + "]"},
      {"[\"" + lessThans + "\"" + after + "]",
       "[\"" + escapedLessThans + "\"" + afterWritten + "]"},
      {"[\"" + plain + "\\n\"" + after + "]", "[\"" + plain + "\\n\"" + afterWritten + "]"},
      {"{\"" + plain + "\":[0" + after + "],\"" + plain + "x\":1}",
       "{\"" + plain + "\":[0" + afterWritten + "],\"" + plain + "x\":1}"},
  };
  for (const ParsedRow& row : rows) {
    for (size_t padding : {size_t{0}, size_t{64}}) {
      ParsedText parsed(row.in, padding);
      // A buffer of its own: room made for one value is not there for the
      // next.
      TextBuffer out;
      ValueTextWriter writer;
      writer.write(out, parsed.doc().root());
      ASSERT_LE(out.data() + out.size(), out.limit());
      ASSERT_TRUE(std::string_view(out.data(), out.size()) == row.written) << row.written.size();
    }
  }
}

TEST(ValueText, OneWriterAndBufferServeLargeAndSmallValuesInTurn) {
  const MixedArray values[] = {mixedArray(5),     mixedArray(30000), mixedArray(1),
                               mixedArray(30000), mixedArray(17000), mixedArray(4)};
  // Neither the writer nor the buffer is renewed between values, so whatever a large value leaves
  // behind in them meets the small one after it, as when 30000 elements are followed by 1.
  ValueTextWriter writer;
  TextBuffer out;
  for (const MixedArray& value : values) {
    ParsedText parsed(value.text, 0);
    // Writing appends to what the buffer holds, so it has to be emptied before each value.
    out.clear();
    writer.write(out, parsed.doc().root());
    ASSERT_LE(out.data() + out.size(), out.limit());
    ASSERT_TRUE(std::string_view(out.data(), out.size()) == value.written) << value.written.size();
  }
}

// Builds an array of `words` - 1 numbers, `words` words in all.
std::string buildNumbers(JsonDocument& doc, size_t words) {
  // The array itself takes one word and each number another, so words = 3 gives [0,1]. At least 2
  // words are needed: the last comma is replaced by the closing bracket, and without a number
  // there would be no comma.
  ValueBuilder b(doc);
  std::string written = "[";
  b.beginArray();
  for (size_t i = 0; i + 1 < words; ++i) {
    b.number(static_cast<double>(i % 10));
    written += static_cast<char>('0' + i % 10);
    written += ',';
  }
  b.endArray();
  written.back() = ']';
  return written;
}

TEST(ValueText, ALargeDocumentIsSpentAsItIsWritten) {
  struct Row {
    size_t words;
    bool spent;
  };
  // The limit itself already counts as large. The small last row comes after spent ones, to show
  // that the same document can be built again and is then no longer marked as spent.
  const Row rows[] = {{ValueTextWriter::kSpendWords - 1, false},
                      {ValueTextWriter::kSpendWords, true},
                      {ValueTextWriter::kSpendWords + 1, true},
                      {2 * ValueTextWriter::kSpendWords + 12345, true},
                      {3, false}};
  JsonDocument doc;
  ValueTextWriter writer;
  TextBuffer out;
  for (const Row& row : rows) {
    const std::string written = buildNumbers(doc, row.words);
    // Confirms the word count the rows rely on, and that nothing of the row before is still
    // counted.
    ASSERT_EQ(doc.wordCount(), row.words);
    // Written as a value, a document is only read.
    out.clear();
    writer.write(out, doc.root());
    ASSERT_TRUE(std::string_view(out.data(), out.size()) == written) << row.words;
    EXPECT_FALSE(doc.spent()) << row.words;
    out.clear();
    // This comes after the plain write because it may spend the document, which is not read again
    // until the next row has rebuilt it. The text must be the same either way.
    writer.writeSpending(out, doc);
    ASSERT_TRUE(std::string_view(out.data(), out.size()) == written) << row.words;
    EXPECT_EQ(doc.spent(), row.spent) << row.words;
  }
}

}  // namespace
}  // namespace strandel::json
