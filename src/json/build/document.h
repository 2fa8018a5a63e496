// JsonDocument and JsonValue: one JSON value in compact, reusable storage.
//
// A JsonDocument holds one value as a tape of 64-bit words in document
// order: a container's word is followed by the words of its children, and
// the members of an object are stored sorted by key bytes with duplicate
// keys removed (the last one wins), so writing a value is one walk from
// front to back. Building and dropping millions of small values costs no
// heap allocation once the buffers have grown.
//
// A number is its own double's bits. Every other word lies in the range
// no finite double reaches (sign and all exponent bits set); its kind sits
// in bits 48 to 51 and the low 48 bits hold:
//   null, false, true  nothing
//   text string        offset into the text the value was built from
//                      (36 bits) and length (12 bits); a text string too
//                      long for that is two words: offset, then length
//   arena string       offset of a length-prefixed copy in the document
//   verbatim string    as a short text string, for bytes that need no
//                      escaping: its text is the quoted bytes as they stand
//                      in the text, quotation marks included
//   verbatim number    as a short text string, for a number literal that
//                      is exactly its own output text
//   raised number      the same for the text that a number literal's
//                      first `length` bytes make with their last digit one
//                      higher (no 9)
//   escaped string     offset in the arena of a length-prefixed string's
//                      record text: escaped, in quotation marks (values
//                      only; keys stay unescaped to be ordered)
//   object text        the length of an object's record text, which the
//                      words after it hold (8 bytes a word, the last one
//                      padded): an object inside the value written whole
//                      by the quick lane for records
//   array, object      the number of words of the children that follow
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/growable_buffer.h"

namespace strandel::json {

enum class JsonKind : uint8_t { Null, Boolean, Number, String, Array, Object };

namespace tape {
constexpr uint64_t kTagged = 0xFFF0'0000'0000'0000;  // the first word that is not a number
enum Tag : uint64_t {
  kNull = 1,
  kFalse,
  kTrue,
  kTextString,
  kLongTextString,
  kArenaString,
  kVerbatimString,
  kVerbatimNumber,
  kRaisedNumber,  // right after kVerbatimNumber: a raised number is one more
  kEscapedString,
  kObjectText,
  kArray,
  kObject,
};
constexpr int kTagShift = 48;
constexpr uint64_t kPayloadMask = (uint64_t{1} << kTagShift) - 1;
constexpr int kTextLengthBits = 12;
constexpr uint64_t kMaxShortLength = (uint64_t{1} << kTextLengthBits) - 1;
constexpr uint64_t kMaxShortOffset = (uint64_t{1} << (kTagShift - kTextLengthBits)) - 1;

constexpr uint64_t word(Tag tag, uint64_t payload) { return kTagged | tag << kTagShift | payload; }
constexpr bool isNumber(uint64_t w) { return w < kTagged; }
constexpr Tag tagOf(uint64_t w) { return static_cast<Tag>((w >> kTagShift) & 0xF); }
constexpr uint64_t payloadOf(uint64_t w) { return w & kPayloadMask; }
constexpr bool isContainer(uint64_t w) { return w >= word(kArray, 0); }
// The words that an object text of `size` bytes takes after its own.
constexpr size_t objectTextWords(size_t size) { return (size + 7) / 8; }
// The number of words an item takes, its children included.
inline size_t itemWords(const uint64_t* at) {
  uint64_t w = *at;
  if (isContainer(w)) return 1 + payloadOf(w);
  if (w >> kTagShift == word(kObjectText, 0) >> kTagShift) return 1 + objectTextWords(payloadOf(w));
  return w >> kTagShift == word(kLongTextString, 0) >> kTagShift ? 2 : 1;
}
}  // namespace tape

class JsonValue;

class JsonDocument {
 public:
  JsonDocument() = default;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  // The value built last. The document must hold one complete value.
  JsonValue root() const;
  // Drops the value, keeping all capacity.
  void clear() {
    wordCount_ = 0;
    spent_ = false;
    stringsSize_ = 0;
    text_ = nullptr;
    textReadable_ = nullptr;
    readablePastText_ = 0;
    open_.clear();
    keyRecordCount_ = 0;
  }

