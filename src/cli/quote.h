// Quoting of texts for command-line messages: the text between double
// quotes, with anything that would not show plainly written as an escape.
#pragma once

#include <string>
#include <string_view>

namespace strandel::cli {

// Whether code point `c` is shown unchanged: Unicode letters, marks,
// numbers, punctuation and symbols, and the ASCII space.
bool isPrintable(char32_t c);

// `text` between double quotes. `"` and `\` get a backslash; printable
// characters stand unchanged; \a \b \f \n \r \t \v for those controls;
// \xNN (lower-case hex) for other controls below the space, DEL and each
// byte that is not part of valid UTF-8; \uNNNN or \UNNNNNNNN for any other
// character that is not printable.
std::string quote(std::string_view text);

}  // namespace strandel::cli
