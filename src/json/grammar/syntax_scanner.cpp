// The per-byte syntax machine: one step per byte, its states and its errors.
#include "json/grammar/syntax_scanner.h"

#include "json/grammar/byte_classes.h"
#include "json/grammar/error_texts.h"

namespace strandel::json {

// The extra entry exists because open() stores a mark before it checks the limit: the 10001st
// nested bracket writes index 10000 and only then fails.
SyntaxScanner::SyntaxScanner() : marks_(kMaxDepth + 1) {}

// Must run before another value is scanned, since AfterTop and Failed are left in no other way.
// Old marks can stay in marks_: with depth_ at 0, open() overwrites each entry before anything
// reads it.
void SyntaxScanner::reset() {
  state_ = State::BeginValue;
  depth_ = 0;
  if (!failure_.ok()) failure_ = Error();
}

const Error& SyntaxScanner::failure() const { return failure_; }

size_t SyntaxScanner::depth() const { return depth_; }

// Failed is a final state: step() then answers Error without coming back here, so failure_ keeps
// the first error until reset().
ScanEvent SyntaxScanner::fail(uint8_t byte, std::string_view where) {
  failure_ = invalidCharacter(byte, where);
  state_ = State::Failed;
  return ScanEvent::Error;
}

// The state and mark are stored before the limit check; on failure fail() replaces the state, but
// depth_ stays one above kMaxDepth until reset().
ScanEvent SyntaxScanner::open(State next, Mark mark, uint8_t bracket) {
  state_ = next;
  marks_[depth_++] = mark;
  if (depth_ > kMaxDepth) return fail(bracket, context::kMaxDepth);
  return ScanEvent::Continue;
}

// Needs an open container, which afterValue() ensures by dealing with depth 0 first. The enclosing
// container's mark is already right for what follows. In "[[1]]" the first "]" takes the depth
// from 2 to 1 and leads to AfterValue, the second takes it to 0 and leads to AfterTop.
ScanEvent SyntaxScanner::close() {
  --depth_;
  state_ = depth_ == 0 ? State::AfterTop : State::AfterValue;
  return ScanEvent::Closed;
}

ScanEvent SyntaxScanner::beginValue(uint8_t byte) {
  State next;
  switch (byte) {
    case ' ': case '\t': case '\n': case '\r':
      return ScanEvent::Continue;
    case '{':
      return open(State::BeginKeyOrClose, Mark::InObjectKey, byte);
    case '[':
      return open(State::BeginValueOrClose, Mark::InArray, byte);
    case '"': next = State::InString; break;
    case '-': next = State::AfterMinus; break;
    // A leading zero takes no further digits. In "[01]" the 1 therefore reaches afterValue() and
    // fails there as a byte after an array element.
    case '0': next = State::IntegerDone; break;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      next = State::IntegerDigits;
      break;
    case 't': next = State::InTrue1; break;
    case 'f': next = State::InFalse1; break;
    case 'n': next = State::InNull1; break;
    default:
      return fail(byte, context::kBeginningOfValue);
  }
  state_ = next;
  return ScanEvent::Continue;
}

// Keys and string values share InString; the mark InObjectKey is what later makes afterValue() ask
// for a colon. A "}" is refused here, so {"a":1,} fails after its comma.
ScanEvent SyntaxScanner::beginKey(uint8_t byte) {
  if (isJsonSpace(byte)) return ScanEvent::Continue;
  if (byte != '"') return fail(byte, context::kBeginningOfKey);
  state_ = State::InString;
  return ScanEvent::Continue;
}

ScanEvent SyntaxScanner::afterValue(uint8_t byte) {
  // A top-level scalar ends at whatever byte follows it, white space included.
  if (depth_ == 0) {
    state_ = State::AfterTop;
    return ScanEvent::End;
  }
  // Set before white space is skipped, because the caller may still be in a number state. In "[1
  // 2]" the space ends the number, so the 2 is refused instead of being read as another digit.
  state_ = State::AfterValue;
  if (isJsonSpace(byte)) return ScanEvent::Continue;
  Mark& top = marks_[depth_ - 1];
  switch (top) {
    case Mark::InObjectKey:
      if (byte != ':') return fail(byte, context::kAfterKey);
      top = Mark::InObjectValue;
      state_ = State::BeginValue;
      return ScanEvent::Continue;
    case Mark::InObjectValue:
      if (byte == ',') {
        top = Mark::InObjectKey;
        state_ = State::BeginKey;
        return ScanEvent::Continue;
      }
      if (byte == '}') return close();
      return fail(byte, context::kAfterMember);
    case Mark::InArray:
      if (byte == ',') {
        // BeginValue, not BeginValueOrClose: after a comma a value must follow, so "[1,]" fails at
        // the bracket.
        state_ = State::BeginValue;
        return ScanEvent::Continue;
      }
      if (byte == ']') return close();
      return fail(byte, context::kAfterElement);
  }
  return fail(byte, context::kAfterElement);  // not reached: every mark is handled above
}

ScanEvent SyntaxScanner::step(uint8_t byte) {
  // One expected letter of true, false or null.
  auto letter = [this, byte](char expected, State next, std::string_view where) {
    if (byte != static_cast<uint8_t>(expected)) return fail(byte, where);
    state_ = next;
    return ScanEvent::Continue;
  };
  switch (state_) {
    case State::BeginValue:
      return beginValue(byte);
    case State::BeginValueOrClose:
      if (isJsonSpace(byte)) return ScanEvent::Continue;
      if (byte == ']') return afterValue(byte);
      return beginValue(byte);
    case State::BeginKeyOrClose:
      if (isJsonSpace(byte)) return ScanEvent::Continue;
      if (byte == '}') {
        // An empty object still has the mark InObjectKey, under which afterValue() accepts only a
        // colon. Changing the mark lets it take the "}" as the end of the object.
        marks_[depth_ - 1] = Mark::InObjectValue;
        return afterValue(byte);
      }
      return beginKey(byte);
    case State::BeginKey:
      return beginKey(byte);
    case State::AfterValue:
      return afterValue(byte);
    case State::AfterTop:
      return ScanEvent::End;
    case State::Failed:
      return ScanEvent::Error;

    case State::InString:
      if (byte == '"') {
        // The quote itself gives Continue even at top level; the end of a top-level string is
        // reported as End on the byte after it.
        state_ = State::AfterValue;
      } else if (byte == '\\') {
        state_ = State::InEscape;
      } else if (byte < 0x20) {
        // Only control bytes below 0x20 are refused. Bytes from 0x80 up pass through without any
        // check that they form valid UTF-8.
        return fail(byte, context::kInString);
      }
      return ScanEvent::Continue;
    case State::InEscape:
      switch (byte) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          state_ = State::InString;
          return ScanEvent::Continue;
        case 'u':
          state_ = State::InHex1;
          return ScanEvent::Continue;
        default:
          return fail(byte, context::kInEscape);
      }
    case State::InHex1:
    case State::InHex2:
    case State::InHex3:
    case State::InHex4:
      if (!isHexDigit(byte)) return fail(byte, context::kInHexEscape);
      // Counts the four digits by stepping to the next enumerator, so InHex1 to InHex4 must stay
      // adjacent and in this order in State.
      state_ = state_ == State::InHex4 ? State::InString
                                       : static_cast<State>(static_cast<uint8_t>(state_) + 1);
      return ScanEvent::Continue;

    case State::AfterMinus:
      if (byte == '0') {
        state_ = State::IntegerDone;
      } else if (isDigit(byte)) {
        state_ = State::IntegerDigits;
      } else {
        return fail(byte, context::kInNumber);
      }
      return ScanEvent::Continue;
    case State::IntegerDigits:
      if (isDigit(byte)) return ScanEvent::Continue;
      [[fallthrough]];
    case State::IntegerDone:
      if (byte == '.') {
        state_ = State::AfterPoint;
        return ScanEvent::Continue;
      }
      if (byte == 'e' || byte == 'E') {
        state_ = State::AfterExponentMark;
        return ScanEvent::Continue;
      }
      // A number has no closing byte of its own, so the byte that ends it is handled at once as
      // the one after a value: in "[12]" the "]" both ends 12 and closes the array.
      return afterValue(byte);
    case State::AfterPoint:
      if (!isDigit(byte)) return fail(byte, context::kAfterPoint);
      state_ = State::FractionDigits;
      return ScanEvent::Continue;
    case State::FractionDigits:
      if (isDigit(byte)) return ScanEvent::Continue;
      if (byte == 'e' || byte == 'E') {
        state_ = State::AfterExponentMark;
        return ScanEvent::Continue;
      }
      return afterValue(byte);
    case State::AfterExponentMark:
      if (byte == '+' || byte == '-') {
        state_ = State::AfterExponentSign;
        return ScanEvent::Continue;
      }
      // The sign is optional, so in "1e5" the 5 is checked as the first exponent digit below.
      // After a sign the state is AfterExponentSign, which refuses a second one, as in "1e+-5".
      [[fallthrough]];
    case State::AfterExponentSign:
      if (!isDigit(byte)) return fail(byte, context::kInExponent);
      state_ = State::ExponentDigits;
      return ScanEvent::Continue;
    case State::ExponentDigits:
      if (isDigit(byte)) return ScanEvent::Continue;
      return afterValue(byte);

    // Each state waits for one letter, and the last letter leads to AfterValue. In "[truex]" the x
    // is thus reported as a byte after an array element, not as part of the literal.
    case State::InTrue1: return letter('r', State::InTrue2, context::kTrueR);
    case State::InTrue2: return letter('u', State::InTrue3, context::kTrueU);
    case State::InTrue3: return letter('e', State::AfterValue, context::kTrueE);
    case State::InFalse1: return letter('a', State::InFalse2, context::kFalseA);
    case State::InFalse2: return letter('l', State::InFalse3, context::kFalseL);
    case State::InFalse3: return letter('s', State::InFalse4, context::kFalseS);
    case State::InFalse4:
      return letter('e', State::AfterValue, context::kFalseE);
    case State::InNull1: return letter('u', State::InNull2, context::kNullU);
    case State::InNull2: return letter('l', State::InNull3, context::kNullL);
    case State::InNull3: return letter('l', State::AfterValue, context::kNullL);
  }
  return ScanEvent::Error;  // not reached: every state is handled above
}

ScanEvent SyntaxScanner::feed(uint8_t byte) { return step(byte); }

ScanEvent SyntaxScanner::scan(const char* data, size_t size, size_t* fed) {
  for (size_t i = 0; i < size; ++i) {
    const ScanEvent event = step(static_cast<uint8_t>(data[i]));
    // A Closed event for an inner container does not stop the loop: "[[]]" passes its first "]" at
    // depth 1 and stops at the second with 4 bytes fed. On End the count includes a byte that is
    // not part of the value, so "12 " gives 3.
    if (event == ScanEvent::End || event == ScanEvent::Error ||
        (event == ScanEvent::Closed && depth_ == 0)) {
      *fed = i + 1;
      return event;
    }
  }
  *fed = size;
  return ScanEvent::Continue;
}

}  // namespace strandel::json
