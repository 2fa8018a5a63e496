// Building a value: the items of the document (strings, numbers,
// containers), and each object's members put in key order when it closes,
// of members with equal keys only the last one kept.
#include "json/build/value_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "json/build/member_order.h"
#include "json/records/flat_object.h"

namespace strandel::json {

namespace {
// Scratch memory above this size is given back after use, so that one
// huge object does not keep a second copy of itself resident.
constexpr size_t kScratchKeepLimit = size_t{1} << 20;

std::string_view keyAt(const void* doc, uint64_t start) {
  return static_cast<const JsonDocument*>(doc)->stringAt(start);
}

// Copies the `size` words of one member, two at least, from `from` to `out`
// in blocks of four words, so that a member of a key and a value takes one
// copy: up to three words after the member are read and written, which the
// tape and the scratch keep room for. Returns the end of the member's copy.
uint64_t* copyMember(const uint64_t* from, size_t size, uint64_t* out) {
  static_assert(ValueBuilder::kWordsReadAfter >= 3);
  std::memcpy(out, from, 4 * sizeof(uint64_t));
  for (size_t w = 4; w < size; w += 4) std::memcpy(out + w, from + w, 4 * sizeof(uint64_t));
  return out + size;
}
// The room a copy of `words` words in blocks of four needs.
constexpr size_t copyRoom(size_t words) { return (words + 3) * sizeof(uint64_t); }
}  // namespace

// The builder's items.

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

const char* ValueBuilder::objectByLane(const char* p, const char* end, KeyMemory& keys) {
  // The lane writes the text straight after the word that will head it:
  // the tape's memory is lent to the lane's text buffer meanwhile.
  const size_t head = doc_.wordCount_;
  const size_t start = (head + 1) * sizeof(uint64_t);
  TextBuffer text;
  text.trade(doc_.words_, start);
  const char* after = writeFlatObject(p, end, keys, text);
  const size_t size = text.size() - start;
  text.trade(doc_.words_, 0);
  capacity_ = wordCapacity();  // the text may have made the tape grow
  if (after == nullptr) return nullptr;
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

template <typename MemberAt>
size_t ValueBuilder::gatherMembers(size_t head, size_t count, MemberAt memberAt) {
  const size_t first = head + 1;
  const size_t children = doc_.wordCount_ - first;
  GrowableBuffer& scratch = doc_.memberScratch_;
  // The whole value's own object, whose word is the tape's first, has its
  // members copied to the same place in the scratch, which then becomes
  // the tape: nothing is copied back. Any other object's members are
  // copied to the front of the scratch, and back.
  const bool whole = head == 0;
  const size_t at = whole ? first : 0;
  const size_t room = copyRoom(at + children);
  if (scratch.capacity() < room) scratch.grow(room, 0);
  uint64_t* const words = doc_.mutableWords();
  auto* const out = reinterpret_cast<uint64_t*>(scratch.data()) + at;
  uint64_t* o = out;
  for (size_t k = 0; k < count; ++k) {
    const MemberWords member = memberAt(k);
    o = copyMember(words + member.start, member.size, o);
  }
  const auto kept = static_cast<size_t>(o - out);
  if (whole) {
    // The object's own word is written when it closes.
    doc_.words_.swap(scratch);
    capacity_ = wordCapacity();
  } else {
    std::memcpy(words + first, out, kept * sizeof(uint64_t));
  }
  return kept;
}

void ValueBuilder::endObject() {
  const size_t head = doc_.open_.back();
  close();
  const size_t children = sortMembers(head);
  doc_.mutableWords()[head] = tape::word(tape::kObject, children);
}

size_t ValueBuilder::sortMembers(size_t head) {
  uint64_t* const words = doc_.mutableWords();
  const size_t first = head + 1;
  const size_t end = doc_.wordCount_;
  const size_t children = end - first;
  // The members' key records, taken as their keys were parsed, in text order.
  const size_t base = tape::payloadOf(words[head]);
  KeyRecord* const records = reinterpret_cast<KeyRecord*>(doc_.keyRecords_.data()) + base;
  const size_t n = doc_.keyRecordCount_ - base;
  doc_.keyRecordCount_ = base;
  // Rising prefixes are distinct keys in key order; anything else is looked
  // at. A first key that begins with eight zero bytes is looked at too:
  // only slower.
  bool unordered = n != 0 && records[0].prefix == 0;
  // Keys out of order are mostly met within the first few.
  for (size_t i = 1; i < n && !unordered; ++i) {
    unordered = records[i].prefix <= records[i - 1].prefix;
  }
  size_t kept = children;
  if (unordered) {
    // After the last record, the end of the last member: each member ends
    // where the record after its own says.
    records[n].start = end;
    const KeySource keys{&keyAt, &doc_};
    if (n <= kRankedKeys) {
      uint8_t order[kRankedKeys];
      const size_t count = rankKeys(records, n, order, keys);
      if (children > kRotatedWords) {
        // Few members with large values: moved into place within the tape,
        // so that no second copy of the object's words is made.
        kept = placeByRotation(words, first, records, n, order, count) - first;
      } else {
        kept = gatherMembers(head, count, [records, &order](size_t k) {
          const KeyRecord* r = records + order[k];
          return MemberWords{r->start, r[1].start - r->start};
        });
      }
    } else {
      const size_t count = sortKeys(records, n, keys);
      if (children > kPermutedWords) {
        kept = permuteInPlace(words, first, end, records, n, count) - first;
      } else {
        const KeyRecord* const sorted = records + (n - count);
        kept = gatherMembers(head, count, [sorted, words](size_t k) {
          return MemberWords{sorted[k].start, memberWords(words, sorted[k].start)};
        });
      }
    }
    doc_.wordCount_ = first + kept;
    if (doc_.memberScratch_.capacity() > kScratchKeepLimit) doc_.memberScratch_.release();
  }
  if (base == 0 && doc_.keyRecords_.capacity() > kScratchKeepLimit) {
    doc_.keyRecords_.release();
    keyRecordCapacity_ = 0;
  }
  return kept;
}

}  // namespace strandel::json
