// Parsing a value into the builder: one walk over the text that checks the
// grammar and adds each item, with the strings and numbers it meets.
#include "json/build/value_parser.h"

#include <bit>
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
#include "json/walk/container_walk.h"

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

// A string body that is not written as it stands: `q` is its first byte
// that is not (for a key, past "<", ">" and "&"). A key of well-formed
// UTF-8 without escapes is still taken over unchanged; anything else is
// rewritten into the document: a key unescaped (keys are ordered by their
// bytes), a value straight to its record text. A value is not looked over
// first: where it holds an escape (the usual reason to leave the plain
// ASCII), the look would be taken again by the transcoder, which writes a
// value without one in the same pass.
template <bool kKey>
StringEnd addString(ValueBuilder& builder, const char* text, const char* body, const char* q,
                    const char* end, const char* readable) {
  if constexpr (kKey) {
    while (q < end && static_cast<uint8_t>(*q) >= 0x80) {
      size_t length = wellFormedUtf8Length(reinterpret_cast<const uint8_t*>(q),
                                           reinterpret_cast<const uint8_t*>(end));
      if (length == 0) break;
      q += length;
      // Characters from 0x80 up often come several in a row.
      if (q < end && static_cast<uint8_t>(*q) < 0x80) q = skipPlainAscii(q, end, readable);
    }
    if (q < end && *q == '"') {
      const auto size = static_cast<size_t>(q - body);
      builder.textString(static_cast<size_t>(body - text), size);
      return {q + 1, false, keyPrefix(body, size, readable)};
    }
  }
  if (q >= end) return {nullptr, false, 0};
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
  // A key of plain ASCII is taken over with "<", ">" and "&" too; a value
  // with them goes to the transcoder, whose pass writes their escapes.
  if constexpr (kKey) {
    if (q < end && (*q == '<' || *q == '>' || *q == '&')) q = skipPlainAscii(q, end, readable);
    if (q < end && *q == '"') {
      const auto size = static_cast<size_t>(q - body);
      builder.textString(static_cast<size_t>(body - text), size);
      return {q + 1, false, keyPrefix(body, size, readable)};
    }
  }
  return addString<kKey>(builder, text, body, q, end, readable);
}

// The word of the well-formed number literal at p that `token` describes,
// into `word`: its own text where that is its output text, or is but its
// last digit; else its double. False when that is out of range.
// kFits: the caller knows that the literal fits a verbatim number's word
// (ValueBuilder::fitsVerbatimNumber), so that it need not be asked. `read`:
// the bits of its double's magnitude where the token read them, else 0.
template <bool kFits = false>
[[gnu::always_inline]] inline bool literalWord(const char* text, const char* p,
                                               const NumberToken& token, const char* readable,
                                               uint64_t& word, uint64_t read = 0) {
  const auto offset = static_cast<size_t>(p - text);
  const auto size = static_cast<size_t>(token.end - p);
  if (token.asWritten && (kFits || ValueBuilder::fitsVerbatimNumber(offset, size))) {
    word = ValueBuilder::verbatimNumberWord(offset, size);
  } else if (token.dropped != 0 &&
             (kFits || ValueBuilder::fitsVerbatimNumber(offset, size - 1))) {
    word = ValueBuilder::verbatimNumberWord(offset, size - 1, token.raised);
  } else if (read != 0) {
    word = ValueBuilder::numberWord(
        std::bit_cast<double>(read | static_cast<uint64_t>(*p == '-') << 63));
  } else {
    const NumberRead number = readNumber(p, token, readable);
    if (!number.inRange()) return false;
    word = ValueBuilder::numberWord(number.value);
  }
  return true;
}

// A number literal's end and word. A null end where there is none to
// add: `word` is then kLeftToParser for a literal left to the parser (cut,
// refused or out of range), kNoLiteral where no literal begins.
struct LiteralEnd {
  const char* end;
  uint64_t word;
};
constexpr uint64_t kLeftToParser = 0;
constexpr uint64_t kNoLiteral = 1;

