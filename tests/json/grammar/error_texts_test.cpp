/*
 * Checks how a single byte is rendered inside quotes for error messages, and the exact wording of
 * the messages themselves. Chosen bytes are first compared with literal results, then all 256
 * values with a rendering rebuilt branch by branch. The last test compares composed messages as
 * whole strings, so a changed word fails it.
 */
#include "json/grammar/error_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace strandel::json {
namespace {

TEST(ShowByte, RendersTheTableExamples) {
  const std::pair<uint8_t, std::string> cases[] = {
      {'\'', R"('\'')"},     {'"', R"('"')"},         {'\\', R"('\\')"},
      {'x', "'x'"},          {' ', "' '"},            {'~', "'~'"},
      {0x07, R"('\a')"},     {0x08, R"('\b')"},       {0x09, R"('\t')"},
      {0x0A, R"('\n')"},     {0x0B, R"('\v')"},       {0x0C, R"('\f')"},
      {0x0D, R"('\r')"},     {0x00, R"('\x00')"},     {0x1B, R"('\x1b')"},
      {0x7F, R"('\x7f')"},   {0x80, R"('\u0080')"},   {0x9F, R"('\u009f')"},
      {0xA0, R"('\u00a0')"}, {0xAD, R"('\u00ad')"},   {0xA1, "'\xC2\xA1'"},
      {0xEF, "'\xC3\xAF'"},  {0xC3, "'\xC3\x83'"},    {0xFF, "'\xC3\xBF'"},
  };
  // Widened to int so that a failure prints the byte's number, not a raw character.
  for (const auto& [byte, shown] : cases) EXPECT_EQ(showByte(byte), shown) << int{byte};
}

TEST(ShowByte, EveryByteFollowsItsClass) {
  // The printable Latin-1 characters from U+00A1 on, soft hyphen left out,
  // written out as UTF-8 text.
  const std::string latin1 =
      "¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ";
  size_t nextLatin1 = 0;
  for (int byte = 0; byte < 256; ++byte) {
    char buffer[16];
    std::string inner;
    // Must come before the printable branch, which would leave these two unescaped; the double
    // quote does go through there bare.
    if (byte == '\'' || byte == '\\') {
      inner = std::string("\\") + static_cast<char>(byte);
    } else if (byte >= 0x07 && byte <= 0x0D) {
      // Indexed by distance from 0x07: 0x0A gives index 3, 'n'.
      inner = std::string("\\") + "abtnvfr"[byte - 0x07];
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      inner = buffer;
    } else if (byte < 0x7F) {
      inner = std::string(1, static_cast<char>(byte));
    } else if (byte <= 0xA0 || byte == 0xAD) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
      inner = buffer;
    } else {
      // Each of these characters takes two bytes in UTF-8, so the offset moves by two and relies
      // on bytes being visited in ascending order.
      inner = latin1.substr(nextLatin1, 2);
      nextLatin1 += 2;
    }
    EXPECT_EQ(showByte(static_cast<uint8_t>(byte)), "'" + inner + "'") << byte;
  }
  // 0xA1 to 0xFF without 0xAD is 94 characters, so 188 bytes must have been used, none left over.
  EXPECT_EQ(nextLatin1, latin1.size());
}

TEST(ErrorTexts, AreComposedWithoutPrefixOrPosition) {
  EXPECT_EQ(invalidCharacter('x', context::kBeginningOfValue).text(),
            "invalid character 'x' looking for beginning of value");
  EXPECT_EQ(invalidCharacter('}', context::kAfterElement).text(),
            "invalid character '}' after array element");
  EXPECT_EQ(unexpectedEof().text(), "unexpected EOF");
  EXPECT_EQ(expectedComma().text(), "expected comma after array element");
  EXPECT_EQ(numberOutOfRange("-1e999").text(),
            "number -1e999 cannot be decoded into a double-precision number");
}

}  // namespace
}  // namespace strandel::json
