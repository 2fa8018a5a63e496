// The number token checked against the general path, for tests and
// fuzzers: the syntax scanner decides the grammar and where the literal
// ends, the number reader and writer decide what its output text is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/grammar/syntax_scanner.h"

namespace strandel::json {

// A token as offsets from the literal's first byte.
struct TokenAt {
  size_t end = 0;
  bool wellFormed = false;
  bool asWritten = false;
  size_t dropped = 0;
  bool raised = false;

  bool operator==(const TokenAt&) const = default;
};

inline TokenAt tokenAt(const char* p, NumberToken token) {
  return {static_cast<size_t>(token.end - p), token.wellFormed, token.asWritten, token.dropped,
          token.raised};
}

struct OracleVerdict {
  TokenAt token;        // with nothing loadable after the literal
  std::string problem;  // empty when every check agrees
};

// Scans `literal` (a minus sign or a digit first) three times: as the whole
// text in memory of exactly its size, as the whole text followed by
// loadable bytes that look like more of a number, and followed by a comma
// and more text. All must agree, and the answer with:
// - the scanner, fed the literal and a space at the top level: a well
//   formed literal gets End at the byte at `end`, any other Error there;
//   fed "[", the literal up to its end and "]" it accepts exactly the well
//   formed ones, and fed the whole text so, it accepts none that is not
//   and every one that only white space follows;
// - the reader, which ends a well-formed literal at the same byte and,
//   from each of the three tokens, gives the C library's double;
// - the writer: an as-written literal is its own output text, and one
//   that drops bytes is without them (its last digit then raised by one
//   where it says so).
inline OracleVerdict checkNumberToken(std::string_view literal) {
  OracleVerdict verdict;
  std::string& problem = verdict.problem;
  // Heap memory of exactly the literal's size: a sanitizer catches a load
  // before or after it.
  std::vector<char> alone(literal.begin(), literal.end());
  const char* p = alone.data();
  const char* end = p + alone.size();
  const NumberToken aloneToken = scanNumberToken(p, end, end);
  verdict.token = tokenAt(p, aloneToken);
  const TokenAt& token = verdict.token;

  std::string padded(literal);
  padded += "0123456789.5e+5E-5";
  padded.append(40, '9');
  const char* const paddedEnd = padded.data() + padded.size();
  const NumberToken paddedToken =
      scanNumberToken(padded.data(), padded.data() + literal.size(), paddedEnd);
  if (!(tokenAt(padded.data(), paddedToken) == token)) {
    problem += "followed by loadable bytes, the token differs; ";
  }
  // A comma cannot continue any literal: where the text ends there, a
  // literal ends or breaks there too, so more text after it changes nothing.
  std::string longer(literal);
  longer += ",1.5e5";
  longer.append(40, '9');
  const char* const longerEnd = longer.data() + longer.size();
  const NumberToken longerToken = scanNumberToken(longer.data(), longerEnd, longerEnd);
  if (!(tokenAt(longer.data(), longerToken) == token)) {
    problem += "followed by more text, the token differs; ";
  }
  if (token.end == 0 || token.end > literal.size()) problem += "end out of the text; ";
  if (token.asWritten && !token.wellFormed) problem += "as written but not well formed; ";
  if ((token.dropped != 0 || token.raised) && (token.asWritten || token.dropped >= token.end)) {
    problem += "bytes dropped from a literal taken as written, or all of them; ";
  }

  SyntaxScanner scanner;
  size_t stop = 0;
  ScanEvent event = ScanEvent::Continue;
  const std::string spaced = std::string(literal) + " ";
  for (; stop < spaced.size(); ++stop) {
    event = scanner.feed(static_cast<uint8_t>(spaced[stop]));
    if (event != ScanEvent::Continue) break;
  }
  if (event != (token.wellFormed ? ScanEvent::End : ScanEvent::Error) || stop != token.end) {
    problem += "the scanner stops elsewhere or otherwise; ";
  }
  auto acceptedInArray = [&scanner](std::string_view element) {
    scanner.reset();
    const std::string inArray = "[" + std::string(element) + "]";
    bool accepted = false;
    for (size_t i = 0; i < inArray.size(); ++i) {
      const ScanEvent e = scanner.feed(static_cast<uint8_t>(inArray[i]));
      if (e == ScanEvent::Error) break;
      accepted = e == ScanEvent::Closed && i + 1 == inArray.size();
    }
    return accepted;
  };
  if (acceptedInArray(literal.substr(0, token.end)) != token.wellFormed) {
    problem += "the scanner disagrees on the literal alone in an array; ";
  }
  // The whole text in an array: what follows the literal decides, but only
  // a well-formed literal can be accepted, and white space cannot fail it.
  const bool accepted = acceptedInArray(literal);
  const bool spaceAfter =
      literal.find_first_not_of(" \t\n\r", token.end) == std::string_view::npos;
  if ((accepted && !token.wellFormed) || (token.wellFormed && spaceAfter && !accepted)) {
    problem += "the scanner disagrees on the whole text in an array; ";
  }

  if (token.wellFormed) {
    const NumberRead read = readNumber(p, p + token.end, end);
    if (read.end != p + token.end) problem += "the reader ends elsewhere; ";
    // Read from each of its tokens, the literal gives the C library's
    // correctly rounded double (infinite when too large). Its exponent
    // digits stop counting from 10000 on, which changes nothing for a
    // literal of fewer than 9000 bytes: with 10000 or more it is zero or
    // infinite either way.
    const double expected = std::strtod(std::string(literal.substr(0, token.end)).c_str(), nullptr);
    const NumberRead fromTokens[] = {readNumber(p, aloneToken, end),
                                     readNumber(padded.data(), paddedToken, paddedEnd),
                                     readNumber(longer.data(), longerToken, longerEnd)};
    for (const NumberRead& r : fromTokens) {
      if (std::bit_cast<uint64_t>(r.value) != std::bit_cast<uint64_t>(expected) &&
          literal.size() < 9000) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%a", r.value);
        problem += std::string("read from its token as ") + hex + "; ";
      }
    }
    if (token.asWritten || token.dropped != 0) {
      char text[kNumberTextCapacity];
      const size_t length = formatNumber(read.value, text);
      std::string own(literal.substr(0, token.end - token.dropped));
      if (token.raised) ++own.back();
      if (std::string_view(text, length) != own) {
        problem += "written as " + std::string(text, length) + "; ";
      }
    }
  }
  return verdict;
}

}  // namespace strandel::json
