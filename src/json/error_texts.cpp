#include "json/error_texts.h"

#include <utility>

namespace strandel::json {

// The byte is shown as the character of the same code point (U+0000 to
// U+00FF) between apostrophes, escaped where it would not print.
std::string showByte(uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "'";
  switch (byte) {
    case '\'': shown += "\\'"; break;
    case '\\': shown += "\\\\"; break;
    case 0x07: shown += "\\a"; break;
    case 0x08: shown += "\\b"; break;
    case 0x09: shown += "\\t"; break;
    case 0x0A: shown += "\\n"; break;
    case 0x0B: shown += "\\v"; break;
    case 0x0C: shown += "\\f"; break;
    case 0x0D: shown += "\\r"; break;
    default:
      if (byte < 0x20 || byte == 0x7F) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
      } else if (byte < 0x7F) {
        shown += static_cast<char>(byte);
      } else if (byte <= 0xA0 || byte == 0xAD) {
        // C1 controls, the no-break space and the soft hyphen.
        shown += "\\u00";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
      } else {
        // A printable Latin-1 character, in UTF-8.
        shown += static_cast<char>(0xC0 | (byte >> 6));
        shown += static_cast<char>(0x80 | (byte & 0x3F));
      }
  }
  shown += '\'';
  return shown;
}

Error invalidCharacter(uint8_t byte, std::string_view context) {
  std::string text = "invalid character ";
  text += showByte(byte);
  text += ' ';
  text += context;
  return Error::failure(std::move(text));
}

Error unexpectedEof() { return Error::failure("unexpected EOF"); }

Error expectedComma() { return Error::failure("expected comma after array element"); }

}  // namespace strandel::json
