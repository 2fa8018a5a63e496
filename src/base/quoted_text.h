// Texts and characters shown in messages: between delimiters, with
// anything that would not show plainly written as an escape.
#pragma once

#include <string>
#include <string_view>

namespace strandel {

// Whether code point `c` is shown unchanged: Unicode letters, marks,
// numbers, punctuation and symbols, and the ASCII space.
bool isPrintable(char32_t c);

// Appends character `c` as it is shown between two `delimiter`s: the
// delimiter and `\` get a backslash; printable characters stand
// unchanged (in UTF-8); \a \b \f \n \r \t \v for those controls;
// \xNN (lower-case hex) for other controls below the space and DEL;
// \uNNNN or \UNNNNNNNN for any other character that is not printable.
void appendShownChar(std::string& out, char32_t c, char delimiter);

// `text` between double quotes, each character shown as appendShownChar
// shows it, and \xNN for each byte that is not part of valid UTF-8.
std::string quote(std::string_view text);

}  // namespace strandel
