// The value builder: ValueBuilder appends a value to a document item by
// item, for the parser (json/build/value_parser.h), which checks the text's
// grammar as it goes.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "json/build/document.h"
#include "json/grammar/literals.h"
#include "json/keys/key_memory.h"
#include "json/keys/key_order.h"
#include "json/walk/container_walk.h"

namespace strandel::json {

// Builds one value into a document, depth-first, without recursion: a
// container is opened, its children are added, then it is closed. Inside an
// object every member is a string (its key) followed by the member's value.
class ValueBuilder {
 public:
  // Clears `doc` and starts a new value in it.
  explicit ValueBuilder(JsonDocument& doc) : doc_(doc) {
    doc_.clear();
    if (doc_.words_.capacity() < kWordsReadAfter * sizeof(uint64_t)) growWords();
    capacity_ = wordCapacity();
    keyRecordCapacity_ = doc_.keyRecords_.capacity() / sizeof(KeyRecord);
  }
  // Clears the document and starts a new value in it, as a new builder
  // would, for a builder that is the only one to build into its document:
  // the capacities it keeps are still the document's.
  void restart() {
    doc_.clear();
    depth_ = 0;
    innermost_ = Innermost::None;
  }

  void null() { add(tape::word(tape::kNull, 0)); }
  void boolean(bool value) { add(tape::word(value ? tape::kTrue : tape::kFalse, 0)); }
  // The literal true, false or null that `kind` names.
  void literal(LiteralRead::Kind kind) {
    add(tape::word(kind == LiteralRead::True    ? tape::kTrue
                   : kind == LiteralRead::False ? tape::kFalse
                                                : tape::kNull,
                   0));
  }
  void number(double value) { add(numberWord(value)); }
  // A number as the word numberWord or verbatimNumberWord made for it.
  void addNumberWord(uint64_t word) { add(word); }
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
    if (size < tape::kMaxShortLength) {
      shortVerbatimString(offset, size);
    } else {
      longTextString(offset, size);
    }
  }
  // The same for a string shorter than tape::kMaxShortLength.
  void shortVerbatimString(size_t offset, size_t size) {
    if (offset <= tape::kMaxShortOffset) {
      add(tape::word(tape::kVerbatimString, offset << tape::kTextLengthBits | size));
    } else {
      longTextString(offset, size);
    }
  }
  // Whether a number whose literal is the `size` bytes at `offset` in the
  // document's text can be kept as that text (verbatimNumberWord): not when
  // it lies too far into the text to be referred to.
  static bool fitsVerbatimNumber(size_t offset, size_t size) {
    return offset <= tape::kMaxShortOffset && size < tape::kMaxShortLength;
  }
  // The word of such a number, whose literal is exactly the text it is
  // written as, with its last digit one higher when `raised`.
  static uint64_t verbatimNumberWord(size_t offset, size_t size, bool raised = false) {
    static_assert(tape::kRaisedNumber == tape::kVerbatimNumber + 1);
    return tape::word(tape::kVerbatimNumber, offset << tape::kTextLengthBits | size) +
           (uint64_t{raised} << tape::kTagShift);
  }
  // The word of a number read into a double.
  static uint64_t numberWord(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    // Only non-finite values reach the tagged range; they have no JSON text.
    return tape::isNumber(bits) ? bits : kNotANumber;
  }
  // Room for a string of at most `maxSize` bytes in the document; then
  // commitString with the bytes actually written, which must be well-formed
  // UTF-8 (as unescapeString makes them). Nothing may be added in between.
  char* stringSpace(size_t maxSize);
  void commitString(char* start, size_t size) { commitArena(start, size, tape::kArenaString); }
  // The same for a string value's record text: its bytes escaped, in
  // quotation marks (as transcodeStringUntilQuote writes it).
  void commitEscapedString(char* start, size_t size) {
    commitArena(start, size, tape::kEscapedString);
  }

  // The object at `p`, in text that ends at `end` with kFlatObjectPadding
  // bytes loadable after it, when the quick lane for records takes it: its
  // record text is added as one item, and the byte after it is returned.
  // Else nullptr, with nothing added. An object nested in the value, at
  // most SyntaxScanner::kMaxDepth - kMaxFlatDepth deep, so that the lane
  // takes no nesting the grammar would refuse. The lane learns and uses
  // the keys of `keys`.
  const char* objectByLane(const char* p, const char* end, KeyMemory& keys);

  void beginArray() {
    open(tape::kArray, 0);
    innermost_ = Innermost::Array;
  }
  void endArray() {
    const size_t head = doc_.open_.back();
    close();
    doc_.mutableWords()[head] = tape::word(tape::kArray, doc_.wordCount_ - head - 1);
  }
  // An object's word holds, while it is open, where its members' key
  // records begin.
  void beginObject() {
    open(tape::kObject, doc_.keyRecordCount_);
    innermost_ = Innermost::Object;
  }
  // The key just added, whose first word is at `keyWord`, with its prefix
  // (keyPrefix of its bytes): recorded for ordering the members when the
  // object closes.
  void addKeyRecord(uint64_t prefix, size_t keyWord) {
    // One record more is kept free: closing an object puts the end of its
    // last member there.
    if (doc_.keyRecordCount_ + 1 >= keyRecordCapacity_) growKeyRecords();
    reinterpret_cast<KeyRecord*>(doc_.keyRecords_.data())[doc_.keyRecordCount_++] = {prefix,
                                                                                       keyWord};
  }
  void endObject();
  // Words after the last one that may be read (and are kept in memory):
  // members are copied in blocks of four words.
  static constexpr size_t kWordsReadAfter = 3;

