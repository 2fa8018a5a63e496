// The quick lane for records: the record sink of the one container walk,
// and the known key sequences tried before it.
#include "json/records/flat_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "json/grammar/byte_classes.h"
#include "json/grammar/literals.h"
#include "json/number/number_text.h"
#include "json/number/number_token.h"
#include "json/number/parse_number.h"
#include "json/records/members.h"
#include "json/records/shapes.h"
#include "json/records/verbatim_text.h"
#include "json/string/string_end.h"
#include "json/string/string_transcode.h"
#include "json/walk/container_walk.h"

namespace strandel::json {

static_assert(simd::Native::kBytes <= kFlatObjectPadding);

namespace lane {
namespace {

// Elements of an array in the lane.
constexpr size_t kMaxLaneElements = 64;
// Bytes of record text of nested containers one object may need.
constexpr size_t kScratchSize = 16 * 1024;

// The scratch that nested containers are written into before their
// parent is.
struct Scratch {
  char* at;     // the next free byte
  char* limit;  // the end of the scratch, less the room copies run over

  // Room for `size` bytes, or nullptr.
  char* room(size_t size) {
    if (static_cast<size_t>(limit - at) < size) return nullptr;
    char* o = at;
    at += size;
    return o;
  }
};

// A string at p that the writer does not write as it stands: its record
// text, escaped, into the scratch. The byte after it, or nullptr.
[[gnu::noinline]] const char* rewrittenString(const char* p, const char* end, Scratch& scratch,
                                              Text& text) {
  // Its closing quotation mark first, so that the room for its text is
  // that of its own bytes.
  const BodyEnd body = findBodyEnd(p + 1, end);
  if (body.kind != BodyEnd::Closed) return nullptr;
  const char* const q = body.at;
  const char* until = q + 1;
  char* o = scratch.room(transcodedStringRoom(static_cast<size_t>(until - p)));
  if (o == nullptr) return nullptr;
  const char* close = nullptr;
  const size_t size = transcodeStringUntilQuote(p + 1, until, o, &close);
  if (close != q) return nullptr;
  // The room not used is given back.
  scratch.at = o + size;
  text = {o, size};
  return until;
}

// A number at p that is not written as it stands: its record text into
// the scratch. The byte after it, or nullptr (one out of range for a
// double included, which the general path reports).
[[gnu::noinline]] const char* rewrittenNumber(const char* p, const NumberToken& token,
                                              const char* readable, Scratch& scratch, Text& text) {
  const auto size = static_cast<size_t>(token.end - p);
  char* o = scratch.room(std::max(size, kNumberTextCapacity) + 16);
  if (o == nullptr) return nullptr;
  if (token.dropped != 0) {
    // All but its last digit, that one perhaps one higher.
    copyBlocks(o, p, size - 1);
    o[size - 2] = static_cast<char>(o[size - 2] + token.raised);
    text = {o, size - 1};
  } else {
    const NumberRead number = readNumber(p, token, readable);
    if (!number.inRange()) return nullptr;
    text = {o, formatNumber(number.value, o)};
  }
  scratch.at = o + text.size;
  return token.end;
}

// The elements of an array the lane holds open.
struct Elements {
  Text at[kMaxLaneElements];
  size_t count;
  size_t size;  // of the array's record text
};

// An object nested in another, its record text written into the scratch,
// where `bound` bytes are its most: false when a key is repeated or the
// scratch has not that room.
[[gnu::noinline]] bool writeNested(const Members& found, size_t bound, Scratch& scratch,
                                   Text& text) {
  uint8_t sorted[kMaxFlatMembers];
  const uint8_t* order = nullptr;
  if (!found.ordered) {
    if (!orderMembers(found, sorted)) return false;
    order = sorted;
  }
  if (static_cast<size_t>(scratch.limit - scratch.at) < bound) return false;
  char* o = scratch.at;
  scratch.at = writeMembers(o, found, order);
  text = {o, static_cast<size_t>(scratch.at - o)};
  return true;
}

// The most bytes of the record text of an object from `begin` to its
// closing brace at `last`, while `scratchUsed` bytes went into the scratch:
// every key and every value written as it stands lies in the object's own
// bytes, each with a colon and a comma or brace of its own, and every
// other value in the scratch.
inline size_t objectTextBound(const char* begin, const char* last, size_t scratchUsed) {
  return static_cast<size_t>(last + 1 - begin) + scratchUsed;
}

// An array's record text written into the scratch: false when it is full.
[[gnu::noinline]] bool writeArray(const Elements& elements, Scratch& scratch, Text& text) {
  const size_t size = elements.count == 0 ? 2 : elements.size - 1;
  char* o = scratch.room(size);
  if (o == nullptr) return false;
  text = {o, size};
  *o++ = '[';
  for (size_t i = 0; i < elements.count; ++i) {
    o = copyBlocks(o, elements.at[i].at, elements.at[i].size);
    *o++ = ',';
  }
  if (elements.count > 0) --o;
  *o = ']';
  return true;
}

// The containers the lane holds open, by depth: the record itself first.
// Each depth holds an object or an array, so the two share its room: the
// less stack a walk takes, the fewer pages each call touches.
struct OpenContainers {
  walk::Innermost kinds[kMaxFlatDepth];
  union Open {
    Members object;
    Elements array;
  } at[kMaxFlatDepth];
  // Of an object: its opening brace and the scratch's next free byte then.
  const char* begins[kMaxFlatDepth];
  char* scratchMarks[kMaxFlatDepth];
  // Of a container that holds one open: whether its text so far is its
  // record text (RecordSink::verbatim_).
  bool verbatims[kMaxFlatDepth];
};

// The quick lane's record writer as the walk's sink: each member's key
// and value's record text kept where they stand, or written into the
// scratch, until their object closes. It refuses what it does not write
// (a key that is not written as it stands, too many members or elements,
// deep nesting, a number out of range, a cut text), and the value then
// goes to the general path. What every member touches of the innermost
// object (its count, whether its keys come in order) is kept in the sink
// itself, and the containers' arrays apart from it, so that it can stay
// in registers.
class RecordSink {
 public:
  static constexpr bool kResumable = false;
  // The padding after the text can be loaded.
  static constexpr LiteralOrder kLiteralOrder = LiteralOrder::LettersFirst;

