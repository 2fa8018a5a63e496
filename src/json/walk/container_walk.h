// The one walk over a value's containers: brackets, braces, commas,
// colons, white space and the keys met before, written once and run over
// a sink that takes each item. The tape builder is one sink (it takes any
// value, and a text cut short is taken up again where it was cut); the
// quick lane's record writer is the other (it refuses what it cannot
// write: deep nesting, many members, repeated keys, a cut text). Atoms
// are the sinks' own: each reads them with the one reader of its kind.
// Whatever the walk refuses the per-byte scanner reads again from the
// value's start, for the message and the position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/grammar/byte_classes.h"
#include "json/grammar/literals.h"
#include "json/keys/key_cache.h"

namespace strandel::json::walk {

// How a piece of the walk ended: taken (the text moved past it), cut (the
// text ends before it does; nothing of it is added) or refused.
enum class Piece : uint8_t { Taken, Cut, Refused };

// Where a value stands: alone (a value of its own), as an object's member
// or as an array's element.
enum class Place : uint8_t { Top, Member, Element };

// The kind of the innermost container a sink holds open.
enum class Innermost : uint8_t { None, Array, Object };

// What opening a container did: opened (its items follow), taken whole by
// the sink (the text moved past its end) or refused.
enum class Open : uint8_t { Opened, Whole, Refused };

// A key read up to its closing quotation mark.
struct KeyRead {
  const char* after;  // just past the closing quotation mark; nullptr: cut or refused
  bool refused;       // a control byte or an escape JSON does not have
  bool standing;      // its bytes stand in the text as they are written
  uint64_t prefix;    // keyPrefix of its bytes
};

// Where a walk cut short takes up again: what is expected at `resumeAt`.
enum class Expect : uint8_t { Value, FirstKey, FirstElement, NextKey, AfterValue };
struct Resume {
  Expect expect = Expect::Value;
  size_t resumeAt = 0;
};

enum class Status : uint8_t {
  Done,     // the value is whole; the walk's `end` is just past its last byte
  Cut,      // the text ended first: walk again from `resume` with more of it
  Refused,  // a syntax error, or what the sink does not take
};

// The byte after the white space at p; the sink is told when there is any.
template <typename Sink>
[[gnu::always_inline]] inline const char* passSpace(Sink& s, const char* p, const char* end) {
  const char* q = p;
  while (q < end && isJsonSpace(static_cast<uint8_t>(*q))) ++q;
  if (q != p) s.spaced();
  return q;
}

// The steps of walkValue below that its labels share. A cut expects
// `expect` where the walk takes up again.
#define STRANDEL_NEED_BYTE(expect) \
  do {                             \
    if (p == end) [[unlikely]] {   \
      cutExpect = (expect);        \
      goto cut;                    \
    }                              \
  } while (0)

// The value at p in place `place`: an atom added, or a container opened.
// `again` is where the walk looks again after white space, `done` where
// it goes on after an atom.
#define STRANDEL_VALUE(place, again, done)                                                  \
  do {                                                                                     \
    STRANDEL_NEED_BYTE(Expect::Value);                                                     \
    /* Strings and numbers, the most frequent values, are told apart before the */        \
    /* dispatch on every other first byte. */                                              \
    Piece piece;                                                                           \
    if (*p == '"') {                                                                       \
      piece = s.template string<place>(p, end, readable);                                  \
    } else if (startsNumber(static_cast<uint8_t>(*p))) {                                   \
      piece = s.template number<place>(p, end, readable, whole);                           \
    } else {                                                                               \
      switch (*p) {                                                                        \
        case '{':                                                                          \
          goto openObject;                                                                 \
        case '[':                                                                          \
          goto openArray;                                                                  \
        case 't':                                                                          \
        case 'f':                                                                          \
        case 'n': {                                                                        \
          const LiteralRead literal = readLiteral<Sink::kLiteralOrder>(p, end);            \
          if (literal.kind == LiteralRead::Cut) goto cutValue;                             \
          if (literal.kind == LiteralRead::Refused) goto refused;                          \
          if (!s.template literal<place>(literal.kind, p, literal.size)) goto refused;    \
          p += literal.size;                                                               \
          goto done;                                                                       \
        }                                                                                  \
        case ' ':                                                                          \
        case '\t':                                                                         \
        case '\n':                                                                         \
        case '\r':                                                                         \
          p = passSpace(s, p, end);                                                        \
          goto again;                                                                      \
        default:                                                                           \
          goto refused;                                                                    \
      }                                                                                    \
    }                                                                                      \
    if (piece == Piece::Taken) goto done;                                                  \
    if (piece == Piece::Cut) goto cutValue;                                                \
    goto refused;                                                                          \
  } while (0)

// A sink gives:
//   kResumable       whether a cut text is taken up again (else it is refused)
//   kLiteralOrder    how true, false and null are read (LiteralOrder)
//   string<P>(p, end, readable) -> Piece, number<P>(p, end, readable, whole)
//                    -> Piece: the atom at p, p moved past it when taken
//   literal<P>(kind, p, size) -> bool: the literal read at p
//   openObject(p, end) -> Open, openArray() -> bool, closeObject(p) -> bool
//                    (p at the closing brace), closeArray() -> bool
//   key(p, end, readable) -> KeyRead: the key at p, to its quotation mark
//   cachedKey(p, hit) -> bool: a key met before, at p, with its colon after it
//   takeBackKey(): the key added last, whose colon is cut off
//   takeBackTop(): a value at the top, which a following byte must end
//   spaced(): white space stood between two tokens
//   depth(), innermost(): the containers open
//
// Walks the value of `text` from `resume` (its first byte, or white space
// in front of it, at first), up to `readable` loadable. On Done `end` is
// just past the value; on Cut `resume` says where to take up again, with
// the same bytes at the text's front and maybe more after them. White
// space is looked for only where the byte expected is not found: compact
// text has none.
template <typename Sink>
[[gnu::always_inline]] inline Status walkValue(Sink& s, KeyCache& keys, Resume& resume,
                                               const char* text, const char* end,
                                               const char* readable, bool whole,
                                               const char*& valueEnd) {
  const char* p = text + resume.resumeAt;
  Expect cutExpect;  // where a cut takes up again, set on the way to `cut`

  switch (resume.expect) {
    case Expect::Value: goto value;
    case Expect::FirstKey: goto firstKey;
    case Expect::FirstElement: goto firstElement;
    case Expect::NextKey: goto nextKey;
    case Expect::AfterValue: goto afterValue;
  }

value:
  switch (s.innermost()) {
    case Innermost::None: goto topValue;
    case Innermost::Object: goto memberValue;
    case Innermost::Array: goto elementValue;
  }
  goto refused;  // not reached: every kind is taken above

topValue:
  STRANDEL_VALUE(Place::Top, topValue, topDone);
memberValue:
  STRANDEL_VALUE(Place::Member, memberValue, memberDone);
elementValue:
  STRANDEL_VALUE(Place::Element, elementValue, elementDone);

openObject:
  switch (s.openObject(p, end)) {
    case Open::Opened: break;
    case Open::Whole: goto afterValue;
    case Open::Refused: goto refused;
  }
  ++p;
  goto firstKey;

openArray:
  if (!s.openArray()) goto refused;
  ++p;
  goto firstElement;

firstKey:
  STRANDEL_NEED_BYTE(Expect::FirstKey);
  if (*p == '"') goto key;
  p = passSpace(s, p, end);
  STRANDEL_NEED_BYTE(Expect::FirstKey);
  if (*p == '}') goto closeObject;
  if (*p != '"') goto refused;
  goto key;

nextKey:
  STRANDEL_NEED_BYTE(Expect::NextKey);
  if (*p != '"') {
    p = passSpace(s, p, end);
    STRANDEL_NEED_BYTE(Expect::NextKey);
    if (*p != '"') goto refused;
  }
key:
  // The key at p, then its colon: both or neither, as far as a cut goes. A
  // cut takes up again at the key's quotation mark, which a first key and
  // a next one both begin with.
  static_assert(KeyCache::kMaxKeySize + 2 <= 16);
  if (end - p > 16) [[likely]] {
    // A key met before, with its colon right after it, all in the text.
    if (const KeyCache::Hit* hit = keys.match(p + 1); hit != nullptr) {
      if (!s.cachedKey(p, *hit)) goto refused;
      p += hit->size + 3;
      goto memberValue;
    }
  }
  {
    const char* const keyStart = p;
    const KeyRead k = s.key(p, end, readable);
    if (k.after == nullptr) {
      if (k.refused) goto refused;
      cutExpect = Expect::NextKey;
      goto cut;
    }
    p = k.after;
    if (p != end && *p == ':') {
      const auto size = static_cast<size_t>(p - keyStart - 2);
      if (k.standing && size <= KeyCache::kMaxKeySize && readable - keyStart > 16) {
        keys.remember(keyStart + 1, size, k.prefix);
      }
      ++p;
      goto memberValue;
    }
    p = passSpace(s, p, end);
    if (p == end) {
      s.takeBackKey();
      p = keyStart;
      cutExpect = Expect::NextKey;
      goto cut;
    }
    if (*p != ':') goto refused;
    ++p;
    goto memberValue;
  }

firstElement:
  STRANDEL_NEED_BYTE(Expect::FirstElement);
  if (*p != ']') {
    p = passSpace(s, p, end);
    STRANDEL_NEED_BYTE(Expect::FirstElement);
    if (*p != ']') goto elementValue;
  }
  goto closeArray;

afterValue:
  switch (s.innermost()) {
    case Innermost::None: goto topDone;
    case Innermost::Object: goto memberDone;
    case Innermost::Array: goto elementDone;
  }
  goto refused;  // not reached: every kind is taken above

memberDone:
  STRANDEL_NEED_BYTE(Expect::AfterValue);
  if (*p == ',') {
    ++p;
    goto nextKey;
  }
  if (*p != '}') {
    p = passSpace(s, p, end);
    STRANDEL_NEED_BYTE(Expect::AfterValue);
    if (*p == ',') {
      ++p;
      goto nextKey;
    }
    if (*p != '}') goto refused;
  }
closeObject:
  if (!s.closeObject(p)) goto refused;
  goto closed;

elementDone:
  STRANDEL_NEED_BYTE(Expect::AfterValue);
  if (*p == ',') {
    ++p;
    goto elementValue;
  }
  if (*p != ']') {
    p = passSpace(s, p, end);
    STRANDEL_NEED_BYTE(Expect::AfterValue);
    if (*p == ',') {
      ++p;
      goto elementValue;
    }
    if (*p != ']') goto refused;
  }
closeArray:
  if (!s.closeArray()) goto refused;
  goto closed;

closed:
  // A container closed at p: at the top the value ends with it.
  ++p;
  if (s.depth() == 0) {
    valueEnd = p;
    return Status::Done;
  }
  goto afterValue;

topDone:
  // A number, string, true, false or null at the top is over once a byte
  // follows it, or at the end of a whole text. Cut, it is taken back and
  // walked again from where this walk began, which is white space and
  // then its first byte.
  if (p == end && !whole) {
    if constexpr (Sink::kResumable) {
      s.takeBackTop();
      return Status::Cut;
    } else {
      goto refused;
    }
  }
  valueEnd = p;
  return Status::Done;

cutValue:
  cutExpect = Expect::Value;
cut:
  if (!Sink::kResumable || whole) goto refused;
  resume = {cutExpect, static_cast<size_t>(p - text)};
  return Status::Cut;

refused:
  return Status::Refused;

#undef STRANDEL_VALUE
#undef STRANDEL_NEED_BYTE
}

}  // namespace strandel::json::walk
