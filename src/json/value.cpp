#include "json/value.h"

#include <algorithm>
#include <climits>
#include <bit>
#include <cstring>

#include "json/byte_classes.h"

namespace strandel::json {

namespace {
// Objects with more members than this are sorted with std::sort.
constexpr size_t kInsertionSortLimit = 16;
// Objects with more members than this are not remembered by their shape.
constexpr size_t kMaxShapeMembers = 64;
// Scratch memory above this size is given back after use, so that one huge
// object does not keep a second copy of itself resident.
constexpr size_t kScratchKeepLimit = size_t{1} << 20;

// The first eight bytes of a key as a big-endian number, zero-padded: keys
// that differ there compare like their prefixes. `readable` is the end of
// the memory the key lies in, so short keys can be loaded whole too.
uint64_t keyPrefix(const char* key, size_t size, const char* readable) {
  uint64_t prefix = 0;
  if (readable - key >= 8) {
    std::memcpy(&prefix, key, 8);
    if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
    if (size >= 8) return prefix;
    return size == 0 ? 0 : prefix & ~uint64_t{0} << (64 - 8 * size);
  }
  for (size_t i = 0; i < size && i < 8; ++i) {
    prefix |= static_cast<uint64_t>(static_cast<uint8_t>(key[i])) << (56 - 8 * i);
  }
  return prefix;
}

bool isWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t length = wellFormedUtf8Length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// The places in key order of n <= kRankedMembers keys, from the first four
// bytes of their prefixes when those all differ, else false. Each place is
// the count of smaller keys: counting takes no branch on the keys, where a
// sort's comparisons are guesses that the processor often gets wrong.
constexpr size_t kRankedMembers = 32;

bool rankByLeadingBytes(const uint64_t* prefixes, size_t n, uint32_t* order) {
#if defined(__SSE2__)
  // Signed lanes compare like the unsigned bytes once the top bit is flipped;
  // the padding is the largest value, never smaller than a key.
  alignas(16) int32_t keys[kRankedMembers];
  for (size_t i = 0; i < kRankedMembers; ++i) {
    keys[i] = i < n ? static_cast<int32_t>((prefixes[i] >> 32) ^ 0x80000000u) : INT32_MAX;
  }
  const size_t blocks = (n + 3) / 4;
  uint64_t seen = 0;
  for (size_t i = 0; i < n; ++i) {
    const __m128i key = _mm_set1_epi32(keys[i]);
    __m128i smaller = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b) {
      const __m128i other = _mm_load_si128(reinterpret_cast<const __m128i*>(keys) + b);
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
  (void)prefixes;
  (void)n;
  (void)order;
  return false;
#endif
}

int compareKeys(const char* a, size_t aSize, const char* b, size_t bSize) {
  int c = std::memcmp(a, b, std::min(aSize, bSize));
  if (c != 0) return c;
  return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}
}  // namespace

JsonValue JsonDocument::root() const { return JsonValue(this, 0); }

void JsonDocument::clear() {
  wordCount_ = 0;
  stringsSize_ = 0;
  text_ = nullptr;
  textReadable_ = nullptr;
  wellFormed_ = true;
  open_.clear();
}

std::string_view JsonDocument::arenaString(uint64_t offset) const {
  const char* at = strings_.data() + offset;
  uint64_t size;
  std::memcpy(&size, at, sizeof size);
  return {at + sizeof size, size};
}

JsonKind JsonValue::kind() const {
  uint64_t w = word();
  if (tape::isNumber(w)) return JsonKind::Number;
  switch (tape::tagOf(w)) {
    case tape::kFalse:
    case tape::kTrue:
      return JsonKind::Boolean;
    case tape::kTextString:
    case tape::kLongTextString:
    case tape::kArenaString:
    case tape::kVerbatimString:
      return JsonKind::String;
    case tape::kArray:
      return JsonKind::Array;
    case tape::kObject:
      return JsonKind::Object;
    default:
      return JsonKind::Null;
  }
}

double JsonValue::number() const { return std::bit_cast<double>(word()); }

size_t JsonValue::size() const {
  uint64_t w = word();
  if (!tape::isContainer(w)) return kind() == JsonKind::String ? string().size() : 0;
  const uint64_t* words = doc_->words();
  size_t end = index_ + 1 + tape::payloadOf(w);
  size_t children = 0;
  for (size_t i = index_ + 1; i < end; i += tape::itemWords(words + i)) ++children;
  return tape::tagOf(w) == tape::kObject ? children / 2 : children;
}

std::vector<JsonValue> JsonValue::elements() const {
  std::vector<JsonValue> result;
  size_t count = size();
  result.reserve(count);
  JsonValue child = firstElement();
  for (size_t i = 0; i < count; ++i, child = child.nextSibling()) result.push_back(child);
  return result;
}

JsonValue JsonValue::memberKeyValue(size_t i) const {
  JsonValue key = firstElement();
  for (; i > 0; --i) key = key.nextSibling().nextSibling();
  return key;
}

bool JsonValue::find(std::string_view key, JsonValue* value) const {
  size_t count = size();
  JsonValue k = firstElement();
  for (size_t i = 0; i < count; ++i, k = k.nextSibling().nextSibling()) {
    if (k.string() == key) {
      *value = k.nextSibling();
      return true;
    }
  }
  return false;
}

ValueBuilder::ValueBuilder(JsonDocument& doc) : doc_(doc) {
  doc_.clear();
  capacity_ = doc_.words_.capacity() / sizeof(uint64_t);
}

ValueBuilder::ValueBuilder(JsonDocument& doc, std::string_view text, size_t readablePastEnd)
    : ValueBuilder(doc) {
  doc_.text_ = text.data();
  doc_.textReadable_ = text.data() + text.size() + readablePastEnd;
  textSize_ = text.size();
}

void ValueBuilder::growWords() {
  doc_.words_.grow((capacity_ + 256) * sizeof(uint64_t), doc_.wordCount_ * sizeof(uint64_t));
  capacity_ = doc_.words_.capacity() / sizeof(uint64_t);
}

void ValueBuilder::longTextString(size_t offset, size_t size) {
  add(tape::word(tape::kLongTextString, offset));
  add(size);
}

void ValueBuilder::stringRef(std::string_view bytes) {
  if (!isWellFormedUtf8(bytes)) doc_.wellFormed_ = false;
  // Compared as addresses: the bytes need not lie in the text at all.
  uintptr_t offset =
      reinterpret_cast<uintptr_t>(bytes.data()) - reinterpret_cast<uintptr_t>(doc_.text_);
  if (doc_.text_ != nullptr && offset <= textSize_ && bytes.size() <= textSize_ - offset) {
    textString(offset, bytes.size());
  } else {
    copyString(bytes);
  }
}

void ValueBuilder::stringCopy(std::string_view bytes) {
  if (!isWellFormedUtf8(bytes)) doc_.wellFormed_ = false;
  copyString(bytes);
}

void ValueBuilder::copyString(std::string_view bytes) {
  char* space = stringSpace(bytes.size());
  if (!bytes.empty()) std::memcpy(space, bytes.data(), bytes.size());
  commitString(space, bytes.size());
}

char* ValueBuilder::stringSpace(size_t maxSize) {
  // Blocks of 16 bytes may be loaded from any string in the arena.
  size_t needed = doc_.stringsSize_ + sizeof(uint64_t) + maxSize + 16;
  if (needed > doc_.strings_.capacity()) doc_.strings_.grow(needed, doc_.stringsSize_);
  return doc_.strings_.data() + doc_.stringsSize_ + sizeof(uint64_t);
}

void ValueBuilder::commitString(char* start, size_t size) {
  char* prefix = start - sizeof(uint64_t);
  uint64_t size64 = size;
  std::memcpy(prefix, &size64, sizeof size64);
  size_t offset = static_cast<size_t>(prefix - doc_.strings_.data());
  doc_.stringsSize_ = offset + sizeof(uint64_t) + size;
  add(tape::word(tape::kArenaString, offset));
}

void ValueBuilder::endObject() {
  size_t head = doc_.open_.back();
  doc_.open_.pop_back();
  size_t children = sortMembers(head);
  doc_.mutableWords()[head] = tape::word(tape::kObject, children);
}

// Whether the keys of `members` (in text order) are those of `shape`.
bool ValueBuilder::sameKeys(const JsonDocument::Shape& shape,
                            const std::vector<JsonDocument::Member>& members) {
  if (shape.prefixes.size() != members.size()) return false;
  const char* tail = shape.tails.data();
  for (size_t i = 0; i < members.size(); ++i) {
    const JsonDocument::Member& m = members[i];
    if (m.prefix != shape.prefixes[i] || m.keySize != shape.sizes[i]) return false;
    if (m.keySize > 8) {
      if (std::memcmp(m.key + 8, tail, m.keySize - 8) != 0) return false;
      tail += m.keySize - 8;
    }
  }
  return true;
}

// Keeps the key order of `sorted` (members in key order, without equal
// keys) for objects with the same keys in the same text order.
void ValueBuilder::rememberShape(JsonDocument::Shape& shape,
                                 const std::vector<JsonDocument::Member>& sorted) {
  const size_t n = sorted.size();
  shape.kept = true;
  shape.prefixes.resize(n);
  shape.sizes.resize(n);
  shape.order.resize(n);
  std::vector<uint32_t>& places = doc_.places_;  // sorted position of each text place
  places.resize(n);
  for (size_t i = 0; i < n; ++i) {
    shape.order[i] = sorted[i].index;
    places[sorted[i].index] = static_cast<uint32_t>(i);
  }
  shape.tails.clear();
  for (size_t place = 0; place < n; ++place) {
    const JsonDocument::Member& m = sorted[places[place]];
    shape.prefixes[place] = m.prefix;
    shape.sizes[place] = m.keySize;
    if (m.keySize > 8) shape.tails.append(m.key + 8, m.keySize - 8);
  }
}

size_t ValueBuilder::sortMembers(size_t head) {
  using Member = JsonDocument::Member;
  std::vector<Member>& members = doc_.members_;
  members.clear();
  uint64_t* words = doc_.mutableWords();
  const size_t end = doc_.wordCount_;
  uint64_t hash = 0;
  for (size_t i = head + 1; i < end;) {
    std::string_view key = doc_.stringAt(i);
    const uint64_t prefix = keyPrefix(key.data(), key.size(), doc_.readableEnd(i));
    size_t value = i + tape::itemWords(words + i);
    size_t next = value + tape::itemWords(words + value);
    members.push_back(
        {prefix, key.data(), key.size(), i, next, static_cast<uint32_t>(members.size())});
    hash = (hash ^ prefix ^ key.size() << 56) * 0x9E3779B97F4A7C15;
    i = next;
  }
  const size_t children = end - head - 1;
  const size_t n = members.size();
  auto compare = [](const Member& a, const Member& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return compareKeys(a.key, a.keySize, b.key, b.keySize);
  };
  // Objects written in key order are common and need no moving at all.
  size_t k = 1;
  while (k < n && compare(members[k - 1], members[k]) < 0) ++k;
  if (k >= n) return children;

  doc_.reordered_.grow(children * sizeof(uint64_t), 0);
  auto* out = reinterpret_cast<uint64_t*>(doc_.reordered_.data());
  size_t kept = 0;
  JsonDocument::Shape& shape = doc_.shapes_[hash >> 60];
  // A shape is kept once it is seen a second time: objects whose keys come
  // in ever new orders cost no more than their hash.
  auto noteShape = [&](const std::vector<Member>& sorted, bool duplicates) {
    if (shape.hash == hash && !duplicates && n <= kMaxShapeMembers) {
      rememberShape(shape, sorted);
    } else if (shape.hash != hash) {
      shape.hash = hash;
      shape.kept = false;
    }
  };
  uint64_t prefixes[kRankedMembers];
  uint32_t order[kRankedMembers];
  if (n <= kRankedMembers) {
    for (size_t i = 0; i < n; ++i) prefixes[i] = members[i].prefix;
  }
  if (shape.hash == hash && shape.kept && sameKeys(shape, members)) {
    for (uint32_t index : shape.order) {
      const Member& m = members[index];
      for (size_t w = m.begin; w < m.end; ++w) out[kept++] = words[w];
    }
  } else if (n <= kRankedMembers && rankByLeadingBytes(prefixes, n, order)) {
    for (size_t r = 0; r < n; ++r) {
      const Member& m = members[order[r]];
      for (size_t w = m.begin; w < m.end; ++w) out[kept++] = words[w];
    }
    if (shape.hash == hash) {
      std::vector<Member>& sorted = doc_.sortedMembers_;
      sorted.resize(n);
      for (size_t r = 0; r < n; ++r) sorted[r] = members[order[r]];
      noteShape(sorted, false);
    } else {
      noteShape(members, false);
    }
  } else {
    // Equal keys stay in text order, so the last of them ends its run.
    auto less = [&compare](const Member& a, const Member& b) {
      int c = compare(a, b);
      return c != 0 ? c < 0 : a.begin < b.begin;
    };
    if (n <= kInsertionSortLimit) {
      for (size_t i = 1; i < n; ++i) {
        Member m = members[i];
        size_t j = i;
        for (; j > 0 && less(m, members[j - 1]); --j) members[j] = members[j - 1];
        members[j] = m;
      }
    } else {
      std::sort(members.begin(), members.end(), less);
    }
    bool duplicates = false;
    for (size_t i = 0; i < n; ++i) {
      const Member& m = members[i];
      if (i + 1 < n && compare(m, members[i + 1]) == 0) {  // a later duplicate wins
        duplicates = true;
        continue;
      }
      for (size_t w = m.begin; w < m.end; ++w) out[kept++] = words[w];
    }
    noteShape(members, duplicates);
  }
  std::memcpy(words + head + 1, out, kept * sizeof(uint64_t));
  doc_.wordCount_ = head + 1 + kept;
  if (doc_.reordered_.capacity() > kScratchKeepLimit) doc_.reordered_.release();
  return kept;
}

}  // namespace strandel::json