  RecordSink(OpenContainers& open, Scratch& scratch) : open_(open), scratch_(scratch) {}

  template <walk::Place kPlace>
  [[gnu::always_inline]] walk::Piece string(const char*& p, const char* end, const char*) {
    Text* text = slot<kPlace>();
    if (text == nullptr) return walk::Piece::Refused;
    const char* after = standingStringEnd(p, end);
    if (after != nullptr) [[likely]] {
      *text = {p, static_cast<size_t>(after - p)};
    } else {
      shapeable_ = false;
      verbatim_ = false;
      after = rewrittenString(p, end, scratch_, *text);
      if (after == nullptr) return walk::Piece::Refused;
    }
    placed<kPlace>(*text);
    p = after;
    return walk::Piece::Taken;
  }

  template <walk::Place kPlace>
  [[gnu::always_inline]] walk::Piece number(const char*& p, const char* end, const char* readable,
                                            bool) {
    Text* text = slot<kPlace>();
    if (text == nullptr) return walk::Piece::Refused;
    // Integers of at most 15 digits, the most common numbers, are found
    // by their digits alone, when no fraction or exponent follows.
    const char* after = shortIntegerEnd(p, end);
    if (after != nullptr && static_cast<uint8_t>(*after - '0') >= 10 && *after != '.' &&
        (*after | 0x20) != 'e') {
      *text = {p, static_cast<size_t>(after - p)};
    } else {
      shapeable_ = false;
      const NumberToken token = scanNumberToken(p, end, readable);
      if (!token.wellFormed || token.end == end) return walk::Piece::Refused;  // more may follow
      if (token.asWritten) {
        *text = {p, static_cast<size_t>(token.end - p)};
        after = token.end;
      } else {
        verbatim_ = false;
        after = rewrittenNumber(p, token, readable, scratch_, *text);
        if (after == nullptr) return walk::Piece::Refused;
      }
    }
    placed<kPlace>(*text);
    p = after;
    return walk::Piece::Taken;
  }

  // A literal read at p, written as it stands.
  template <walk::Place kPlace>
  [[gnu::always_inline]] bool literal(LiteralRead::Kind, const char* p, uint8_t size) {
    Text* text = slot<kPlace>();
    if (text == nullptr) return false;
    *text = {p, size};
    placed<kPlace>(*text);
    return true;
  }

