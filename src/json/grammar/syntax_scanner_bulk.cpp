// The bulk path of the scanner: the same machine as feed(), but runs of
// bytes that leave the state unchanged are passed over in one go, and the
// frequent transitions are taken here without a call. Anything rarer (errors,
// the depth limit, escapes, exponents, the end of the outermost value) goes
// through step(), so both paths share one definition of the grammar.
#include <cstring>

#include "json/grammar/byte_classes.h"
#include "json/grammar/syntax_scanner.h"

namespace strandel::json {

namespace {
inline const char* skipSpace(const char* p, const char* end) {
  while (p < end && isJsonSpace(static_cast<uint8_t>(*p))) ++p;
  return p;
}

inline const char* skipDigits(const char* p, const char* end) {
  while (end - p >= 8) {
    unsigned digits = leadingDigits(loadWord(p));
    p += digits;
    if (digits < 8) return p;
  }
  while (p < end && isDigit(static_cast<uint8_t>(*p))) ++p;
  return p;
}

inline bool isSimpleEscape(uint8_t byte) {
  switch (byte) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return true;
    default:
      return false;
  }
}

// True when the whole word starts at p, so its letters can be taken at once.
inline bool startsWith(const char* p, const char* end, const char* word, size_t size) {
  return static_cast<size_t>(end - p) >= size && std::memcmp(p, word, size) == 0;
}
}  // namespace

