/*
 * Feeds short byte strings to decodeUtf8 and compares the code point, the size and the complete
 * flag. Input that forms no character gives U+FFFD with size 1, however many bytes follow.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace strandel {
namespace {

TEST(DecodeUtf8, CharactersAndRepairs) {
  struct Case {
    std::string bytes;
    char32_t codePoint;
    int size;
    bool complete;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC2\xA0", 0xA0, 2, true},
      {"\xE3\x80\x80", 0x3000, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xFF", 0xFFFD, 1, true},
      {"\x80", 0xFFFD, 1, true},
      {"\xC0\x80", 0xFFFD, 1, true},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1, true},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, true},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, true},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 1, false},         // cut short: more bytes may come
      {"\xE2\x28", 0xFFFD, 1, true},
  };
  for (const Case& c : cases) {
    bool complete;
    DecodedChar d = decodeUtf8(c.bytes, &complete);
    EXPECT_EQ(d.codePoint, c.codePoint) << c.bytes;
    EXPECT_EQ(d.size, c.size) << c.bytes;
    // E2 82 lacks only its third byte, so it is incomplete; in E2 28 the second byte already rules
    // a character out.
    EXPECT_EQ(complete, c.complete) << c.bytes;
  }
}

}  // namespace
}  // namespace strandel
