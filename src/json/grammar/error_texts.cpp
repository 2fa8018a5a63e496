// The error texts of reading JSON text.
#include "json/grammar/error_texts.h"

#include <utility>

#include "base/quoted_text.h"

namespace strandel::json {

// The byte is shown as the character of the same code point (U+0000 to
// U+00FF) between apostrophes, as messages show characters.
std::string showByte(uint8_t byte) {
  std::string shown = "'";
  appendShownChar(shown, byte, '\'');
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

Error numberOutOfRange(std::string_view literal) {
  std::string text = "number ";
  text.append(literal).append(" cannot be decoded into a double-precision number");
  return Error::failure(std::move(text));
}

}  // namespace strandel::json