// Each state the bulk path knows has a label; a transition jumps straight to
// the label of the next state, so a run of tokens costs no dispatch. `state`
// always names the state the machine is in at the current byte.
ScanEvent SyntaxScanner::scan(const char* data, size_t size, size_t* fed) {
  const char* p = data;
  const char* const end = data + size;
  State state = state_;
  uint8_t byte;
  Mark* top;
  ScanEvent event;

dispatch:
  switch (state) {
    case State::InString: goto inString;
    case State::BeginValue: goto beginValue;
    case State::BeginValueOrClose: goto beginValueOrClose;
    case State::BeginKeyOrClose: goto beginKeyOrClose;
    case State::BeginKey: goto beginKey;
    case State::AfterValue: goto afterValue;
    case State::IntegerDigits: goto integerDigits;
    case State::IntegerDone: goto integerDone;
    case State::FractionDigits: goto fractionDigits;
    case State::ExponentDigits: goto exponentDigits;
    default: goto general;
  }

inString:
  state = State::InString;
  p = skipStringBody(p, end);
  if (p == end) goto out;
  if (*p == '"') {
    ++p;
    goto afterValue;
  }
  if (*p == '\\' && end - p >= 2) {
    if (isSimpleEscape(static_cast<uint8_t>(p[1]))) {
      p += 2;
      goto inString;
    }
    if (p[1] == 'u' && end - p >= 6 && isHexDigit(static_cast<uint8_t>(p[2])) &&
        isHexDigit(static_cast<uint8_t>(p[3])) && isHexDigit(static_cast<uint8_t>(p[4])) &&
        isHexDigit(static_cast<uint8_t>(p[5]))) {
      p += 6;
      goto inString;
    }
  }
  goto general;

beginValueOrClose:
  state = State::BeginValueOrClose;
  p = skipSpace(p, end);
  if (p == end) goto out;
  if (*p == ']' && depth_ > 1) {  // an empty array that is not the outermost
    --depth_;
    ++p;
    goto afterValue;
  }
  goto valueStart;

beginValue:
  state = State::BeginValue;
  p = skipSpace(p, end);
  if (p == end) goto out;

valueStart:
  // Tested in the order of how often each kind of value tends to occur.
  byte = static_cast<uint8_t>(*p);
  if (byte == '"') {
    ++p;
    goto inString;
  }
  if (byte >= '1' && byte <= '9') {
    ++p;
    goto integerDigits;
  }
  if (byte == '{') {
    if (depth_ == kMaxDepth) goto general;  // fails there with the depth error
    marks_[depth_++] = Mark::InObjectKey;
    ++p;
    goto beginKeyOrClose;
  }
  if (byte == '[') {
    if (depth_ == kMaxDepth) goto general;
    marks_[depth_++] = Mark::InArray;
    ++p;
    goto beginValueOrClose;
  }
  if (byte == '0') {
    ++p;
    goto integerDone;
  }
  if (byte == '-' && end - p >= 2 && isDigit(static_cast<uint8_t>(p[1]))) {
    p += 2;
    if (p[-1] == '0') goto integerDone;
    goto integerDigits;
  }
  if ((byte == 't' && startsWith(p, end, "true", 4)) ||
      (byte == 'n' && startsWith(p, end, "null", 4))) {
    p += 4;
    goto afterValue;
  }
  if (byte == 'f' && startsWith(p, end, "false", 5)) {
    p += 5;
    goto afterValue;
  }
  goto general;

beginKeyOrClose:
  state = State::BeginKeyOrClose;
  p = skipSpace(p, end);
  if (p == end) goto out;
  if (*p == '}' && depth_ > 1) {  // an empty object that is not the outermost
    --depth_;
    ++p;
    goto afterValue;
  }
  goto keyStart;

beginKey:
  state = State::BeginKey;
  p = skipSpace(p, end);
  if (p == end) goto out;

keyStart:
  if (*p == '"') {
    ++p;
    goto inString;
  }
  goto general;

afterValue:
  state = State::AfterValue;
  if (depth_ == 0) goto general;  // a top-level scalar ends at any byte
  p = skipSpace(p, end);
  if (p == end) goto out;
  top = &marks_[depth_ - 1];
  byte = static_cast<uint8_t>(*p);
  if (byte == ',') {
    if (*top == Mark::InArray) {
      ++p;
      goto beginValue;
    }
    if (*top == Mark::InObjectValue) {
      *top = Mark::InObjectKey;
      ++p;
      goto beginKey;
    }
  } else if (byte == ':') {
    if (*top == Mark::InObjectKey) {
      *top = Mark::InObjectValue;
      ++p;
      goto beginValue;
    }
  } else if ((byte == '}' && *top == Mark::InObjectValue) ||
             (byte == ']' && *top == Mark::InArray)) {
    // Closing a nested container; the outermost one stops the scan in step().
    if (depth_ > 1) {
      --depth_;
      ++p;
      goto afterValue;
    }
  }
  goto general;

integerDigits:
  state = State::IntegerDigits;
  p = skipDigits(p, end);
  if (p == end) goto out;
  goto integerDone;

integerDone:
  state = State::IntegerDone;
  if (p == end) goto out;
  if (*p == '.') {
    if (end - p >= 2 && isDigit(static_cast<uint8_t>(p[1]))) {
      p += 2;
      goto fractionDigits;
    }
    goto general;
  }
  if (*p == 'e' || *p == 'E') goto general;
  goto afterValue;  // the number has ended; the byte is handled as after any value

fractionDigits:
  state = State::FractionDigits;
  p = skipDigits(p, end);
  if (p == end) goto out;
  if (*p == 'e' || *p == 'E') goto general;
  goto afterValue;

exponentDigits:
  state = State::ExponentDigits;
  p = skipDigits(p, end);
  if (p == end) goto out;
  goto afterValue;

general:
  // Every other byte goes through the byte-at-a-time machine.
  if (p == end) goto out;
  state_ = state;
  event = step(static_cast<uint8_t>(*p++));
  state = state_;
  if (event == ScanEvent::End || event == ScanEvent::Error ||
      (event == ScanEvent::Closed && state == State::AfterTop)) {
    *fed = static_cast<size_t>(p - data);
    return event;
  }
  if (p != end) goto dispatch;

out:
  state_ = state;
  *fed = size;
  return ScanEvent::Continue;
}

}  // namespace strandel::json
