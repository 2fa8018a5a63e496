// Writing a built value as compact JSON text.
#include "json/write/value_text.h"

#include <bit>
#include <cstring>

#include "json/number/number_text.h"
#include "json/string/string_escape.h"

namespace strandel::json {

namespace {
constexpr size_t kBlock = 16;
// The most room that one item short of a long text needs, with the whole
// blocks that copy it: a number, a literal, a short text copied as it
// stands or a short string to escape.
constexpr size_t kPieceRoom = 248;
// Texts copied as they stand (verbatim strings with their quotation marks,
// verbatim numbers) of at most this many bytes are short; the first two
// blocks are copied at once, since most texts fit them.
constexpr size_t kShortCopy = kPieceRoom - kBlock;
// Strings to escape of at most this many bytes are short.
constexpr size_t kShortEscaped = (kPieceRoom - quotedStringRoom(0)) / 6;
static_assert(quotedStringRoom(kShortEscaped) <= kPieceRoom);
static_assert(kNumberTextCapacity <= kPieceRoom);
// The room that each word may take with its separators, a long text
// aside: a member (two words) is at most a short key, its colon, a short
// value and a comma; a container writes one bracket when it opens and one
// when it closes.
constexpr size_t kWordRoom = kPieceRoom + 8;
// The room free in front of every item when room is checked item by item.
constexpr size_t kSlack = 2 * kWordRoom;
// The most room made for a whole value at once: well below the size from
// which buffers are mapped, so that a stream of middling values keeps its
// buffer small.
constexpr size_t kRoomAtOnce = size_t{256} << 10;
// A value spent as it is written is always written with checks.
static_assert(kRoomAtOnce / kWordRoom < ValueTextWriter::kSpendWords);
static_assert(ValueTextWriter::kWordsAtOnce == kRoomAtOnce / kWordRoom);
static_assert(ValueTextWriter::kTextReach == 4 * kBlock);
// While a document is spent, its words are given back each time about this
// many more bytes of text have been written.
constexpr size_t kSpendStride = size_t{1} << 20;

// Copies `size` bytes from `from` to `out`: in whole blocks when the memory
// after the text may be loaded up to `readable`, else exactly. Middling
// texts (an object's record text, a string value's) go to the library's
// copy, whose wider vector moves take fewer instructions; above 8 KiB it
// turns to string moves (`rep movsb`), an instruction per byte where
// instructions are counted, so those keep the blocks.
constexpr size_t kLibraryCopyFrom = 128;
constexpr size_t kLibraryCopyUpTo = 8192;
[[gnu::noinline]] char* copyText(char* out, const char* from, size_t size, const char* readable) {
  if (size - kLibraryCopyFrom <= kLibraryCopyUpTo - kLibraryCopyFrom) {
    std::memcpy(out, from, size);
  } else if (static_cast<size_t>(readable - from) >= size + kBlock) {
    for (size_t i = 0; i < size; i += kBlock) std::memcpy(out + i, from + i, kBlock);
  } else {
    std::memcpy(out, from, size);
  }
  return out + size;
}

// Copies a short text in whole blocks: four blocks from `from` may be
// loaded, and `out` has room for kPieceRoom bytes. Most texts take two.
[[gnu::always_inline]] inline char* copyShort(char* out, const char* from, size_t size,
                                              const char* readable) {
  std::memcpy(out, from, kBlock);
  std::memcpy(out + kBlock, from + kBlock, kBlock);
  if (size > 2 * kBlock) [[unlikely]] {
    if (size <= 4 * kBlock) {
      std::memcpy(out + 2 * kBlock, from + 2 * kBlock, kBlock);
      std::memcpy(out + 3 * kBlock, from + 3 * kBlock, kBlock);
    } else {
      copyText(out + 2 * kBlock, from + 2 * kBlock, size - 2 * kBlock, readable);
    }
  }
  return out + size;
}

// Where a short text string, a verbatim string or a verbatim number lies
// in the text, and its length.
constexpr size_t textOffset(uint64_t w) {
  // Two shifts: no mask to load.
  return w << (64 - tape::kTagShift) >> (64 - tape::kTagShift + tape::kTextLengthBits);
}
static_assert(textOffset(tape::word(tape::kVerbatimString, tape::kMaxShortOffset << 12 | 5)) ==
              tape::kMaxShortOffset);
constexpr size_t textLength(uint64_t w) { return w & tape::kMaxShortLength; }
// The length of `w` when it is a word of kind `tag` (a short text string,
// verbatim string or verbatim number), and otherwise a number above any
// length: with the offset masked out, one subtraction.
constexpr uint64_t kTagAndLength = ~(tape::kMaxShortOffset << tape::kTextLengthBits);
constexpr uint64_t shortLength(uint64_t w, tape::Tag tag) {
  return (w & kTagAndLength) - tape::word(tag, 0);
}
static_assert(shortLength(tape::word(tape::kVerbatimNumber, 7 << tape::kTextLengthBits | 5),
                          tape::kVerbatimNumber) == 5);
// A raised number's tag is a verbatim number's with this bit more, the
// lowest, which no other tag shares with them: the length of either is
// taken as one with that bit masked out as well.
constexpr uint64_t kRaisedBit = uint64_t{1} << tape::kTagShift;
constexpr uint64_t numberLength(uint64_t w) {
  return (w & kTagAndLength & ~kRaisedBit) - tape::word(tape::kVerbatimNumber, 0);
}
static_assert(tape::kRaisedNumber == (tape::kVerbatimNumber | 1));
static_assert(numberLength(tape::word(tape::kRaisedNumber, 7 << tape::kTextLengthBits | 5)) == 5);
static_assert(numberLength(tape::kTagged - 1) > tape::kMaxShortLength);
static_assert(numberLength(tape::word(tape::kVerbatimNumber, 7 << tape::kTextLengthBits | 5)) == 5);
static_assert(numberLength(tape::word(tape::kVerbatimString, 5)) > tape::kMaxShortLength);
static_assert(numberLength(tape::word(tape::kEscapedString, 5)) > tape::kMaxShortLength);
static_assert(shortLength(tape::word(tape::kVerbatimNumber, 5), tape::kVerbatimString) >
              tape::kMaxShortLength);
static_assert(shortLength(tape::word(tape::kTextString, 5), tape::kVerbatimString) >
              tape::kMaxShortLength);

// From the word of a verbatim string of length 0 to that of a verbatim
// number of length 0 that starts one byte earlier.
constexpr uint64_t kStringToNumber = tape::word(tape::kVerbatimNumber, 0) -
                                     tape::word(tape::kVerbatimString, 1 << tape::kTextLengthBits);

// The top 16 bits of the words of a tag.
constexpr uint64_t kindOf(tape::Tag tag) { return tape::word(tag, 0) >> tape::kTagShift; }

// null, false and true, each in a store of 8 bytes.
constexpr char kLiterals[3][8] = {"null", "false", "true"};
static_assert(tape::kFalse == tape::kNull + 1 && tape::kTrue == tape::kNull + 2);
// '[' and '{' differ in one bit, and so do ']' and '}', two places on.
constexpr char opening(bool object) { return static_cast<char>('[' | object << 5); }
constexpr char closing(bool object) { return static_cast<char>(']' | object << 5); }
static_assert(opening(true) == '{' && closing(true) == '}');
// Writes the item `w`, no container, at `o` and returns the end of its
// text: a literal, a number, a short text in reach (at most `reach` bytes
// into the text); any other text is left to `otherwise`. The kinds in the
// order of their frequency in values that are not short texts after keys.
template <bool kInReach, typename Otherwise>
[[gnu::always_inline]] inline char* writeItem(char* o, uint64_t w, const char* text,
                                              const char* readable, ptrdiff_t reach,
                                              Otherwise otherwise) {
  const uint64_t kind = w >> tape::kTagShift;
  const bool inReach = kInReach || static_cast<ptrdiff_t>(textOffset(w)) <= reach;
  if (kind - kindOf(tape::kNull) <= tape::kTrue - tape::kNull) {
    std::memcpy(o, kLiterals[kind - kindOf(tape::kNull)], 8);
    return o + 4 + (kind == kindOf(tape::kFalse));
  }
  if (kind == kindOf(tape::kVerbatimString)) {
    if (textLength(w) <= kShortCopy - 2 && inReach) [[likely]] {
      return copyShort(o, text + textOffset(w) - 1, textLength(w) + 2, readable);
    }
  } else if (kind == kindOf(tape::kVerbatimNumber)) {
    if (textLength(w) <= kShortCopy && inReach) [[likely]] {
      return copyShort(o, text + textOffset(w), textLength(w), readable);
    }
  } else if (kind == kindOf(tape::kTextString)) {
    if (textLength(w) <= kShortEscaped) {
      return writeQuotedString(o, {text + textOffset(w), textLength(w)}, readable);
    }
  } else if (tape::isNumber(w)) {
    return o + formatNumber(std::bit_cast<double>(w), o);
  } else if (kind == kindOf(tape::kRaisedNumber)) {
    if (textLength(w) <= kShortCopy && inReach) [[likely]] {
      o = copyShort(o, text + textOffset(w), textLength(w), readable);
      ++o[-1];
      return o;
    }
  }
  return otherwise();
}
}  // namespace

void ValueTextWriter::write(TextBuffer& out, JsonValue value) {
  const uint64_t* first = value.document()->words() + value.index();
  writeFrom(out, *value.document(), first, first + tape::itemWords(first), nullptr);
}

void ValueTextWriter::writeSpendingOtherwise(TextBuffer& out, JsonDocument& doc) {
  const uint64_t* first = doc.words();
  const size_t words = doc.wordCount();
  if (words <= kWordsAtOnce) [[likely]] {
    if (!tape::isContainer(*first)) return writeScalar(out, doc, first);
    return writeContainer<false>(out, doc, first, first + words);
  }
  writeFrom(out, doc, first, first + words, words >= kSpendWords ? &doc : nullptr);
}

inline void ValueTextWriter::writeFrom(TextBuffer& out, const JsonDocument& doc,
                                       const uint64_t* first, const uint64_t* valueEnd,
                                       JsonDocument* spending) {
  if (static_cast<size_t>(valueEnd - first) <= kWordsAtOnce) [[likely]] {
    if (!tape::isContainer(*first)) return writeScalar(out, doc, first);
    return writeContainer<false>(out, doc, first, valueEnd);
  }
  spending_ = spending;
  spendingWords_ = doc.words();
  spentAt_ = out.size();
  writeContainer<true>(out, doc, first, valueEnd);
  if (spending_ != nullptr) {
    spending_->releaseWordsBefore(static_cast<size_t>(valueEnd - spendingWords_));
  }
  spending_ = nullptr;
}

char* ValueTextWriter::softLimit(const TextBuffer& out) const {
  char* soft = out.limit() - kSlack;
  // While a document is spent, refill is also where its words are given
  // back, so it comes round at least once per stride of text since it
  // last did, however many long texts (which set the limit again) pass.
  if (spending_ != nullptr) {
    const size_t stride = spentAt_ + kSpendStride;
    if (static_cast<size_t>(soft - out.data()) > stride) soft = out.data() + stride;
  }
  return soft;
}

char* ValueTextWriter::refill(TextBuffer& out, char* o, const uint64_t* at) {
  out.commit(o);
  if (spending_ != nullptr) {
    spending_->releaseWordsBefore(static_cast<size_t>(at - spendingWords_));
    spentAt_ = out.size();
  }
  return out.reserve(kSlack);
}

void ValueTextWriter::growStack(size_t entries) {
  stack_.grow(entries * sizeof(uintptr_t), stack_.capacity());
  stackEnd_ = reinterpret_cast<uintptr_t*>(stack_.data() + stack_.capacity());
}

char* ValueTextWriter::writeText(TextBuffer& out, char* o, const uint64_t* at,
                                 const JsonDocument& doc, size_t roomAfter) {
  const uint64_t w = *at;
  const tape::Tag tag = tape::tagOf(w);
  if (tag == tape::kVerbatimString || tag == tape::kVerbatimNumber ||
      tag == tape::kRaisedNumber) {
    // With its quotation marks for a string.
    const bool quoted = tag == tape::kVerbatimString;
    const char* from = doc.text() + textOffset(w) - quoted;
    const size_t size = textLength(w) + 2 * quoted;
    if (static_cast<size_t>(out.limit() - o) < size + kBlock + roomAfter) {
      out.commit(o);
      o = out.reserve(size + kBlock + roomAfter);
    }
    o = copyText(o, from, size, doc.textReadable());
    o[-1] = static_cast<char>(o[-1] + (tag == tape::kRaisedNumber));
    return o;
  }
  if (tag == tape::kEscapedString || tag == tape::kObjectText) {
    // A string value or an object built straight to its record text.
    const auto index = static_cast<size_t>(at - doc.words());
    const std::string_view written =
        tag == tape::kEscapedString ? doc.escapedText(index) : doc.objectText(index);
    if (static_cast<size_t>(out.limit() - o) < written.size() + kBlock + roomAfter) {
      out.commit(o);
      o = out.reserve(written.size() + kBlock + roomAfter);
    }
    return copyText(o, written.data(), written.size(), doc.readableEnd(index));
  }
  const std::string_view bytes = tag == tape::kTextString
                                     ? std::string_view(doc.text() + textOffset(w), textLength(w))
                                     : doc.stringAt(static_cast<size_t>(at - doc.words()));
  if (static_cast<size_t>(out.limit() - o) < quotedStringRoom(bytes.size()) + roomAfter) {
    out.commit(o);
    o = out.reserve(quotedStringRoom(bytes.size()) + roomAfter);
  }
  const char* readable = tag == tape::kArenaString
                             ? doc.readableEnd(static_cast<size_t>(at - doc.words()))
                             : doc.textReadable();
  return writeQuotedString(o, bytes, readable);
}

[[gnu::noinline]] void ValueTextWriter::writeScalar(TextBuffer& out, const JsonDocument& doc,
                                                    const uint64_t* at) {
  // Short items as the walk writes them, the rest with room made for them;
  // a string value to copy from its record text (most often long) at once.
  char* o = out.reserve(kWordRoom);
  if (*at >> tape::kTagShift == kindOf(tape::kEscapedString)) {
    return out.commit(writeText(out, o, at, doc, 0));
  }
  const ptrdiff_t reach = doc.textReadable() - doc.text() - static_cast<ptrdiff_t>(4 * kBlock);
  o = writeItem<false>(o, *at, doc.text(), doc.textReadable(), reach,
                       [&]() { return writeText(out, o, at, doc, 0); });
  out.commit(o);
}

template <bool kChecked>
inline void ValueTextWriter::writeContainer(TextBuffer& out, const JsonDocument& doc,
                                            const uint64_t* first, const uint64_t* valueEnd) {
  if (doc.readablePastText() >= kTextReach) [[likely]] {
    return writeWords<kChecked, true>(out, doc, first, valueEnd);
  }
  writeWords<kChecked, false>(out, doc, first, valueEnd);
}

// Members are stored in key order, so the text follows the words from front
// to back. Every item is followed by a comma; a closing bracket replaces the
// comma after the last child of its container, and the comma after the
// whole value is dropped.
//
// Room: an item takes at most kWordRoom bytes per word, a long text aside.
// When room for every word is made at the start (kChecked false), no item
// checks room; otherwise each item checks that kSlack bytes are free. Long
// texts make room for themselves, and for the words after them when no
// item checks. Without checks, room is made on the stack for as many
// containers as there are words, and the value, a container (scalars are
// written apart), is opened before the walk, which starts at its first
// child; it is never pushed, and closes where the stack is empty.
//
// Short texts that start at most `reach` bytes into the text may be copied
// in blocks (copyShort): all of them when the text has room past its end.
//
// Each label is entered at the first word of an item of a container of
// its kind (or of the whole value, for `element`), and each `...End` at
// the end of a container of its kind (or of the whole value).
template <bool kChecked, bool kInReach>
void ValueTextWriter::writeWords(TextBuffer& out, const JsonDocument& doc, const uint64_t* p,
                                 const uint64_t* valueEnd) {
  const char* const text = doc.text();
  const char* const readable = doc.textReadable();
  const ptrdiff_t reach = readable - text - static_cast<ptrdiff_t>(4 * kBlock);
  auto inReach = [&](uint64_t w) __attribute__((always_inline)) {
    return kInReach || static_cast<ptrdiff_t>(textOffset(w)) <= reach;
  };
  // The word after the innermost open container, or after the whole value.
  const uint64_t* end = valueEnd;
  if (!kChecked && stackEnd_ - reinterpret_cast<uintptr_t*>(stack_.data()) < valueEnd - p) {
    growStack(static_cast<size_t>(valueEnd - p));
  }
  auto* base = reinterpret_cast<uintptr_t*>(stack_.data());
  uintptr_t* top = base;
  char* o = out.reserve(kChecked ? kSlack : static_cast<size_t>(valueEnd - p) * kWordRoom + kSlack);
  char* soft = kChecked ? softLimit(out) : nullptr;

  // A text that is not short or lies too near the end of the memory, or a
  // string to escape: written with room made for it. `at` is its word.
  auto writeLong = [&](const uint64_t* at) __attribute__((always_inline)) {
    const size_t roomAfter =
        kSlack + (kChecked ? 0 : static_cast<size_t>(valueEnd - at) * kWordRoom);
    o = writeText(out, o, at, doc, roomAfter);
    if (kChecked) soft = softLimit(out);
    p = at + tape::itemWords(at);
  };
  // Writes the value at `p`, in a container that is an object when
  // `inObject`, and moves past it. A container that is not empty is opened
  // instead: pushed, with its first child next.
  enum Next { kWritten, kArrayOpened, kObjectOpened };
  auto open = [&](uint64_t w, bool object, bool inObject) __attribute__((always_inline))->Next {
    const size_t children = tape::payloadOf(w);
    o[0] = opening(object);
    if (children == 0) {
      o[1] = closing(object);
      o += 2;
      return kWritten;
    }
    ++o;
    if (kChecked && top == stackEnd_) [[unlikely]] {
      const auto depth = static_cast<size_t>(top - base);
      growStack(depth + 64);
      base = reinterpret_cast<uintptr_t*>(stack_.data());
      top = base + depth;
    }
    *top++ = reinterpret_cast<uintptr_t>(end) | inObject;
    end = p + children;
    return object ? kObjectOpened : kArrayOpened;
  };
  auto writeValue = [&](bool inObject) __attribute__((always_inline))->Next {
    const uint64_t w = *p++;
    const uint64_t kind = w >> tape::kTagShift;
    if (kind == kindOf(tape::kObject)) return open(w, true, inObject);
    if (kind == kindOf(tape::kArray)) return open(w, false, inObject);
    o = writeItem<kInReach>(o, w, text, readable, reach, [&]() __attribute__((always_inline)) {
      writeLong(p - 1);
      return o;
    });
    return kWritten;
  };
  auto checkRoom = [&]() __attribute__((always_inline)) {
    if (kChecked && o > soft) [[unlikely]] {
      o = refill(out, o, p);
      soft = softLimit(out);
    }
  };

  Next next = kWritten;
  if (!kChecked) {
    const uint64_t root = *p++;
    const bool object = root >= tape::word(tape::kObject, 0);
    *o++ = opening(object);
    if (p == valueEnd) {
      *o++ = closing(object);
      return out.commit(o);
    }
    if (object) goto member;
  }
element:
  checkRoom();
  // Elements are most often numbers, in runs, or short strings. A number
  // kept as written and one raised (as random as the data) are told by one
  // test, numberLength; the lowest bit of the tag says whether to raise.
  // Runs of those of up to two blocks are copied in a loop of their own.
  if (uint64_t length = numberLength(*p); length <= 2 * kBlock && inReach(*p)) {
    for (;;) {
      const char* const from = text + textOffset(*p);
      std::memcpy(o, from, kBlock);
      std::memcpy(o + kBlock, from + kBlock, kBlock);
      o += length;
      o[-1] = static_cast<char>(o[-1] + ((*p >> tape::kTagShift) & 1));
      *o++ = ',';
      if (++p == end) goto elementsEnd;
      if (kChecked && o > soft) goto element;
      length = numberLength(*p);
      if (length > 2 * kBlock || !inReach(*p)) break;
    }
  }
  if (tape::isNumber(*p)) {
    o += formatNumber(std::bit_cast<double>(*p), o);
    ++p;
  } else if (const uint64_t length = shortLength(*p, tape::kVerbatimString);
             length <= kShortCopy - 2 && inReach(*p)) {
    o = copyShort(o, text + textOffset(*p) - 1, length + 2, readable);
    ++p;
  } else if (next = writeValue(false); next != kWritten) {
    goto opened;
  }
  *o++ = ',';
  if (p != end) goto element;
elementsEnd:
  if (kChecked && top == base) {
    out.commit(o - 1);
    return;
  }
  o[-1] = ']';
  goto closed;
member:
  checkRoom();
  {
    const uint64_t key = p[0];
    const uint64_t keyLength = shortLength(key, tape::kVerbatimString);
    if (keyLength > kShortCopy - 2 || !inReach(key)) [[unlikely]] {
      writeLong(p);
      *o++ = ':';
      goto memberValue;
    }
    const char* const from = text + textOffset(key) - 1;
    // A value that stands right after the key and its colon in the text,
    // `"key":"value"` or `"key":12`, is copied with them: one byte lies
    // between two items in a text only where it is their separator. Such a
    // value's word is the key's, moved past the key's quotation mark and
    // the colon (and the value's quotation mark), with its own length.
    const uint64_t adjacentString = key - keyLength + ((keyLength + 3) << tape::kTextLengthBits);
    if (const uint64_t length = p[1] - adjacentString; length <= kShortCopy - 2) {
      o = copyShort(o, from, keyLength + length + 5, readable);
      p += 2;
      goto afterValue;
    }
    if (const uint64_t length = p[1] - (adjacentString + kStringToNumber); length <= kShortCopy) {
      o = copyShort(o, from, keyLength + length + 3, readable);
      p += 2;
      goto afterValue;
    }
    o = copyShort(o, from, keyLength + 2, readable);
    *o++ = ':';
    ++p;
  }
memberValue:
  if (next = writeValue(true); next != kWritten) goto opened;
afterValue:
  *o++ = ',';
  if (p != end) goto member;
  o[-1] = '}';
closed:
  // A container is closed, its bracket written in place of the comma after
  // its last child; the top of the stack is its parent, or, when the stack
  // is empty, it is the value opened before the walk.
  if (!kChecked && top == base) return out.commit(o);
  checkRoom();
  *o++ = ',';
  {
    const uintptr_t parent = *--top;
    end = reinterpret_cast<const uint64_t*>(parent & ~uintptr_t{1});
    if ((parent & 1) != 0) {
      if (p != end) goto member;
      o[-1] = '}';
      goto closed;
    }
    if (p != end) goto element;
    goto elementsEnd;
  }
opened:
  if (next == kObjectOpened) goto member;
  goto element;
}

template void ValueTextWriter::writeWords<false, true>(TextBuffer&, const JsonDocument&,
                                                       const uint64_t*, const uint64_t*);

}  // namespace strandel::json
