#include "json/string/string_transcode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/simd/cpu_features.h"
#include "json/string/string_escape.h"
#include "json/string/string_unescape.h"

namespace strandel::json {
namespace {

using cpu::SimdLevel;

// What transcoding a text gives: the record text when the closing
// quotation mark was found, else where it stopped.
struct Outcome {
  std::string text;      // the record text, or "(cut)" or "(refused)"
  ptrdiff_t close = -1;  // the offset of the closing quotation mark
};

const std::string kCut = "(cut)";
const std::string kRefused = "(refused)";

// Transcodes the body at offset `from` of `text` with the loop of `level`,
// held in memory of exactly its size, into exactly the room promised, so
// that the sanitizers see every access outside them.
Outcome transcode(SimdLevel level, const std::string& text, size_t from = 0) {
  std::vector<char> in(text.begin(), text.end());
  in.reserve(1);  // an empty text at a place of its own too
  const char* body = in.data() + from;
  const char* end = in.data() + in.size();
  std::vector<char> out(transcodedStringRoom(in.size() - from));
  const char* close = reinterpret_cast<const char*>(1);
  const size_t written = transcodeStringUntilQuote(body, end, out.data(), &close, level);
  EXPECT_LE(written, out.size());
  if (close == nullptr) return {kRefused};
  if (close == end) return {kCut};
  EXPECT_EQ(*close, '"');
  return {std::string(out.data(), written), close - in.data()};
}

// The same by the two steps that it stands for: unescaping, then writing
// the bytes as a quoted string.
Outcome unescapeThenQuote(const std::string& text, size_t from = 0) {
  std::vector<char> in(text.begin(), text.end());
  in.reserve(1);  // an empty text at a place of its own too
  const char* body = in.data() + from;
  const char* end = in.data() + in.size();
  std::vector<char> bytes(3 * (in.size() - from) + 1);
  const char* close = nullptr;
  const size_t size = unescapeStringUntilQuote(body, end, bytes.data(), &close);
  if (close == nullptr) return {kRefused};
  if (close == end) return {kCut};
  std::vector<char> quoted(quotedStringRoom(size));
  char* quotedEnd =
      writeQuotedString(quoted.data(), std::string_view(bytes.data(), size), bytes.data() + size);
  return {std::string(quoted.data(), quotedEnd), close - in.data()};
}

// Each test runs with the loop of each level the CPU has: the portable
// one, SSE2 and AVX2 blocks.
class StringTranscode : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (cpu::usableSimdLevel(GetParam()) != GetParam())
      GTEST_SKIP() << "this level is not built here, or the CPU lacks it";
  }
  Outcome transcode(const std::string& text, size_t from = 0) const {
    return json::transcode(GetParam(), text, from);
  }
};

INSTANTIATE_TEST_SUITE_P(Levels, StringTranscode,
                         testing::Values(SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2),
                         [](const testing::TestParamInfo<SimdLevel>& info) {
                           switch (info.param) {
                             case SimdLevel::kScalar:
                               return "Scalar";
                             case SimdLevel::kSse2:
                               return "Sse2";
                             default:
                               return "Avx2";
                           }
                         });

struct Case {
  std::string body;      // with the closing quotation mark, unless cut
  std::string expected;  // the record text, kCut or kRefused
};

const std::string kFFFD = "\xEF\xBF\xBD";

