// Building a value: the items of the document (strings, numbers,
// containers), and building the whole text of one value.
#include "json/build/value_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "json/records/flat_object.h"
#include "json/build/value_parser.h"

namespace strandel::json {

Error buildValue(std::string_view text, JsonDocument& doc, size_t readablePastEnd) {
  ValueParser parser(doc);
  if (parser.parse(text, readablePastEnd, TextEnd::Whole) != ParseStatus::Built) {
    return Error::failure("the text of a value was refused by its builder");
  }
  return parser.takeRangeError();
}

// The builder's items.

ValueBuilder::ValueBuilder(JsonDocument& doc) : doc_(doc) {
  doc_.clear();
  if (doc_.words_.capacity() < kWordsReadAfter * sizeof(uint64_t)) growWords();
  capacity_ = wordCapacity();
  keyRecordCapacity_ = doc_.keyRecords_.capacity() / sizeof(KeyRecord);
}

void ValueBuilder::growKeyRecords() {
  doc_.keyRecords_.grow((keyRecordCapacity_ + 64) * sizeof(KeyRecord),
                        doc_.keyRecordCount_ * sizeof(KeyRecord));
  keyRecordCapacity_ = doc_.keyRecords_.capacity() / sizeof(KeyRecord);
}

void ValueBuilder::growWords() {
  doc_.words_.grow((doc_.wordCount_ + kWordsReadAfter + 256) * sizeof(uint64_t),
                   doc_.wordCount_ * sizeof(uint64_t));
  capacity_ = wordCapacity();
}

const char* ValueBuilder::objectByLane(const char* p, const char* end) {
  if (!doc_.laneTries_.open()) return nullptr;
  // The lane writes the text straight after the word that will head it:
  // the tape's memory is lent to the lane's text buffer meanwhile.
  const size_t head = doc_.wordCount_;
  const size_t start = (head + 1) * sizeof(uint64_t);
  TextBuffer& text = doc_.laneText_;
  text.trade(doc_.words_, start);
  const char* after = writeFlatObject(p, end, doc_.laneKeys_, text);
  const size_t size = text.size() - start;
  text.trade(doc_.words_, 0);
  capacity_ = wordCapacity();  // the text may have made the tape grow
  if (after == nullptr) {
    doc_.laneTries_.missed();
    return nullptr;
  }
  doc_.laneTries_.took();
  doc_.mutableWords()[head] = tape::word(tape::kObjectText, size);
  doc_.wordCount_ = head + 1 + tape::objectTextWords(size);
  // The words read after the last one, and room for the next.
  if (doc_.wordCount_ >= capacity_) growWords();
  return after;
}

void ValueBuilder::longTextString(size_t offset, size_t size) {
  add(tape::word(tape::kLongTextString, offset));
  add(size);
}

char* ValueBuilder::stringSpace(size_t maxSize) {
  // Blocks of 16 bytes may be loaded from any string in the arena.
  size_t needed = doc_.stringsSize_ + sizeof(uint64_t) + maxSize + 16;
  if (needed > doc_.strings_.capacity()) doc_.strings_.grow(needed, doc_.stringsSize_);
  return doc_.strings_.data() + doc_.stringsSize_ + sizeof(uint64_t);
}

void ValueBuilder::commitArena(char* start, size_t size, tape::Tag tag) {
  char* prefix = start - sizeof(uint64_t);
  uint64_t size64 = size;
  std::memcpy(prefix, &size64, sizeof size64);
  size_t offset = static_cast<size_t>(prefix - doc_.strings_.data());
  doc_.stringsSize_ = offset + sizeof(uint64_t) + size;
  add(tape::word(tag, offset));
}

}  // namespace strandel::json