  walk::Open openObject(const char*& p, const char*) {
    if (depth_ == kMaxFlatDepth) return walk::Open::Refused;
    if (depth_ != 0) {
      shapeable_ = false;
      if (!hasSlot()) return walk::Open::Refused;
      saveObject();
      open_.verbatims[depth_ - 1] = verbatim_;
    }
    verbatim_ = true;
    open_.kinds[depth_] = walk::Innermost::Object;
    open_.begins[depth_] = p;
    open_.scratchMarks[depth_] = scratch_.at;
    object_ = &open_.at[depth_].object;
    count_ = 0;
    ++depth_;
    return walk::Open::Opened;
  }
  bool openArray() {
    if (depth_ == kMaxFlatDepth || depth_ == 0 || !hasSlot()) return false;
    shapeable_ = false;
    // An array that is a member's value, in an object with no white space
    // so far, begins right after its key's colon; one in an array is
    // always written into the scratch.
    const bool own = verbatim_ && open_.kinds[depth_ - 1] == walk::Innermost::Object;
    open_.begins[depth_] = own ? member_->key + member_->keySize + 1 : nullptr;
    saveObject();
    open_.verbatims[depth_ - 1] = verbatim_;
    verbatim_ = own;
    open_.kinds[depth_] = walk::Innermost::Array;
    Elements& elements = open_.at[depth_].array;
    elements.count = 0;
    elements.size = 2;
    ++depth_;
    return true;
  }
  bool closeObject(const char* p) {
    object_->count = count_;
    object_->ordered = inKeyOrder(*object_);
    --depth_;
    if (depth_ == 0) return true;  // the record itself: written by its caller
    const char* const begin = open_.begins[depth_];
    Text text;
    if (object_->ordered && verbatim_) {
      // Its own bytes are its record text, and stand in its parent's.
      text = {begin, static_cast<size_t>(p + 1 - begin)};
      verbatim_ = open_.verbatims[depth_ - 1];
    } else {
      const size_t bound = objectTextBound(
          begin, p, static_cast<size_t>(scratch_.at - open_.scratchMarks[depth_]));
      if (!writeNested(*object_, bound, scratch_, text)) return false;
      verbatim_ = false;
    }
    return placeClosed(text);
  }
  bool closeArray() {
    --depth_;
    const Elements& elements = open_.at[depth_].array;
    Text text;
    if (verbatim_) {
      // Its own bytes are its record text: its closing bracket follows its
      // last element, or its opening one.
      const char* const begin = open_.begins[depth_];
      const char* const last = elements.count == 0
                                   ? begin + 1
                                   : elements.at[elements.count - 1].at +
                                         elements.at[elements.count - 1].size;
      text = {begin, static_cast<size_t>(last + 1 - begin)};
      verbatim_ = open_.verbatims[depth_ - 1];
    } else {
      if (!writeArray(elements, scratch_, text)) return false;
      verbatim_ = false;
    }
    return placeClosed(text);
  }

  [[gnu::always_inline]] walk::KeyRead key(const char* p, const char* end, const char*) {
    const char* after = strings_.end(p + 1, end);
    if (after == nullptr) return {nullptr, true, true, 0};
    const auto keySize = static_cast<size_t>(after - p);
    // The padding after the text makes eight bytes loadable from any key.
    const uint64_t prefix = loadPrefix(p + 1, keySize - 2);
    if (!addKey(p, keySize, prefix)) return {nullptr, true, true, 0};
    return {after, false, true, prefix};
  }
  [[gnu::always_inline]] bool cachedKey(const char* p, const KeyCache::Hit& hit) {
    return addKey(p, hit.size + 2, hit.prefix);
  }
  void takeBackKey() {}
  void takeBackTop() {}
  void spaced() {
    shapeable_ = false;
    verbatim_ = false;
  }

  size_t depth() const { return depth_; }
  walk::Innermost innermost() const {
    return depth_ == 0 ? walk::Innermost::None : open_.kinds[depth_ - 1];
  }

  // Once the walk is done: the record's members, and whether it holds
  // only values a key sequence may stand for (strings written as they
  // stand, short integers, literals) with no white space between tokens.
  const Members& record() const { return open_.at[0].object; }
  bool compactFlat() const { return shapeable_; }
  // Whether the record's own bytes, once in key order, are its record
  // text: no white space, every value written as it stands, and every
  // container nested in it so too (objects in key order, arrays as
  // members' values).
  bool ownText() const { return verbatim_; }

 private:
  // The member begun at p by its key of `keySize` bytes (with its
  // quotation marks): false when the object has the most members.
  [[gnu::always_inline]] bool addKey(const char* p, size_t keySize, uint64_t prefix) {
    const size_t count = count_;
    if (count == kMaxFlatMembers) return false;
    member_ = &object_->at[count];
    member_->key = p;
    member_->keySize = keySize;
    object_->keys[count] = {prefix, count};
    count_ = count + 1;
    return true;
  }

