// The texts of every error that reading JSON text can give, composed here
// and nowhere else: lower case, no prefix, no position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strandel::json {

// How a byte is shown inside syntax error texts, apostrophes included:
// 'x', '\'', '"', '\\', '\t', '\x00', '\u0080', 'ï' ...
std::string showByte(uint8_t byte);

// "invalid character 'x' CONTEXT", for a byte that cannot stand where it is.
Error invalidCharacter(uint8_t byte, std::string_view context);

// Where an offending byte was met, for invalidCharacter.
namespace context {
inline constexpr std::string_view kBeginningOfValue = "looking for beginning of value";
inline constexpr std::string_view kBeginningOfKey = "looking for beginning of object key string";
inline constexpr std::string_view kAfterKey = "after object key";
inline constexpr std::string_view kAfterMember = "after object key:value pair";
inline constexpr std::string_view kAfterElement = "after array element";
inline constexpr std::string_view kInString = "in string literal";
inline constexpr std::string_view kInEscape = "in string escape code";
inline constexpr std::string_view kInHexEscape = "in \\u hexadecimal character escape";
inline constexpr std::string_view kInNumber = "in numeric literal";
inline constexpr std::string_view kAfterPoint = "after decimal point in numeric literal";
inline constexpr std::string_view kInExponent = "in exponent of numeric literal";
inline constexpr std::string_view kMaxDepth = "exceeded max depth";
inline constexpr std::string_view kTrueR = "in literal true (expecting 'r')";
inline constexpr std::string_view kTrueU = "in literal true (expecting 'u')";
inline constexpr std::string_view kTrueE = "in literal true (expecting 'e')";
inline constexpr std::string_view kFalseA = "in literal false (expecting 'a')";
inline constexpr std::string_view kFalseL = "in literal false (expecting 'l')";
inline constexpr std::string_view kFalseS = "in literal false (expecting 's')";
inline constexpr std::string_view kFalseE = "in literal false (expecting 'e')";
inline constexpr std::string_view kNullU = "in literal null (expecting 'u')";
inline constexpr std::string_view kNullL = "in literal null (expecting 'l')";
}  // namespace context

// The input ends inside a value that has begun.
Error unexpectedEof();

// Something other than a comma or a closing bracket follows an element of
// a top-level array.
Error expectedComma();

// "number LITERAL cannot be decoded into a double-precision number", for a
// number literal too large for a double.
Error numberOutOfRange(std::string_view literal);

}  // namespace strandel::json
