// Closing an object: its members are put in key order on the tape, and of
// members with equal keys only the last one is kept.
#include <algorithm>
#include <cstring>
#include <vector>

#include "json/keys/key_order.h"
#include "json/build/value_builder.h"
#include "json/keys/word_rotation.h"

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

// Objects of up to kRankedKeys members and more words than this are put in
// order by rotating their members into place.
constexpr size_t kRotatedWords = size_t{1} << 16;

// Puts the `count` members listed in `order` (indices of `records`, in key
// order) one after the other from word `first` on, each rotated into place
// over the members not yet placed, which keep their order; members not
// listed (earlier ones of repeated keys) are left after them. `records`
// are in text order, with the end of the object after them. Returns the
// end of the placed members.
size_t placeByRotation(uint64_t* words, size_t first, const KeyRecord* records, size_t n,
                       const uint8_t* order, size_t count) {
  // Where each member (by record index) starts now, and whether it is placed.
  size_t at[kRankedKeys];
  bool placed[kRankedKeys] = {};
  for (size_t j = 0; j < n; ++j) at[j] = records[j].start;
  size_t next = first;
  for (size_t k = 0; k < count; ++k) {
    const size_t j = order[k];
    const size_t size = records[j + 1].start - records[j].start;
    if (at[j] != next) {
      rotateWords(words + next, words + at[j], words + at[j] + size);
      // The members between were moved up by its size.
      for (size_t u = 0; u < n; ++u) {
        if (!placed[u] && at[u] >= next && at[u] < at[j]) at[u] += size;
      }
    }
    placed[j] = true;
    at[j] = next;
    next += size;
  }
  return next;
}

// Objects of more members than kRankedKeys and more words than this are put
// in order within the tape, so that the scratch holds their records only.
constexpr size_t kPermutedWords = size_t{1} << 20;

// The words of the member whose key's word is at `start`.
size_t memberWords(const uint64_t* words, size_t start) {
  const size_t key = tape::itemWords(words + start);
  return key + tape::itemWords(words + start + key);
}

// Moves the members of the object whose words are [first, end) into key
// order within the tape. `records` are the n members' records as sortKeys
// leaves them: the last `count` are the members to keep, in key order (the
// others are of no use); the members not kept, earlier ones of repeated
// keys, are left after the kept ones. Each word is moved once, along the
// cycles of the permutation; the member a word belongs to is found by a
// search. Returns the end of the kept members.
size_t permuteInPlace(uint64_t* words, size_t first, size_t end, KeyRecord* records, size_t n,
                      size_t count) {
  // Each kept record's prefix is replaced by where its member goes.
  KeyRecord* const kept = records + (n - count);
  size_t next = first;
  for (size_t k = 0; k < count; ++k) {
    const size_t size = memberWords(words, kept[k].start);
    kept[k].prefix = next;
    next += size;
  }
  const size_t keptEnd = next;
  std::sort(kept, kept + count,
            [](const KeyRecord& a, const KeyRecord& b) { return a.start < b.start; });
  // All members in text order, from the front: a kept one's record is
  // never written over before it is read, as no more members come before
  // it than records lie before it.
  size_t m = 0;
  size_t w = 0;
  for (size_t at = first; at < end; ++w) {
    const size_t size = memberWords(words, at);
    if (m < count && kept[m].start == at) {
      records[w] = kept[m++];
    } else {
      records[w] = {next, at};
      next += size;
    }
    at += size;
  }
  auto destination = [records, n](size_t at) {
    const KeyRecord* r = std::upper_bound(records, records + n, at,
                                          [](size_t word, const KeyRecord& record) {
                                            return word < record.start;
                                          }) -
                         1;
    return static_cast<size_t>(r->prefix + (at - r->start));
  };
  std::vector<uint64_t> moved((end - first + 63) / 64);
  auto isMoved = [&](size_t at) { return (moved[(at - first) / 64] >> ((at - first) % 64)) & 1; };
  auto markMoved = [&](size_t at) { moved[(at - first) / 64] |= uint64_t{1} << ((at - first) % 64); };
  for (size_t at = first; at < end; ++at) {
    if (isMoved(at)) continue;
    // The word at `at` goes to its place, the word there to its own, and
    // so on until the cycle comes back to `at`.
    uint64_t carried = words[at];
    size_t from = at;
    do {
      const size_t to = destination(from);
      std::swap(carried, words[to]);
      markMoved(to);
      from = to;
    } while (from != at);
  }
  return keptEnd;
}

}  // namespace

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
