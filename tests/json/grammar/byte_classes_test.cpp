#include "json/grammar/byte_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace strandel::json {
namespace {

// The classes written out by hand, byte by byte.
TEST(ByteClasses, TheTableHoldsExactlyTheBytesOfEachRule) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const bool space = b == ' ' || b == '\t' || b == '\n' || b == '\r';
    const bool digit = b >= '0' && b <= '9';
    const bool structural = b == '{' || b == '}' || b == '[' || b == ']' || b == ':' || b == ',';
    const bool endsBody = b < 0x20 || b == '"' || b == '\\';
    const bool escaped = endsBody || b == '<' || b == '>' || b == '&';
    const bool verbatim = b >= 0x20 && b <= 0x7F && !escaped;
    EXPECT_EQ(isJsonSpace(byte), space) << b;
    EXPECT_EQ(isDigit(byte), digit) << b;
    EXPECT_EQ(startsNumber(byte), digit || b == '-') << b;
    EXPECT_EQ(hasClass(byte, byte_class::kStructural), structural) << b;
    EXPECT_EQ(endsStringBody(byte), endsBody) << b;
    EXPECT_EQ(hasClass(byte, byte_class::kEscapedInOutput), escaped) << b;
    EXPECT_EQ(isVerbatim(byte), verbatim) << b;
    EXPECT_EQ(isHexDigit(byte), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
  }
}

// Every block kernel against the table: each byte value in each lane,
// among bytes that belong to no class.
TEST(ByteClasses, BlockKernelsAgreeWithTheTableInEveryLane) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    for (int lane = 0; lane < 16; ++lane) {
      // Padding after the block: the skips may load 16 bytes past a run.
      std::string block(16, 'a');
      block[static_cast<size_t>(lane)] = static_cast<char>(byte);
      const std::string memory = block + std::string(16, 'a');
      const char* p = memory.data();
      const char* end = p + 16;
      const char* readable = p + memory.size();
      if (lane < 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        ASSERT_EQ(isVerbatimWord(word), isVerbatim(byte)) << b << " lane " << lane;
      }
      const char* stop = p + lane;
      ASSERT_EQ(skipStringBody(p, end), endsStringBody(byte) ? stop : end) << b;
      ASSERT_EQ(skipVerbatimAscii(p, end, readable), isVerbatim(byte) ? end : stop) << b;
      const bool endsPlain = byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80;
      ASSERT_EQ(skipPlainAscii(p, end, readable), endsPlain ? stop : end) << b;
#if defined(__SSE2__)
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned bit = 1u << lane;
      ASSERT_EQ(laneMask(stringBodyEnds(chunk)), endsStringBody(byte) ? bit : 0u) << b;
      ASSERT_EQ(laneMask(escapedInOutput(chunk)),
                hasClass(byte, byte_class::kEscapedInOutput) ? bit : 0u)
          << b;
      ASSERT_EQ(laneMask(notVerbatim(chunk)), isVerbatim(byte) ? 0u : bit) << b;
#endif
    }
  }
}

}  // namespace
}  // namespace strandel::json
