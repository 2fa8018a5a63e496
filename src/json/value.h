// JsonValue: one JSON value in compact, reusable storage.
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
// The number of words an item takes, its children included.
inline size_t itemWords(const uint64_t* at) {
  uint64_t w = *at;
  if (isContainer(w)) return 1 + payloadOf(w);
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
  void clear();

  const uint64_t* words() const { return reinterpret_cast<const uint64_t*>(words_.data()); }
  // True when every string is well-formed UTF-8, as buildValue makes them.
  bool wellFormedStrings() const { return wellFormed_; }
  size_t wordCount() const { return wordCount_; }
  // The end of the memory that the string at `index` lies in, up to which
  // it may be loaded: at least its own end.
  const char* readableEnd(size_t index) const {
    return tape::tagOf(words()[index]) == tape::kArenaString ? strings_.data() + strings_.capacity()
                                                             : textReadable_;
  }
  // The text of the verbatim string at `index`: its bytes in quotation marks.
  std::string_view verbatimText(size_t index) const {
    const uint64_t payload = tape::payloadOf(words()[index]);
    return {text_ + (payload >> tape::kTextLengthBits) - 1, (payload & tape::kMaxShortLength) + 2};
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
  // One member of an object being closed, for sorting.
  struct Member {
    uint64_t prefix;  // the first eight key bytes, big-endian, zero-padded
    const char* key;
    size_t keySize;
    size_t begin;    // first word of the key
    size_t end;      // first word after the value
    uint32_t index;  // place in the text
  };
  // The key order of an object lately seen, by its keys in text order.
  // Records of one kind repeat their keys, and then need no sorting.
  struct Shape {
    uint64_t hash = 0;
    bool kept = false;  // false: only the hash was seen, once
    std::vector<uint64_t> prefixes;
    std::vector<size_t> sizes;
    std::string tails;            // the bytes after the first eight of each key
    std::vector<uint32_t> order;  // places in the text, in key order
  };
  static constexpr size_t kShapes = 16;

  uint64_t* mutableWords() { return reinterpret_cast<uint64_t*>(words_.data()); }
  std::string_view arenaString(uint64_t offset) const;

  GrowableBuffer words_;
  size_t wordCount_ = 0;
  GrowableBuffer strings_;  // arena strings: an 8-byte length, then the bytes
  size_t stringsSize_ = 0;
  const char* text_ = nullptr;  // what text strings are offsets into
  const char* textReadable_ = nullptr;
  bool wellFormed_ = true;
  // Scratch of the builder, kept here so its capacity is reused.
  std::vector<size_t> open_;  // first word of each container still open
  std::vector<Member> members_;
  std::vector<Member> sortedMembers_;
  std::array<Shape, kShapes> shapes_;
  std::vector<uint32_t> places_;
  GrowableBuffer reordered_;
};

// A read-only view of one item of a document.
class JsonValue {
 public:
  JsonValue(const JsonDocument* doc, size_t index) : doc_(doc), index_(index) {}

  JsonKind kind() const;
  bool isNull() const { return kind() == JsonKind::Null; }
  bool boolean() const { return word() == tape::word(tape::kTrue, 0); }
  double number() const;
  std::string_view string() const { return doc_->stringAt(index_); }
  // Elements of an array or members of an object.
  size_t size() const;

  // Arrays: walk the elements with first / next.
  JsonValue firstElement() const { return JsonValue(doc_, index_ + 1); }
  JsonValue nextSibling() const {
    return JsonValue(doc_, index_ + tape::itemWords(doc_->words() + index_));
  }
  std::vector<JsonValue> elements() const;

  // Objects: member i in key order, 0 <= i < size().
  std::string_view memberKey(size_t i) const { return memberKeyValue(i).string(); }
  JsonValue memberValue(size_t i) const { return memberKeyValue(i).nextSibling(); }
  // The value stored under `key`, if any.
  bool find(std::string_view key, JsonValue* value) const;

  const JsonDocument* document() const { return doc_; }
  size_t index() const { return index_; }

 private:
  uint64_t word() const { return doc_->words()[index_]; }
  JsonValue memberKeyValue(size_t i) const;

  const JsonDocument* doc_;
  size_t index_;
};

// Builds one value into a document, depth-first, without recursion: a
// container is opened, its children are added, then it is closed. Inside an
// object every member is a string (its key) followed by the member's value.
class ValueBuilder {
 public:
  // Clears `doc` and starts a new value in it.
  explicit ValueBuilder(JsonDocument& doc);
  // The same, for a value whose strings may point into `text`, after which
  // `readablePastEnd` bytes may be loaded.
  ValueBuilder(JsonDocument& doc, std::string_view text, size_t readablePastEnd = 0);

  void null() { add(tape::word(tape::kNull, 0)); }
  void boolean(bool value) { add(tape::word(value ? tape::kTrue : tape::kFalse, 0)); }
  void number(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    // Only non-finite values reach the tagged range; they have no JSON text.
    add(tape::isNumber(bits) ? bits : kNotANumber);
  }
  // Bytes that lie inside the document's text are referenced, others copied.
  void stringRef(std::string_view bytes);
  // The `size` bytes at `offset` in the document's text, well-formed UTF-8.
  void textString(size_t offset, size_t size) {
    if (offset <= tape::kMaxShortOffset && size < tape::kMaxShortLength) {
      add(tape::word(tape::kTextString, offset << tape::kTextLengthBits | size));
    } else {
      longTextString(offset, size);
    }
  }
  // The same for bytes that need no escaping (printable ASCII but '"',
  // '\\', '<', '>' and '&') and stand in quotation marks in the text.
  void verbatimTextString(size_t offset, size_t size) {
    if (offset <= tape::kMaxShortOffset && size < tape::kMaxShortLength) {
      add(tape::word(tape::kVerbatimString, offset << tape::kTextLengthBits | size));
    } else {
      longTextString(offset, size);
    }
  }
  // The bytes are copied into the document.
  void stringCopy(std::string_view bytes);
  // Room for a string of at most `maxSize` bytes in the document; then
  // commitString with the bytes actually written, which must be well-formed
  // UTF-8 (as unescapeString makes them). Nothing may be added in between.
  char* stringSpace(size_t maxSize);
  void commitString(char* start, size_t size);

  void beginArray() { open(tape::kArray); }
  void endArray() {
    const size_t head = doc_.open_.back();
    doc_.open_.pop_back();
    doc_.mutableWords()[head] = tape::word(tape::kArray, doc_.wordCount_ - head - 1);
  }
  void beginObject() { open(tape::kObject); }
  void endObject();

  // Nesting depth of the containers still open.
  size_t depth() const { return doc_.open_.size(); }

 private:
  void add(uint64_t w) {
    if (doc_.wordCount_ == capacity_) growWords();
    doc_.mutableWords()[doc_.wordCount_++] = w;
  }
  static constexpr uint64_t kNotANumber = 0x7FF8000000000000;  // a quiet NaN

  void open(tape::Tag tag) {
    doc_.open_.push_back(doc_.wordCount_);
    add(tape::word(tag, 0));
  }
  void growWords();
  void copyString(std::string_view bytes);
  void longTextString(size_t offset, size_t size);
  // Sorts the members of the object whose word is at `head` and drops all
  // but the last of equal keys; returns the object's new word count.
  size_t sortMembers(size_t head);
  static bool sameKeys(const JsonDocument::Shape& shape,
                       const std::vector<JsonDocument::Member>& members);
  void rememberShape(JsonDocument::Shape& shape, const std::vector<JsonDocument::Member>& sorted);

  JsonDocument& doc_;
  size_t capacity_;  // of doc_.words_, in words
  size_t textSize_ = 0;
};

}  // namespace strandel::json
