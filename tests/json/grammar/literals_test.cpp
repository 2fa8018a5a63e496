#include "json/grammar/literals.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel::json {
namespace {

// Each text is followed by `after` in memory, which the reader may load
// with the letters compared first but must not take.
struct Case {
  std::string text;
  std::string after;
  LiteralRead::Kind endFirst;
  LiteralRead::Kind lettersFirst;
  uint8_t size;
};

TEST(Literals, ReadWholeCutOrRefused) {
  const Case cases[] = {
      {"true", "", LiteralRead::True, LiteralRead::True, 4},
      {"false,", "", LiteralRead::False, LiteralRead::False, 5},
      {"null]", "", LiteralRead::Null, LiteralRead::Null, 4},
      {"tru", "e", LiteralRead::Cut, LiteralRead::Cut, 0},    // the rest may yet come
      {"fals", "x", LiteralRead::Cut, LiteralRead::Refused, 0},
      {"nul", "", LiteralRead::Cut, LiteralRead::Refused, 0},
      {"trUe", "", LiteralRead::Refused, LiteralRead::Refused, 0},
      {"nulll", "", LiteralRead::Null, LiteralRead::Null, 4},  // what follows is the caller's
      {"t", "rue", LiteralRead::Cut, LiteralRead::Cut, 0},
      {"x", "", LiteralRead::Refused, LiteralRead::Refused, 0},
  };
  for (const Case& c : cases) {
    const std::string memory = c.text + c.after + std::string(8, '\0');
    const char* end = memory.data() + c.text.size();
    const LiteralRead first = readLiteral(memory.data(), end);
    const LiteralRead letters = readLiteral<LiteralOrder::LettersFirst>(memory.data(), end);
    EXPECT_EQ(first.kind, c.endFirst) << c.text;
    EXPECT_EQ(letters.kind, c.lettersFirst) << c.text;
    EXPECT_EQ(first.size, c.size) << c.text;
  }
}

}  // namespace
}  // namespace strandel::json
