// Closing an object: its members are put in key order on the tape, and of
// members with equal keys only the last one is kept.
#include <cstring>

#include "json/value_builder.h"

namespace strandel::json {

namespace {
// Scratch memory above this size is given back after use, so that one
// huge object does not keep a second copy of itself resident.
constexpr size_t kScratchKeepLimit = size_t{1} << 20;
// Objects whose words could hold more members than this count them first.
constexpr size_t kCountedMembers = 4096;

}  // namespace

void ValueBuilder::endObject() {
  size_t head = doc_.open_.back();
  doc_.open_.pop_back();
  size_t children = sortMembers(head);
  doc_.mutableWords()[head] = tape::word(tape::kObject, children);
}

size_t ValueBuilder::sortMembers(size_t head) {
  uint64_t* words = doc_.mutableWords();
  const size_t end = doc_.wordCount_;
  const size_t children = end - head - 1;
  // Each member takes two words at least. The scratch is raw memory that
  // only ever grows: what a member does not use is never touched.
  size_t maxMembers = children / 2;
  if (maxMembers > kCountedMembers) {
    // A large object may hold far fewer members than that: count them, so
    // that its scratch is no larger than needed.
    maxMembers = 0;
    for (size_t i = head + 1; i < end; ++maxMembers) {
      const size_t value = i + tape::itemWords(words + i);
      i = value + tape::itemWords(words + value);
    }
  }
  if (doc_.keys_.capacity() < maxMembers * sizeof(KeyRef)) {
    doc_.keys_.grow(maxMembers * sizeof(KeyRef), 0);
  }
  if (doc_.memberStarts_.capacity() < (maxMembers + 1) * sizeof(size_t)) {
    doc_.memberStarts_.grow((maxMembers + 1) * sizeof(size_t), 0);
  }
  auto* keys = reinterpret_cast<KeyRef*>(doc_.keys_.data());
  auto* starts = reinterpret_cast<size_t*>(doc_.memberStarts_.data());
  size_t n = 0;
  for (size_t i = head + 1; i < end; ++n) {
    const uint64_t w = words[i];
    const char* key;
    size_t size;
    const char* readable;
    if (tape::tagOf(w) == tape::kVerbatimString || tape::tagOf(w) == tape::kTextString) {
      // Most keys: bytes in the text, whose words say where.
      const uint64_t payload = tape::payloadOf(w);
      key = doc_.text_ + (payload >> tape::kTextLengthBits);
      size = payload & tape::kMaxShortLength;
      readable = doc_.textReadable_;
    } else {
      const std::string_view bytes = doc_.stringAt(i);
      key = bytes.data();
      size = bytes.size();
      readable = doc_.readableEnd(i);
    }
    keys[n] = {keyPrefix(key, size, readable), key, size, static_cast<uint32_t>(n)};
    starts[n] = i;
    const size_t value = i + tape::itemWords(words + i);
    i = value + tape::itemWords(words + value);
  }
  starts[n] = end;
  const KeyOrder::Order order = doc_.keyOrder_.order({keys, n});
  if (order.places.empty()) return children;

  doc_.reordered_.grow(children * sizeof(uint64_t), 0);
  auto* out = reinterpret_cast<uint64_t*>(doc_.reordered_.data());
  size_t kept = 0;
  for (const uint32_t place : order.places) {
    for (size_t w = starts[place]; w < starts[place + 1]; ++w) out[kept++] = words[w];
  }
  std::memcpy(words + head + 1, out, kept * sizeof(uint64_t));
  doc_.wordCount_ = head + 1 + kept;
  if (doc_.reordered_.capacity() > kScratchKeepLimit) {
    doc_.reordered_.release();
    doc_.keyOrder_.trim();
  }
  return kept;
}

}  // namespace strandel::json
