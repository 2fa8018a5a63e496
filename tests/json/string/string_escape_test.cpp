#include "json/string/string_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace strandel::json {
namespace {

// Runs `write` on `bytes` placed in memory right before `trailer`, which
// the block writers may load but must not write.
template <typename Write>
std::string writtenBefore(const std::string& bytes, const std::string& trailer, Write write) {
  const std::string memory = bytes + trailer;
  std::vector<char> out(quotedStringRoom(bytes.size()));
  char* end = write(out.data(), std::string_view(memory.data(), bytes.size()),
                    memory.data() + memory.size());
  return std::string(out.data(), end);
}

// The writer loading whole blocks past the end of a string against the
// same writer kept within the string's bytes.
TEST(StringEscape, BlockLoadsPastTheEndChangeNothing) {
  const std::string trailer = std::string("\"<\\&\xE2\x80\xA8\x01\x80\0", 9) + std::string(16, '"');
  auto bounded = [](char* out, std::string_view bytes, const char*) {
    return writeQuotedString(out, bytes, bytes.data() + bytes.size());
  };
  auto blocks = [](char* out, std::string_view bytes, const char* readable) {
    return writeQuotedString(out, bytes, readable);
  };
  std::vector<std::string> pieces = {
      "\xE2\x80\xA8",      "\xE2\x80\xA9",     "\xE2\x80\xA7", "\xE2\x80\xAA", "\xE2\x82\xAC",
      "\xC3\xA9",          "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"};
  for (int byte = 0; byte < 0x80; ++byte) pieces.push_back(std::string(1, static_cast<char>(byte)));
  for (size_t length : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u}) {
    for (size_t at = 0; at <= length; ++at) {
      for (const std::string& piece : pieces) {
        std::string bytes = std::string(at, 'a') + piece + std::string(length - at, 'b');
        const std::string expected = writtenBefore(bytes, trailer, bounded);
        ASSERT_EQ(writtenBefore(bytes, trailer, blocks), expected) << length << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace strandel::json