// The literal at p that the quick token does not take, out of line; p may
// be `end`, or begin no literal.
[[gnu::noinline, gnu::cold]] LiteralEnd literalOtherwise(const char* text, const char* p,
                                                         const char* end, const char* readable) {
  if (p == end || !startsNumber(static_cast<uint8_t>(*p))) return {nullptr, kNoLiteral};
  const NumberToken token = scanNumberToken(p, end, readable);
  uint64_t word = 0;
  if (token.end == end || !token.wellFormed || !literalWord(text, p, token, readable, word)) {
    return {nullptr, kLeftToParser};
  }
  return {token.end, word};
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
// numeric data. What follows a comma is handed to the quick token as it
// stands: a byte that begins no literal (or the end of the text) is told
// apart only where the quick token hands it on.
//
// The quick token is inlined alone, and each of its tokens taken where it
// is made; every other literal goes out of line (literalOtherwise).
// kNear: the whole text lies near enough to its start for a verbatim
// number's word, and the quick token's literals (at most 32 bytes) are
// short enough, so that no literal need be asked whether it fits.
template <bool kNear>
[[gnu::always_inline]] inline NumberRun addNumberRunIn(ValueBuilder& b, const char* text,
                                                       const char* p, const char* end,
                                                       const char* readable) {
  static_assert(32 < tape::kMaxShortLength);
  ValueBuilder::Cursor c = b.cursor();
  for (;;) {
    auto take = [&](NumberToken token, uint64_t read = 0)
                    __attribute__((always_inline)) -> LiteralEnd {
      if (token.end == nullptr) return literalOtherwise(text, p, end, readable);
      // 32 bytes of text from the first digit on: the literal ends before
      // `end`.
      uint64_t word = 0;
      if (!token.wellFormed || !literalWord<kNear>(text, p, token, readable, word, read)) {
        return {nullptr, kLeftToParser};
      }
      return {token.end, word};
    };
    const LiteralEnd literal = takeNumberTokenQuickly(p, end, take);
    if (literal.end == nullptr) {
      b.putBack(c);
      // No literal after a comma (the first element is one): the parser
      // goes on from the comma.
      if (literal.word == kNoLiteral) return {p - 1, false};
      return {p, true};
    }
    if (c.at == c.limit) c = b.grown(c);
    *c.at++ = literal.word;
    p = literal.end;
    if (*p != ',') {
      b.putBack(c);
      return {p, false};
    }
    ++p;
  }
}

[[gnu::noinline]] NumberRun addNumberRun(ValueBuilder& b, const char* text, const char* p,
                                         const char* end, const char* readable) {
  if (static_cast<size_t>(end - text) <= tape::kMaxShortOffset) [[likely]] {
    return addNumberRunIn<true>(b, text, p, end, readable);
  }
  return addNumberRunIn<false>(b, text, p, end, readable);
}

// The tape builder as the walk's sink: every item added to the document
// as it is met. Nothing is added between the first byte of a cut item and
// the cut but a key (taken back when its colon is cut off) and a value at
// the top, which waits for the byte after it.
class TapeSink {
 public:
  static constexpr bool kResumable = true;
  static constexpr LiteralOrder kLiteralOrder = LiteralOrder::EndFirst;

  TapeSink(ValueBuilder& builder, const char* text, KeyMemory& keys, LaneTries& nestedTries,
           bool laneReady, Error& rangeError)
      : b_(builder),
        text_(text),
        keys_(keys),
        nestedTries_(nestedTries),
        laneReady_(laneReady),
        rangeError_(rangeError) {}

  template <walk::Place>
  [[gnu::always_inline]] walk::Piece string(const char*& p, const char* end,
                                            const char* readable) {
    const StringEnd s = parseString<false>(b_, text_, p, end, readable);
    if (s.after == nullptr) return s.refused ? walk::Piece::Refused : walk::Piece::Cut;
    p = s.after;
    return walk::Piece::Taken;
  }

  // A number value at p; in an array, the run of numbers it begins.
  template <walk::Place kPlace>
  [[gnu::always_inline]] walk::Piece number(const char*& p, const char* end,
                                            const char* readable, bool whole) {
    if constexpr (kPlace == walk::Place::Element) {
      const NumberRun run = addNumberRun(b_, text_, p, end, readable);
      p = run.stop;
      if (!run.atNumber) return walk::Piece::Taken;
    }
    const NumberToken token = scanNumberToken(p, end, readable);
    if (token.end == end && !whole) return walk::Piece::Cut;  // more digits may follow
    if (!token.wellFormed) return walk::Piece::Refused;
    if (uint64_t word; literalWord(text_, p, token, readable, word)) {
      b_.addNumberWord(word);
    } else {
      if (rangeError_.ok()) {
        rangeError_ = numberOutOfRange(std::string_view(p, static_cast<size_t>(token.end - p)));
      }
      b_.null();
    }
    p = token.end;
    return walk::Piece::Taken;
  }

  template <walk::Place>
  bool literal(LiteralRead::Kind kind, const char*, uint8_t) {
    b_.literal(kind);
    return true;
  }

  // An object inside the value may be a record the quick lane writes
  // whole (one at the top was offered to the lane already).
  [[gnu::always_inline]] walk::Open openObject(const char*& p, const char* end) {
    if (b_.depth() >= SyntaxScanner::kMaxDepth) return walk::Open::Refused;
    if (laneReady_ && b_.depth() != 0 && objectByLane(p, end)) return walk::Open::Whole;
    b_.beginObject();
    return walk::Open::Opened;
  }
  bool openArray() {
    if (b_.depth() >= SyntaxScanner::kMaxDepth) return false;
    b_.beginArray();
    return true;
  }
  bool closeObject(const char*) {
    b_.endObject();
    return true;
  }
  bool closeArray() {
    b_.endArray();
    return true;
  }

  [[gnu::always_inline]] walk::KeyRead key(const char* p, const char* end, const char* readable) {
    keyWord_ = b_.nextWord();
    const StringEnd s = parseString<true>(b_, text_, p, end, readable);
    if (s.after == nullptr) return {nullptr, s.refused, false, 0};
    b_.addKeyRecord(s.prefix, keyWord_);
    return {s.after, false, tape::tagOf(b_.wordAt(keyWord_)) == tape::kVerbatimString, s.prefix};
  }
  [[gnu::always_inline]] bool cachedKey(const char* p, const KeyCache::Hit& hit) {
    static_assert(KeyCache::kMaxKeySize < tape::kMaxShortLength);
    const size_t keyWord = b_.nextWord();
    b_.shortVerbatimString(static_cast<size_t>(p + 1 - text_), hit.size);
    b_.addKeyRecord(hit.prefix, keyWord);
    return true;
  }
  void takeBackKey() { b_.takeBackKey(keyWord_); }
  void takeBackTop() { b_.rollBack({}); }
  void spaced() {}

  size_t depth() const { return b_.depth(); }
  walk::Innermost innermost() const { return b_.innermost(); }

 private:
  // An object inside the value at p, when the quick lane for records takes
  // it: p moves past it.
  bool objectByLane(const char*& p, const char* end) {
    if (b_.depth() > SyntaxScanner::kMaxDepth - kMaxFlatDepth || !nestedTries_.open()) {
      return false;
    }
    const char* after = b_.objectByLane(p, end, keys_);
    if (after == nullptr) {
      nestedTries_.missed();
      return false;
    }
    nestedTries_.took();
    p = after;
    return true;
  }

  ValueBuilder& b_;
  const char* const text_;
  KeyMemory& keys_;
  LaneTries& nestedTries_;
  const bool laneReady_;
  Error& rangeError_;
  size_t keyWord_ = 0;  // the first word of the key read last
};

}  // namespace

ParseStatus ValueParser::parse(std::string_view textView, size_t readablePastEnd, TextEnd textEnd) {
  const char* const text = textView.data();
  const char* const end = text + textView.size();
  builder_.setText(textView, readablePastEnd);
  TapeSink sink(builder_, text, keys_, nestedTries_, readablePastEnd >= kFlatObjectPadding,
                rangeError_);
  const char* valueEnd = nullptr;
  switch (walk::walkValue(sink, keys_.keys, resume_, text, end, end + readablePastEnd,
                          textEnd == TextEnd::Whole, valueEnd)) {
    case walk::Status::Done:
      end_ = static_cast<size_t>(valueEnd - text);
      return ParseStatus::Built;
    case walk::Status::Cut:
      return ParseStatus::Cut;
    case walk::Status::Refused:
      return ParseStatus::Refused;
  }
  return ParseStatus::Refused;
}

Error buildValue(std::string_view text, JsonDocument& doc, KeyMemory& keys, LaneTries& nestedTries,
                 size_t readablePastEnd) {
  ValueParser parser(doc, keys, nestedTries);
  return buildValue(text, parser, readablePastEnd);
}

Error buildValue(std::string_view text, ValueParser& parser, size_t readablePastEnd) {
  parser.restart();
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
