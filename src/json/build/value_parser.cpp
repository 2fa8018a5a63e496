// Parsing a value into the builder: one walk over the text that checks the
// grammar and adds each item, with the strings and numbers it meets.
#include "json/build/value_parser.h"

#include <cstring>

#include "base/utf8.h"
#include "json/grammar/byte_classes.h"
#include "json/grammar/error_texts.h"
#include "json/grammar/literals.h"
#include "json/records/flat_object.h"
#include "json/keys/key_order.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/string/string_end.h"
#include "json/string/string_transcode.h"
#include "json/string/string_unescape.h"
#include "json/grammar/syntax_scanner.h"

namespace strandel::json {

namespace {

// How a string literal's parse ended.
struct StringEnd {
  const char* after;  // just past the closing quotation mark; nullptr: cut or refused
  bool refused;       // a control byte or an escape JSON does not have
  uint64_t prefix;    // of a key: keyPrefix of its bytes
};

// Texts left after a literal up to this size are reserved whole for it.
constexpr ptrdiff_t kOnePassLimit = 64 * 1024;

// A string body that is not plain ASCII: `q` is its first quotation mark,
// backslash, control byte or byte from 0x80 up. Well-formed UTF-8 without
// escapes is still taken over unchanged; anything else is rewritten into
// the document: a key unescaped (keys are ordered by their bytes), a value
// straight to its record text.
template <bool kKey>
StringEnd addString(ValueBuilder& builder, const char* text, const char* body, const char* q,
                    const char* end, const char* readable) {
  while (q < end && static_cast<uint8_t>(*q) >= 0x80) {
    size_t length = wellFormedUtf8Length(reinterpret_cast<const uint8_t*>(q),
                                         reinterpret_cast<const uint8_t*>(end));
    if (length == 0) break;
    q += length;
    // Characters from 0x80 up often come several in a row.
    if (q < end && static_cast<uint8_t>(*q) < 0x80) q = skipPlainAscii(q, end, readable);
  }
  if (q >= end) return {nullptr, false, 0};
  if (*q == '"') {
    const auto size = static_cast<size_t>(q - body);
    builder.textString(static_cast<size_t>(body - text), size);
    return {q + 1, false, kKey ? keyPrefix(body, size, readable) : 0};
  }
  // Up to this much text after the literal, room is reserved for all of
  // it, so that the literal is rewritten in the same walk that finds its
  // end; in a longer text its end is found first.
  const char* until = end;
  if (end - q > kOnePassLimit) {
    const BodyEnd close = findBodyEnd(q, end);
    if (close.kind != BodyEnd::Closed) return {nullptr, close.kind == BodyEnd::Refused, 0};
    until = close.at + 1;
  }
  const char* close;
  uint64_t prefix = 0;
  if constexpr (kKey) {
    // The plain front is copied as it is.
    const size_t plain = static_cast<size_t>(q - body);
    char* space = builder.stringSpace(plain + 3 * static_cast<size_t>(until - q));
    std::memcpy(space, body, plain);
    const size_t rest = unescapeStringUntilQuote(q, until, space + plain, &close);
    if (close == nullptr) return {nullptr, true, 0};
    if (close == end) return {nullptr, false, 0};
    // The room asked for leaves eight bytes after the key to load.
    prefix = loadPrefix(space, plain + rest);
    builder.commitString(space, plain + rest);
  } else {
    char* space = builder.stringSpace(transcodedStringRoom(static_cast<size_t>(until - body)));
    const size_t size = transcodeStringUntilQuote(body, until, space, &close);
    if (close == nullptr) return {nullptr, true, 0};
    if (close == end) return {nullptr, false, 0};
    builder.commitEscapedString(space, size);
  }
  return {close + 1, false, prefix};
}

// The string literal whose opening quotation mark is at `p`.
template <bool kKey>
[[gnu::always_inline]] inline StringEnd parseString(ValueBuilder& builder, const char* text,
                                                    const char* p, const char* end,
                                                    const char* readable) {
  const char* body = p + 1;
  const char* q = skipVerbatimAscii(body, end, readable);
  if (q < end && *q == '"') {
    // Most strings are written back as they stand.
    const auto size = static_cast<size_t>(q - body);
    builder.verbatimTextString(static_cast<size_t>(body - text), size);
    return {q + 1, false, kKey ? keyPrefix(body, size, readable) : 0};
  }
  if (q < end && (*q == '<' || *q == '>' || *q == '&')) q = skipPlainAscii(q, end, readable);
  if (q < end && *q == '"') {
    const auto size = static_cast<size_t>(q - body);
    builder.textString(static_cast<size_t>(body - text), size);
    return {q + 1, false, kKey ? keyPrefix(body, size, readable) : 0};
  }
  return addString<kKey>(builder, text, body, q, end, readable);
}

// The word of the well-formed number literal at p that `token` describes,
// into `word`: its own text where that is its output text, or is but its
// last digit; else its double. False when that is out of range.
[[gnu::always_inline]] inline bool literalWord(const char* text, const char* p,
                                               const NumberToken& token, const char* readable,
                                               uint64_t& word) {
  const auto offset = static_cast<size_t>(p - text);
  const auto size = static_cast<size_t>(token.end - p);
  if (token.asWritten && ValueBuilder::fitsVerbatimNumber(offset, size)) {
    word = ValueBuilder::verbatimNumberWord(offset, size);
  } else if (token.dropped != 0 && ValueBuilder::fitsVerbatimNumber(offset, size - 1)) {
    word = ValueBuilder::verbatimNumberWord(offset, size - 1, token.raised);
  } else {
    const NumberRead number = readNumber(p, token, readable);
    if (!number.inRange()) return false;
    word = ValueBuilder::numberWord(number.value);
  }
  return true;
}

// How a run of numbers ended: at the byte after the last number added,
// where the parser checks what follows; or, when `atNumber`, at the first
// byte of a number left to the parser (cut, refused or out of range).
struct NumberRun {
  const char* stop;
  bool atNumber;
};

// The elements of an array from the number at p on, for as long as a
// comma and another number follow each: added through a cursor, without
// the parser's dispatch between them. Arrays of numbers are the bulk of
// numeric data.
[[gnu::noinline]] NumberRun addNumberRun(ValueBuilder& b, const char* text, const char* p,
                                         const char* end, const char* readable) {
  ValueBuilder::Cursor c = b.cursor();
  for (;;) {
    const NumberToken token = scanNumberToken(p, end, readable);
    if (token.end == end || !token.wellFormed) break;
    if (c.at == c.limit) c = b.grown(c);
    uint64_t word;
    if (!literalWord(text, p, token, readable, word)) break;
    *c.at++ = word;
    p = token.end;
    if (*p != ',' || end - p < 2 || !startsNumber(static_cast<uint8_t>(p[1]))) {
      b.putBack(c);
      return {p, false};
    }
    ++p;
  }
  b.putBack(c);
  return {p, true};
}

}  // namespace

// Each label is a point the parse can stop at when the text is cut and
// take up again: the next call starts at the label with the text from the
// byte where the cut item began (a value, a key, or the byte a label looks
// for; white space before it may have been passed). Nothing is added to
// the document between such a byte and a cut but a key (taken back when
// its colon is cut off) and a number, string, true, false or null at the
// top level, which waits for the byte after it. White space is looked for
// only where the expected byte is not found: compact text has none.
// A number value at p; in an array, the run of numbers it begins.
[[gnu::always_inline]] inline ValueParser::Piece ValueParser::number(const char*& p,
                                                                     const char* text,
                                                                     const char* end,
                                                                     const char* readable,
                                                                     bool whole) {
  ValueBuilder& b = builder_;
  if (b.innermost() == ValueBuilder::Innermost::kArray) {
    const NumberRun run = addNumberRun(b, text, p, end, readable);
    p = run.stop;
    if (!run.atNumber) return Piece::Taken;
  }
  const NumberToken token = scanNumberToken(p, end, readable);
  if (token.end == end && !whole) return Piece::Cut;  // more digits may follow
  if (!token.wellFormed) return Piece::Refused;
  if (uint64_t word; literalWord(text, p, token, readable, word)) {
    b.addNumberWord(word);
  } else {
    if (rangeError_.ok()) {
      rangeError_ = numberOutOfRange(std::string_view(p, static_cast<size_t>(token.end - p)));
    }
    b.null();
  }
  p = token.end;
  return Piece::Taken;
}

// The key at p, then its colon: both or neither, as far as a cut goes. A
// cut takes up again at the key's quotation mark, which a first key and a
// next one both begin with.
[[gnu::always_inline]] inline ValueParser::Piece ValueParser::key(const char*& p,
                                                                  const char* text,
                                                                  const char* end,
                                                                  const char* readable) {
  ValueBuilder& b = builder_;
  const char* const keyStart = p;
  const size_t keyWord = b.nextWord();
  static_assert(KeyCache::kMaxKeySize < tape::kMaxShortLength);
  if (end - p > 16) [[likely]] {
    // A key met before, with its colon right after it, all in the text.
    if (const KeyCache::Hit* hit = keys_.keys.match(p + 1); hit != nullptr) {
      b.shortVerbatimString(static_cast<size_t>(p + 1 - text), hit->size);
      b.addKeyRecord(hit->prefix, keyWord);
      p += hit->size + 3;
      return Piece::Taken;
    }
  }
  const StringEnd s = parseString<true>(b, text, p, end, readable);
  if (s.after == nullptr) return s.refused ? Piece::Refused : Piece::Cut;
  b.addKeyRecord(s.prefix, keyWord);
  const char* q = s.after;
  if (q != end && *q == ':') {
    const auto size = static_cast<size_t>(q - keyStart - 2);
    if (size <= KeyCache::kMaxKeySize && readable - keyStart > 16 &&
        tape::tagOf(b.wordAt(keyWord)) == tape::kVerbatimString) {
      keys_.keys.remember(keyStart + 1, size, s.prefix);
    }
    p = q + 1;
    return Piece::Taken;
  }
  while (q < end && isJsonSpace(static_cast<uint8_t>(*q))) ++q;
  if (q == end) {
    b.takeBackKey(keyWord);
    return Piece::Cut;
  }
  if (*q != ':') return Piece::Refused;
  p = q + 1;
  return Piece::Taken;
}

// An object inside the value at p, when the quick lane for records takes
// it (one at the top was offered to the lane already): p moves past it.
bool ValueParser::objectByLane(const char*& p, const char* end) {
  if (builder_.depth() > SyntaxScanner::kMaxDepth - kMaxFlatDepth || !nestedTries_.open()) {
    return false;
  }
  const char* after = builder_.objectByLane(p, end, keys_);
  if (after == nullptr) {
    nestedTries_.missed();
    return false;
  }
  nestedTries_.took();
  p = after;
  return true;
}

ParseStatus ValueParser::parse(std::string_view textView, size_t readablePastEnd, TextEnd textEnd) {
  const char* const text = textView.data();
  const char* const end = text + textView.size();
  const char* const readable = end + readablePastEnd;
  const bool whole = textEnd == TextEnd::Whole;
  const bool laneReady = readablePastEnd >= kFlatObjectPadding;
  ValueBuilder& b = builder_;
  b.setText(textView, readablePastEnd);

  const char* p = text + resumeAt_;
  Expect cutExpect;  // where a cut takes up again, set on the way to `cut`

  auto skipSpace = [&p, end] {
    while (p < end && isJsonSpace(static_cast<uint8_t>(*p))) ++p;
  };

#define STRANDEL_NEED_BYTE(expect) \
  do {                             \
    if (p == end) {                \
      cutExpect = (expect);        \
      goto cut;                    \
    }                              \
  } while (0)

  switch (expect_) {
    case Expect::Value: goto value;
    case Expect::FirstKey: goto firstKey;
    case Expect::FirstElement: goto firstElement;
    case Expect::NextKey: goto nextKey;
    case Expect::AfterValue: goto afterValue;
  }

value:
  STRANDEL_NEED_BYTE(Expect::Value);
  // Strings and numbers, the most frequent values, are told apart before
  // the dispatch on every other first byte.
  if (*p == '"') goto stringValue;
  if (startsNumber(static_cast<uint8_t>(*p))) goto numberValue;
  switch (*p) {
    case '"':
    stringValue: {
      const StringEnd s = parseString<false>(b, text, p, end, readable);
      if (s.after == nullptr) {
        if (s.refused) goto refused;
        goto cutValue;
      }
      p = s.after;
      goto afterValue;
    }
    case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case '8': case '9':
    numberValue:
      switch (number(p, text, end, readable, whole)) {
        case Piece::Taken: goto afterValue;
        case Piece::Cut: goto cutValue;
        case Piece::Refused: goto refused;
      }
      goto refused;
    case '{':
      if (b.depth() >= SyntaxScanner::kMaxDepth) goto refused;
      // An object inside the value may be a record the quick lane writes
      // whole (one at the top was offered to the lane already).
      if (laneReady && b.depth() != 0 && objectByLane(p, end)) goto afterValue;
      b.beginObject();
      ++p;
      goto firstKey;
    case '[':
      if (b.depth() >= SyntaxScanner::kMaxDepth) goto refused;
      b.beginArray();
      ++p;
      goto firstElement;
    case 't': case 'f': case 'n': {
      const LiteralRead literal = readLiteral(p, end);
      if (literal.kind == LiteralRead::Cut) goto cutValue;
      if (literal.kind == LiteralRead::Refused) goto refused;
      b.literal(literal.kind);
      p += literal.size;
      goto afterValue;
    }
    case ' ': case '\t': case '\n': case '\r':
      skipSpace();
      goto value;
    default:
      goto refused;
  }

firstKey:
  STRANDEL_NEED_BYTE(Expect::FirstKey);
  if (*p == '"') goto key;
  skipSpace();
  STRANDEL_NEED_BYTE(Expect::FirstKey);
  if (*p == '}') {
    b.endObject();
    goto closed;
  }
  if (*p != '"') goto refused;
  goto key;

nextKey:
  STRANDEL_NEED_BYTE(Expect::NextKey);
  if (*p != '"') {
    skipSpace();
    STRANDEL_NEED_BYTE(Expect::NextKey);
    if (*p != '"') goto refused;
  }
key:
  switch (key(p, text, end, readable)) {
    case Piece::Taken: goto value;
    case Piece::Cut: cutExpect = Expect::NextKey; goto cut;
    case Piece::Refused: goto refused;
  }
  goto refused;

firstElement:
  STRANDEL_NEED_BYTE(Expect::FirstElement);
  if (*p != ']') {
    skipSpace();
    STRANDEL_NEED_BYTE(Expect::FirstElement);
    if (*p != ']') goto value;
  }
  b.endArray();
  goto closed;

closed:
  // A container closed at p: at the top level the value ends with it.
  ++p;
  if (b.depth() == 0) {
    end_ = static_cast<size_t>(p - text);
    return ParseStatus::Built;
  }
  goto afterValue;

afterValue:
  switch (b.innermost()) {
    case ValueBuilder::Innermost::kNone:
      // A number, string, true, false or null at the top level is over
      // once a byte follows it, or at the end of a whole text. Cut, it is
      // taken back and parsed again from where this call began, which is
      // white space and then its first byte.
      if (p == end && !whole) {
        b.rollBack({});
        return ParseStatus::Cut;
      }
      end_ = static_cast<size_t>(p - text);
      return ParseStatus::Built;
    case ValueBuilder::Innermost::kObject:
      STRANDEL_NEED_BYTE(Expect::AfterValue);
      if (*p == ',') {
        ++p;
        goto nextKey;
      }
      if (*p != '}') {
        skipSpace();
        STRANDEL_NEED_BYTE(Expect::AfterValue);
        if (*p == ',') {
          ++p;
          goto nextKey;
        }
        if (*p != '}') goto refused;
      }
      b.endObject();
      goto closed;
    case ValueBuilder::Innermost::kArray:
      STRANDEL_NEED_BYTE(Expect::AfterValue);
      if (*p == ',') {
        ++p;
        goto value;
      }
      if (*p != ']') {
        skipSpace();
        STRANDEL_NEED_BYTE(Expect::AfterValue);
        if (*p == ',') {
          ++p;
          goto value;
        }
        if (*p != ']') goto refused;
      }
      b.endArray();
      goto closed;
  }
  goto refused;  // not reached: every kind is taken above

cutValue:
  cutExpect = Expect::Value;
cut:
  if (whole) goto refused;
  resumeAt_ = static_cast<size_t>(p - text);
  expect_ = cutExpect;
  return ParseStatus::Cut;

refused:
  return ParseStatus::Refused;

#undef STRANDEL_NEED_BYTE
}

Error buildValue(std::string_view text, JsonDocument& doc, KeyMemory& keys, LaneTries& nestedTries,
                 size_t readablePastEnd) {
  ValueParser parser(doc, keys, nestedTries);
  if (parser.parse(text, readablePastEnd, TextEnd::Whole) != ParseStatus::Built) {
    return Error::failure("the text of a value was refused by its builder");
  }
  return parser.takeRangeError();
}

Error buildValue(std::string_view text, JsonDocument& doc, size_t readablePastEnd) {
  KeyMemory keys;
  LaneTries tries;
  return buildValue(text, doc, keys, tries, readablePastEnd);
}

}  // namespace strandel::json