  // Gives back the memory of the words before `index`, in whole pages, for
  // a writer that has passed them and will not look back. The document is
  // spent from then on: nothing may read its value again, and it must be
  // cleared or rebuilt before any other use.
  void releaseWordsBefore(size_t index) {
    words_.discard(0, index * sizeof(uint64_t));
    spent_ = true;
  }
  // Whether words have been given back since the document was last cleared.
  bool spent() const { return spent_; }

  const uint64_t* words() const { return reinterpret_cast<const uint64_t*>(words_.data()); }
  size_t wordCount() const { return wordCount_; }
  // The end of the memory that the string or object text at `index` lies
  // in, up to which it may be loaded: at least its own end.
  const char* readableEnd(size_t index) const {
    const tape::Tag tag = tape::tagOf(words()[index]);
    if (tag == tape::kObjectText) return wordsEnd();
    return tag == tape::kArenaString || tag == tape::kEscapedString
               ? strings_.data() + strings_.capacity()
               : textReadable_;
  }
  // The text that text strings, verbatim strings and verbatim numbers are
  // offsets into, and the end of the memory it lies in, up to which it may
  // be loaded.
  const char* text() const { return text_; }
  const char* textReadable() const { return textReadable_; }
  // How many bytes past the end of the text may be loaded: since every
  // text string, verbatim string and verbatim number starts inside the
  // text, a load of that many bytes from its start stays readable.
  size_t readablePastText() const { return readablePastText_; }
  // The record text of the escaped string at `index`.
  std::string_view escapedText(size_t index) const {
    return arenaString(tape::payloadOf(words()[index]));
  }
  // The record text of the object text at `index`.
  std::string_view objectText(size_t index) const {
    return {reinterpret_cast<const char*>(words() + index + 1),
            static_cast<size_t>(tape::payloadOf(words()[index]))};
  }
  // The end of the memory the words lie in, up to which an object text may
  // be loaded.
  const char* wordsEnd() const { return words_.data() + words_.capacity(); }
  // The text of the verbatim or raised number at `index`.
  std::string_view verbatimNumberText(size_t index) const {
    const uint64_t payload = tape::payloadOf(words()[index]);
    return {text_ + (payload >> tape::kTextLengthBits), payload & tape::kMaxShortLength};
  }
  // The bytes of the string whose first word is at `index`.
  std::string_view stringAt(size_t index) const {
    const uint64_t w = words()[index];
    const uint64_t payload = tape::payloadOf(w);
    switch (tape::tagOf(w)) {
      case tape::kTextString:
      case tape::kVerbatimString:
        return {text_ + (payload >> tape::kTextLengthBits), payload & tape::kMaxShortLength};
      case tape::kLongTextString:
        return {text_ + payload, words()[index + 1]};
      case tape::kArenaString:
        return arenaString(payload);
      default:
        return {};
    }
  }

 private:
  friend class ValueBuilder;
  uint64_t* mutableWords() { return reinterpret_cast<uint64_t*>(words_.data()); }
  std::string_view arenaString(uint64_t offset) const;

  GrowableBuffer words_;
  size_t wordCount_ = 0;
  bool spent_ = false;
  GrowableBuffer strings_;  // arena strings: an 8-byte length, then the bytes
  size_t stringsSize_ = 0;
  const char* text_ = nullptr;  // what text strings are offsets into
  const char* textReadable_ = nullptr;
  size_t readablePastText_ = 0;
  // Scratch of the builder, kept here so its capacity is reused.
  std::vector<size_t> open_;      // first word of each container still open
  // The key records (KeyRecord) of the members of the objects still open,
  // in text order, innermost object last: each is taken as its key is
  // parsed, so that closing an object need not walk its words again.
  GrowableBuffer keyRecords_{GrowableBuffer::SmallPages{}};
  size_t keyRecordCount_ = 0;
  GrowableBuffer memberScratch_;  // the object being closed: its members' words in key order
};

// One item of a document: where a value to write starts.
class JsonValue {
 public:
  JsonValue(const JsonDocument* doc, size_t index) : doc_(doc), index_(index) {}

  const JsonDocument* document() const { return doc_; }
  size_t index() const { return index_; }

 private:
  const JsonDocument* doc_;
  size_t index_;
};

}  // namespace strandel::json