  // Where the record text of a value in `kPlace` goes, or nullptr.
  template <walk::Place kPlace>
  [[gnu::always_inline]] Text* slot() {
    if constexpr (kPlace == walk::Place::Member) {
      return &member_->value;
    } else if constexpr (kPlace == walk::Place::Element) {
      Elements& elements = open_.at[depth_ - 1].array;
      return elements.count < kMaxLaneElements ? &elements.at[elements.count] : nullptr;
    } else {
      return nullptr;  // the lane takes objects only
    }
  }
  template <walk::Place kPlace>
  [[gnu::always_inline]] void placed(const Text& text) {
    if constexpr (kPlace == walk::Place::Element) {
      Elements& elements = open_.at[depth_ - 1].array;
      ++elements.count;
      elements.size += text.size + 1;
    }
  }
  // Whether the innermost container has room for one more value.
  bool hasSlot() const {
    return open_.kinds[depth_ - 1] == walk::Innermost::Object ||
           open_.at[depth_ - 1].array.count < kMaxLaneElements;
  }
  // Keeps what the sink holds of the innermost object, if that is what is
  // open, while a container inside it is.
  void saveObject() {
    if (open_.kinds[depth_ - 1] != walk::Innermost::Object) return;
    object_->count = count_;
  }
  // The record text of a container just closed, as a value of the one
  // around it, which becomes the innermost again.
  bool placeClosed(const Text& text) {
    if (open_.kinds[depth_ - 1] == walk::Innermost::Object) {
      object_ = &open_.at[depth_ - 1].object;
      count_ = object_->count;
      member_ = &object_->at[count_ - 1];
      member_->value = text;
    } else {
      Elements& elements = open_.at[depth_ - 1].array;
      elements.at[elements.count++] = text;
      elements.size += text.size + 1;
    }
    return true;
  }

  OpenContainers& open_;
  Scratch& scratch_;
  const VerbatimStrings strings_{};
  size_t depth_ = 0;
  // The innermost object open and what is kept of it in the sink.
  Members* object_ = nullptr;
  // Its last member: the same as &object_->at[count_ - 1], kept as itself
  // because taking it anew on every value cost 1.8% on records.
  Member* member_ = nullptr;
  size_t count_ = 0;
  // Every value so far was one that key sequences met before may stand for
  // (verbatimValueEnd takes it: no container, no other number) and no
  // white space stood between tokens: the object's text may be its record
  // text, and its heads a sequence to remember.
  bool shapeable_ = true;
  // The innermost container's text so far is its record text but for the
  // order of its members: no white space between its tokens, its values
  // written as they stand, containers nested in it the same (objects in
  // key order, arrays as members' values).
  bool verbatim_ = true;
};

}  // namespace
}  // namespace lane

const char* writeWalkedObject(const char* begin, const char* end, KeyMemory& keys, KeyShape& shape,
                              TextBuffer& out) {
  using namespace lane;
  // Nested containers are written into the scratch before their parent,
  // with room for the copies in blocks of 16 to run over.
  char scratchBytes[kScratchSize];
  Scratch scratch{scratchBytes, scratchBytes + kScratchSize - kMemberCopiedPast};
  OpenContainers open;
  RecordSink sink(open, scratch);
  walk::Resume from;
  const char* after = nullptr;
  if (walk::walkValue(sink, keys.keys, from, begin, end, end + kFlatObjectPadding, false, after) !=
      walk::Status::Done) {
    return nullptr;
  }
  const Members& found = sink.record();
  const uint8_t* order = nullptr;  // places in key order, else found.at is in key order
  uint8_t sorted[kMaxFlatMembers];
  if (!found.ordered) {
    if (!orderMembers(found, sorted)) return nullptr;
    order = sorted;
  }
  const bool compactFlat = sink.compactFlat();
  if (compactFlat) rememberShape(found, order, shape);
  // Pieces are copied in blocks of 16.
  if (found.ordered && sink.ownText()) {
    // The text is the object's own bytes.
    const auto size = static_cast<size_t>(after - begin);
    out.commit(copyBlocks(out.reserve(size + 16), begin, size));
    return after;
  }
  const size_t bound =
      objectTextBound(begin, after - 1, static_cast<size_t>(scratch.at - scratchBytes));
  out.commit(writeMembers(out.reserve(bound + kMemberCopiedPast), found, order));
  return after;
}

}  // namespace strandel::json