const std::vector<Case> kCases = {
    // Plain text and the quotation mark that ends it.
    {"\"", "\"\""},
    {"abc\"", "\"abc\""},
    {"a\\\"b\"", "\"a\\\"b\""},
    {"\x7F\"", "\"\x7F\""},
    // Each one-letter escape.
    {"\\\"\"", "\"\\\"\""},
    {"\\\\\"", "\"\\\\\""},
    {"\\/\"", "\"/\""},
    {"\\b\"", "\"\\b\""},
    {"\\f\"", "\"\\f\""},
    {"\\n\"", "\"\\n\""},
    {"\\r\"", "\"\\r\""},
    {"\\t\"", "\"\\t\""},
    // Escapes of four digits, either case, re-escaped by the one table.
    {"\\u0041\"", "\"A\""},
    {"\\u00e9\\u00E9\"", "\"\xC3\xA9\xC3\xA9\""},
    {"\\u0000\"", "\"\\u0000\""},
    {"\\u001F\\u000B\"", "\"\\u001f\\u000b\""},
    {"\\u0008\\u000a\\u000D\\u0009\\u000c\"", "\"\\b\\n\\r\\t\\f\""},
    {"\\u0022\\u005C\\u002f\"", "\"\\\"\\\\/\""},
    {"\\u003c\\u003E\\u0026\"", "\"\\u003c\\u003e\\u0026\""},
    {"\\u007f\\u0080\"", "\"\x7F\xC2\x80\""},
    {"\\u20ac\\uFFFD\"", "\"\xE2\x82\xAC\xEF\xBF\xBD\""},
    {"\\u2028\\u2029\\u2027\\u202A\"", "\"\\u2028\\u2029\xE2\x80\xA7\xE2\x80\xAA\""},
    // Escapes of control bytes already written as the writer writes them,
    // and some that are not.
    {"\\u001f\\u0001\\u000b\\u0000\\u0010\"", "\"\\u001f\\u0001\\u000b\\u0000\\u0010\""},
    {"\\u0020\\u002f\\u0030\\u011f\\u101f\"", "\" /0\xC4\x9F\xE1\x80\x9F\""},
    {R"(\\\\\n\\")", R"("\\\\\n\\")"},
    // Surrogate pairs and lone surrogates.
    {"\\uD83D\\uDE00\"", "\"\xF0\x9F\x98\x80\""},
    {"\\ud800\\udc00\\uDBFF\\uDFFF\"", "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""},
    {"\\uD83D\"", "\"" + kFFFD + "\""},
    {"\\uDE00\"", "\"" + kFFFD + "\""},
    {"\\uDE00\\uD83D\"", "\"" + kFFFD + kFFFD + "\""},
    {"\\uD83Dx\"", "\"" + kFFFD + "x\""},
    {"\\uD83D\\u0041\"", "\"" + kFFFD + "A\""},
    {"\\uD83D\\u003c\"", "\"" + kFFFD + "\\u003c\""},
    {"\\uD83D\\uD83D\\uDE00\"", "\"" + kFFFD + "\xF0\x9F\x98\x80\""},
    {"\\uD83D\\n\"", "\"" + kFFFD + "\\n\""},
    // The bytes escaped on output.
    {"<a&b>\"", "\"\\u003ca\\u0026b\\u003e\""},
    {"</script>\"", "\"\\u003c/script\\u003e\""},
    {"\xE2\x80\xA8|\xE2\x80\xA9\"", "\"\\u2028|\\u2029\""},
    {"\xE2\x80\xA7\xE2\x80\xAA\xE2\x81\xA8\"", "\"\xE2\x80\xA7\xE2\x80\xAA\xE2\x81\xA8\""},
    {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA8\"", "\"\\u2028\\u2029\\u2028\""},
    {"\xE2\x82\xAC\xF0\x9F\x9A\x80\xE2\x80\xA8<\"",
     "\"\xE2\x82\xAC\xF0\x9F\x9A\x80\\u2028\\u003c\""},
    // Well-formed UTF-8 of each length and at each edge of its ranges.
    {"\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\""},
    {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\"",
     "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\""},
    {"\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF\xEF\xBF\xBD\"",
     "\"\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x8F\xBF\xBF\xEF\xBF\xBD\""},
    // Ill-formed UTF-8: one U+FFFD for each byte at which decoding fails.
    {"\x80\xBF\"", "\"" + kFFFD + kFFFD + "\""},
    {"\xC3(\"", "\"" + kFFFD + "(\""},
    {"\xE2\x82\"", "\"" + kFFFD + kFFFD + "\""},
    {"\xE4\xB8\x41\"", "\"" + kFFFD + kFFFD + "A\""},
    {"\xF0\x9F\x98x\"", "\"" + kFFFD + kFFFD + kFFFD + "x\""},
    {"\xC0\xAF\xC1\xBF\"", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
    {"\xE0\x80\xAF\"", "\"" + kFFFD + kFFFD + kFFFD + "\""},
    {"\xF0\x80\x80\xAF\"", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
    {"\xED\xA0\x80\"", "\"" + kFFFD + kFFFD + kFFFD + "\""},
    {"\xF4\x90\x80\x80\"", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
    {"\xF5\x80\xFE\xFF\"", "\"" + kFFFD + kFFFD + kFFFD + kFFFD + "\""},
    {"\xE2\x80<\"", "\"" + kFFFD + kFFFD + "\\u003c\""},
    {"\xC3\xC3\xA9\"", "\"" + kFFFD + "\xC3\xA9\""},
    // Control bytes are refused, also after text and escapes.
    {std::string("\0\"", 2), kRefused},
    {"ab\x01\"", kRefused},
    {"\\n\n\"", kRefused},
    {"\xC3\xA9\x1F\"", kRefused},
    // Escapes that JSON does not have are refused.
    {"\\q\"", kRefused},
    {"\\U0041\"", kRefused},
    {"\\x41\"", kRefused},
    {"\\'\"", kRefused},
    {"\\0\"", kRefused},
    {"\\u12G4\"", kRefused},
    {"\\u001g\"", kRefused},
    {"\\u00/f\"", kRefused},
    {"\\u 123\"", kRefused},
    {"\\uD83D\\uZZZZ\"", kRefused},
    {"\\uD83D\\q\"", kRefused},
    // Texts that end before the closing quotation mark, also inside an
    // escape or a character.
    {"", kCut},
    {"abc", kCut},
    {"abc\\", kCut},
    {"\\\"", kCut},
    {"\\u", kCut},
    {"\\u12", kCut},
    {"\\u12Z", kCut},
    {"\\uD83D", kCut},
    {"\\uD83D\\uDE", kCut},
    {"\xC3", kCut},
    {"\xF0\x9F\x98", kCut},
    {"<&>\xE2\x80\xA8", kCut},
};

// Each case as it stands, after every length of plain text (so that it
// meets every position in the blocks of 16 and 32 bytes, near the end of
// the text and far from it), and with text after its closing quotation
// mark, which is not read.
TEST_P(StringTranscode, Table) {
  for (const Case& c : kCases) {
    for (size_t pad = 0; pad <= 72; ++pad) {
      const std::string front(pad, 'a');
      std::string expected = c.expected;
      if (expected != kCut && expected != kRefused) expected.insert(1, front);
      const bool closed = expected != kCut && expected != kRefused;
      for (const std::string& after :
           {std::string(), std::string(",\"\x01\\q<\xFF"), std::string(80, '<')}) {
        if (c.expected == kCut && !after.empty()) continue;
        const Outcome got = transcode(front + c.body + after);
        ASSERT_EQ(got.text, expected)
            << "case " << &c - kCases.data() << " pad " << pad << " after " << after.size();
        if (closed) {
          EXPECT_EQ(got.close, static_cast<ptrdiff_t>(pad + c.body.size() - 1));
        }
      }
    }
  }
}

// Offsets of a piece in a body that put it at the start of a block, across
// the edge of a 16- or 32-byte block, and near the end of the text.
const std::vector<size_t> kEdgePads = {0, 14, 29, 30, 31, 63};

// Every byte from 0x80 up followed by every byte, at the edges of the
// blocks: the UTF-8 check of a whole block lets through exactly the pairs
// that the byte-by-byte rules do, and repairs the same bytes.
TEST_P(StringTranscode, EveryPairOfBytesAfterAHighByte) {
  for (size_t pad : {size_t{0}, size_t{30}, size_t{31}, size_t{63}}) {
    for (int first = 0x80; first < 0x100; ++first) {
      for (int second = 0; second < 0x100; ++second) {
        const std::string text = std::string(pad, 'a') + static_cast<char>(first) +
                                 static_cast<char>(second) + std::string(40, 'b') + "\"";
        const Outcome expected = unescapeThenQuote(text);
        const Outcome got = transcode(text);
        ASSERT_EQ(got.text, expected.text) << pad << " " << first << " " << second;
        ASSERT_EQ(got.close, expected.close);
      }
    }
  }
}

// Leads of three and four bytes, and some that begin nothing, with every
// second byte from 0x80 up and third and fourth bytes right and wrong.
TEST_P(StringTranscode, LongSequencesRightAndWrong) {
  const std::string later = {'a', '\x7F', '\x80', '\x8F', '\x90', '\xBF', '\xC3', '\xE2', '\xF0'};
  size_t wellFormed = 0;
  for (size_t pad : kEdgePads) {
    for (int lead = 0xDF; lead <= 0xF5; ++lead) {
      for (int second = 0x80; second < 0xC0; ++second) {
        for (char third : later) {
          for (char fourth : later) {
            const std::string text = std::string(pad, 'a') + static_cast<char>(lead) +
                                     static_cast<char>(second) + third + fourth +
                                     std::string(36, 'b') + "\"";
            const Outcome expected = unescapeThenQuote(text);
            const Outcome got = transcode(text);
            ASSERT_EQ(got.text, expected.text) << pad << " " << lead << " " << second;
            wellFormed += got.text.find("\xEF\xBF\xBD") == std::string::npos;
          }
        }
      }
    }
  }
  EXPECT_GT(wellFormed, 10000u);  // not all repaired
}

// Runs of one piece from every offset, long enough to cross several block
// edges at each of its bytes, ending at the end of the text and before
// more text: characters of each length, U+2028, the escapes kept as they
// stand and those rewritten.
TEST_P(StringTranscode, RunsOfOnePieceAcrossBlockEdges) {
  // clang-format off
  const std::vector<std::string> pieces = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "\xE2\x80\xA9-",
      "\\n", "\\\\", "\\\"", "\\u001f", "\\u003c", "\\u2029", "\\u00e9", "\\/",
      "\\uD83D\\uDE00", "<&>", "a\\", "\xEF\xBF\xBD", "\xC3"};
  // clang-format on
  for (const std::string& piece : pieces) {
    for (size_t pad = 0; pad < 40; ++pad) {
      std::string body(pad, 'a');
      while (body.size() < pad + 100) body += piece;
      for (const std::string& after :
           {std::string("\""), std::string("\"<<<") + std::string(70, 'c')}) {
        for (size_t cut : {size_t{0}, size_t{1}, size_t{5}}) {
          const std::string text = body.substr(0, body.size() - cut) + after;
          const Outcome expected = unescapeThenQuote(text);
          const Outcome got = transcode(text);
          ASSERT_EQ(got.text, expected.text) << piece << " pad " << pad << " cut " << cut;
          ASSERT_EQ(got.close, expected.close);
        }
      }
    }
  }
}

// Runs of backslashes of each length, then each kind of letter, at every
// place of a block: in a run, every other backslash from the first begins
// an escape, and what follows an even run is no letter.
TEST_P(StringTranscode, RunsOfBackslashesAtEveryPlace) {
  const std::vector<std::string> letters = {"n", "\"", "/", "u001f", "u00e9", "u", "q", "<", "a"};
  for (size_t run = 1; run <= 8; ++run) {
    for (const std::string& letter : letters) {
      for (size_t pad = 0; pad < 70; ++pad) {
        const std::string text = std::string(pad, 'a') + std::string(run, '\\') + letter +
                                 "b\\\\\\n\"" + std::string(70, 'c');
        const Outcome expected = unescapeThenQuote(text);
        const Outcome got = transcode(text);
        ASSERT_EQ(got.text, expected.text) << run << " " << letter << " pad " << pad;
        ASSERT_EQ(got.close, expected.close);
      }
    }
  }
}

// A body that does not start the text, and one that ends right before a
// character of several bytes.
TEST_P(StringTranscode, BodiesWithinText) {
  const std::string text = "xx\"a<\"\xC3\xA9";
  EXPECT_EQ(transcode(text, 3).text, "\"a\\u003c\"");
  EXPECT_EQ(transcode(text, 3).close, 5);
  EXPECT_EQ(transcode(text, 6).text, kCut);
}

// Six output bytes per body byte at most: long runs of the bytes that grow
// most stay within the room promised.
TEST_P(StringTranscode, RoomCoversTheLongestTexts) {
  struct Growth {
    std::string piece;
    size_t written;  // per piece
  };
  const std::vector<Growth> growths = {{"<", 6},    {">", 6},       {"&", 6},   {"\xE2\x80\xA8", 6},
                                       {"\xFF", 3}, {"\\u0001", 6}, {"\\\"", 2}};
  for (const Growth& g : growths) {
    for (size_t count : {1u, 15u, 16u, 17u, 100u}) {
      std::string body;
      for (size_t i = 0; i < count; ++i) body += g.piece;
      const Outcome got = transcode(body + "\"");
      EXPECT_EQ(got.text.size(), count * g.written + 2) << g.piece;
      EXPECT_LE(got.text.size(), 6 * body.size() + 2) << g.piece;
    }
  }
}

// The pieces random bodies are made of: plain text, every escape, the
// bytes escaped on output and characters of each length, U+2028 among
// them; and, rarer, the quotation mark and the bytes that make ill-formed
// UTF-8, cut or bad escapes and control bytes.
// clang-format off
const std::vector<std::string> kCommonPieces = {
    "a", "lorem ipsum dolor", " ", "/", "\x7F", "<", ">", "&", "\\\"", "\\\\", "\\/", "\\b",
    "\\f", "\\n", "\\r", "\\t", "\\u00e9", "\\u003C", "\\u0000", "\\u001f", "\\u2028",
    "\\u2029", "\\uFFFD", "\\uD83D", "\\uDE00", "\\uD83D\\uDE00", "\xC3\xA9", "\xE6\x9D\xB1",
    "\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBF\xBD",
    "\xED\x9F\xBF", "\xE0\xA0\x80", "\xF4\x8F\xBF\xBF"};
const std::vector<std::string> kRarePieces = {
    "\"", "\\u", "\\", "\\q", "\\u12G4", "\\uD83D\\u", "\x80", "\xBF", "\xC0", "\xC1", "\xC3",
    "\xE0", "\xE2", "\xE2\x80", "\xED", "\xED\xA0", "\xF0", "\xF0\x9F", "\xF4", "\xF4\x90",
    "\xF5", "\xFF", "\x01", "\x1F", std::string(1, '\0')};
// clang-format on

std::string randomBody(std::mt19937& random) {
  std::string body;
  const size_t pieces = random() % 40;
  for (size_t i = 0; i < pieces; ++i) {
    body += random() % 32 == 0 ? kRarePieces[random() % kRarePieces.size()]
                               : kCommonPieces[random() % kCommonPieces.size()];
  }
  return body;
}

// Thousands of random bodies, whole and cut at random places: the
// transcoder stops where unescaping stops, and writes what writing the
// unescaped bytes writes.
TEST_P(StringTranscode, AgreesWithUnescapingThenWriting) {
  std::mt19937 random(20240611);
  size_t closed = 0, cut = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = randomBody(random) + "\"" + randomBody(random);
    if (round % 3 == 0) text.resize(random() % (text.size() + 1));
    const size_t from = round % 5 == 0 && !text.empty() ? random() % text.size() : 0;
    const Outcome expected = unescapeThenQuote(text, from);
    const Outcome got = transcode(text, from);
    ASSERT_EQ(got.text, expected.text) << round;
    ASSERT_EQ(got.close, expected.close) << round;
    if (expected.text == kCut) {
      ++cut;
    } else if (expected.text == kRefused) {
      ++refused;
    } else {
      ++closed;
    }
  }
  // Every way of stopping is met often.
  EXPECT_GT(closed, 5000u);
  EXPECT_GT(cut, 2000u);
  EXPECT_GT(refused, 2000u);
}

}  // namespace
}  // namespace strandel::json