  // Where the next words go, for a loop that adds many items and keeps
  // this in registers: take it, write words up to `limit`, then put it
  // back (nothing else may be added in between).
  struct Cursor {
    uint64_t* at;
    uint64_t* limit;
  };
  Cursor cursor() {
    uint64_t* words = doc_.mutableWords();
    return {words + doc_.wordCount_, words + capacity_};
  }
  void putBack(Cursor c) { doc_.wordCount_ = static_cast<size_t>(c.at - doc_.mutableWords()); }
  // Puts `c` back and makes room for more words.
  Cursor grown(Cursor c) {
    putBack(c);
    growWords();
    return cursor();
  }

  // Nesting depth of the containers still open.
  size_t depth() const { return depth_; }
  // The kind of the innermost container still open, if any.
  using Innermost = walk::Innermost;
  Innermost innermost() const { return innermost_; }

  // The text that the strings and numbers added next lie in. It may move
  // between items: offsets stay the same.
  void setText(std::string_view text, size_t readablePastEnd) {
    doc_.text_ = text.data();
    doc_.textReadable_ = text.data() + text.size() + readablePastEnd;
    doc_.readablePastText_ = readablePastEnd;
  }
  // What has been added so far, to take back what is added after it (no
  // container may have been opened or closed in between).
  struct Mark {
    size_t words;
    size_t strings;
    size_t keyRecords;
  };
  Mark mark() const { return {doc_.wordCount_, doc_.stringsSize_, doc_.keyRecordCount_}; }
  void rollBack(Mark mark) {
    doc_.wordCount_ = mark.words;
    doc_.stringsSize_ = mark.strings;
    doc_.keyRecordCount_ = mark.keyRecords;
  }
  // Takes back the key added last, with its record, whose first word is at
  // `keyWord`: the same as a roll back to the mark just before it.
  void takeBackKey(size_t keyWord) {
    const uint64_t w = doc_.words()[keyWord];
    if (tape::tagOf(w) == tape::kArenaString) doc_.stringsSize_ = tape::payloadOf(w);
    doc_.wordCount_ = keyWord;
    --doc_.keyRecordCount_;
  }
  // Where the next item's first word goes.
  size_t nextWord() const { return doc_.wordCount_; }
  // The word at `index`, added before.
  uint64_t wordAt(size_t index) const { return doc_.words()[index]; }

 private:
  void add(uint64_t w) {
    if (doc_.wordCount_ == capacity_) growWords();
    doc_.mutableWords()[doc_.wordCount_++] = w;
  }
  static constexpr uint64_t kNotANumber = 0x7FF8000000000000;  // a quiet NaN

  void open(tape::Tag tag, uint64_t payload) {
    doc_.open_.push_back(doc_.wordCount_);
    ++depth_;
    add(tape::word(tag, payload));
  }
  // Takes the innermost container off the open ones.
  void close() {
    doc_.open_.pop_back();
    --depth_;
    innermost_ = depth_ == 0 ? Innermost::None
                 : tape::tagOf(doc_.words()[doc_.open_.back()]) == tape::kObject
                     ? Innermost::Object
                     : Innermost::Array;
  }
  void growWords();
  // The words the tape takes before it grows: after them kWordsReadAfter
  // more are kept.
  size_t wordCapacity() const {
    return doc_.words_.capacity() / sizeof(uint64_t) - kWordsReadAfter;
  }
  void growKeyRecords();
  void commitArena(char* start, size_t size, tape::Tag tag);
  void longTextString(size_t offset, size_t size);
  // Sorts the members of the object whose word is at `head` and drops all
  // but the last of equal keys; returns the object's new word count.
  size_t sortMembers(size_t head);
  // Copies the `count` members that memberAt(0) to memberAt(count - 1)
  // give (MemberWords), in that order, to the place of the members of the
  // object whose word is at `head`, which is the last one open; returns
  // their words.
  struct MemberWords {
    size_t start;
    size_t size;
  };
  template <typename MemberAt>
  size_t gatherMembers(size_t head, size_t count, MemberAt memberAt);

  JsonDocument& doc_;
  size_t capacity_ = 0;  // of doc_.words_, in words
  size_t keyRecordCapacity_ = 0;  // of doc_.keyRecords_, in records
  // The containers still open, and whether the innermost one is an object:
  // asked after every value.
  size_t depth_ = 0;
  Innermost innermost_ = Innermost::None;
};

}  // namespace strandel::json
