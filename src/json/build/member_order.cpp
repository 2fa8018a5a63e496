// Members put in key order within the tape itself, for objects whose
// words are too many for a copy through a scratch.
#include "json/build/member_order.h"

#include <algorithm>
#include <vector>

#include "json/keys/word_rotation.h"

namespace strandel::json {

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

}  // namespace strandel::json
