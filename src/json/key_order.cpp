// Ordering object members by their keys: ranking, sorting and the memo of
// key sequences seen lately.
#include "json/key_order.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strandel::json {

namespace {
// Objects with more members than this are sorted with std::sort.
constexpr size_t kInsertionSortLimit = 16;
// Objects with more members than this are not remembered by their shape.
constexpr size_t kMaxShapeMembers = 64;
// Scratch memory above this many members is given back after use, so that
// one huge object does not keep it resident.
constexpr size_t kScratchKeepLimit = size_t{1} << 16;

// The places in key order of n <= kRankedMembers keys, from the first four
// bytes of their prefixes when those all differ, else false. Each place is
// the count of smaller keys: counting takes no branch on the keys, where a
// sort's comparisons are guesses that the processor often gets wrong.
constexpr size_t kRankedMembers = 32;

bool rankByLeadingBytes(std::span<const KeyRef> keys, uint32_t* order) {
#if defined(__SSE2__)
  const size_t n = keys.size();
  // Signed lanes compare like the unsigned bytes once the top bit is flipped;
  // the padding is the largest value, never smaller than a key.
  alignas(16) int32_t leading[kRankedMembers];
  for (size_t i = 0; i < kRankedMembers; ++i) {
    leading[i] = i < n ? static_cast<int32_t>((keys[i].prefix >> 32) ^ 0x80000000u) : INT32_MAX;
  }
  const size_t blocks = (n + 3) / 4;
  uint64_t seen = 0;
  for (size_t i = 0; i < n; ++i) {
    const __m128i key = _mm_set1_epi32(leading[i]);
    __m128i smaller = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b) {
      const __m128i other = _mm_load_si128(reinterpret_cast<const __m128i*>(leading) + b);
      smaller = _mm_sub_epi32(smaller, _mm_cmpgt_epi32(key, other));
    }
    smaller = _mm_add_epi32(smaller, _mm_shuffle_epi32(smaller, 0x4E));
    smaller = _mm_add_epi32(smaller, _mm_shuffle_epi32(smaller, 0xB1));
    const auto rank = static_cast<uint32_t>(_mm_cvtsi128_si32(smaller));
    seen |= uint64_t{1} << rank;
    order[rank] = static_cast<uint32_t>(i);
  }
  return seen == (uint64_t{1} << n) - 1;
#else
  (void)keys;
  (void)order;
  return false;
#endif
}
}  // namespace

int compareKeys(const KeyRef& a, const KeyRef& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  const int c = std::memcmp(a.key, b.key, std::min(a.size, b.size));
  if (c != 0) return c;
  return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

// Whether `keys` (in text order) are those of `shape`.
bool KeyOrder::sameKeys(const Shape& shape, std::span<const KeyRef> keys) {
  if (shape.prefixes.size() != keys.size()) return false;
  const char* tail = shape.tails.data();
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyRef& k = keys[i];
    if (k.prefix != shape.prefixes[i] || k.size != shape.sizes[i]) return false;
    if (k.size > 8) {
      if (std::memcmp(k.key + 8, tail, k.size - 8) != 0) return false;
      tail += k.size - 8;
    }
  }
  return true;
}

// Keeps `order` (the places of `keys`, all distinct, in key order) for
// objects with the same keys in the same text order.
void KeyOrder::remember(Shape& shape, std::span<const KeyRef> keys,
                        std::span<const uint32_t> order) {
  const size_t n = keys.size();
  shape.kept = true;
  shape.prefixes.resize(n);
  shape.sizes.resize(n);
  shape.order.assign(order.begin(), order.end());
  shape.tails.clear();
  for (size_t place = 0; place < n; ++place) {
    const KeyRef& k = keys[place];
    shape.prefixes[place] = k.prefix;
    shape.sizes[place] = k.size;
    if (k.size > 8) shape.tails.append(k.key + 8, k.size - 8);
  }
}

KeyOrder::Order KeyOrder::order(std::span<KeyRef> keys) {
  const size_t n = keys.size();
  // Objects written in key order are common and need no moving at all.
  size_t k = 1;
  while (k < n && compareKeys(keys[k - 1], keys[k]) < 0) ++k;
  if (k >= n) return {{}, false};

  uint64_t hash = 0;
  for (const KeyRef& key : keys) hash = (hash ^ key.prefix ^ key.size << 56) * 0x9E3779B97F4A7C15;
  Shape& shape = shapes_[hash >> 60];
  if (shape.hash == hash && shape.kept && sameKeys(shape, keys)) return {shape.order, false};

  // A shape is kept once it is seen a second time: objects whose keys come
  // in ever new orders cost no more than their hash.
  const bool seenBefore = shape.hash == hash;
  if (!seenBefore) {
    shape.hash = hash;
    shape.kept = false;
  }
  order_.resize(n);
  bool repeated = false;
  if (n <= kRankedMembers && rankByLeadingBytes(keys, order_.data())) {
    // Keys whose first four bytes all differ are all distinct.
  } else {
    // Equal keys stay in text order, so the last of them ends its run.
    auto less = [](const KeyRef& a, const KeyRef& b) {
      const int c = compareKeys(a, b);
      return c != 0 ? c < 0 : a.place < b.place;
    };
    // Objects that may be remembered are sorted in a copy, since the keys
    // in text order are what is remembered; large ones in place.
    KeyRef* sorted = keys.data();
    if (n <= kMaxShapeMembers) {
      sorted_.assign(keys.begin(), keys.end());
      sorted = sorted_.data();
    }
    if (n <= kInsertionSortLimit) {
      for (size_t i = 1; i < n; ++i) {
        const KeyRef m = sorted[i];
        size_t j = i;
        for (; j > 0 && less(m, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
        sorted[j] = m;
      }
    } else {
      std::sort(sorted, sorted + n, less);
    }
    size_t listed = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i + 1 < n && compareKeys(sorted[i], sorted[i + 1]) == 0) {  // a later one wins
        repeated = true;
        continue;
      }
      order_[listed++] = sorted[i].place;
    }
    order_.resize(listed);
  }
  if (seenBefore && !repeated && n <= kMaxShapeMembers) remember(shape, keys, order_);
  return {order_, repeated};
}

void KeyOrder::trim() {
  if (order_.capacity() > kScratchKeepLimit) std::vector<uint32_t>().swap(order_);
}

}  // namespace strandel::json
