// Random edits of a text, for tests that compare two readers on texts
// near valid ones.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace strandel {

// `text` with `edits` random edits: a byte replaced by, or inserted from,
// `alphabet`, or a byte erased.
inline std::string mutated(std::string text, int edits, std::string_view alphabet,
                           std::mt19937& rng) {
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = rng() % text.size();
    const char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 3) {
      case 0: text[at] = c; break;
      case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
      default: text.erase(at, 1);
    }
  }
  return text;
}

}  // namespace strandel
