// SyntaxScanner: the byte-fed state machine that checks the JSON grammar of
// one value, enforces the nesting limit, reports where a syntax error was
// met and tells its caller where a top-level value ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace strandel::json {

enum class ScanEvent : uint8_t {
  Continue,  // the byte is part of the value
  Closed,    // the byte is a "]" or "}" that closed a container
  End,       // the value was complete before this byte; the byte is not part of it
  Error,     // a syntax error; the text is in failure()
};

class SyntaxScanner {
 public:
  static constexpr size_t kMaxDepth = 10000;

  SyntaxScanner();

  // State BeginValue, no open containers, no failure.
  void reset();

  // The event for one byte; moves to the next state.
  ScanEvent feed(uint8_t byte);

  // Feeds data[0..size) in order exactly as feed() would, and stops after the
  // first byte whose event is End or Error, or Closed when that bracket
  // closed the outermost container. Returns that event and sets *fed to the
  // number of bytes fed, the stopping byte included. When no byte stops it,
  // returns Continue with *fed == size.
  ScanEvent scan(const char* data, size_t size, size_t* fed);

  // The first syntax error since reset(), or success.
  const Error& failure() const;

  // Number of open containers.
  size_t depth() const;

 private:
  // Every state the machine can be in; the names say what is expected next.
  enum class State : uint8_t {
    BeginValue,
    BeginValueOrClose,
    BeginKeyOrClose,
    BeginKey,
    AfterValue,
    AfterTop,
    Failed,
    InString,
    InEscape,
    InHex1,
    InHex2,
    InHex3,
    InHex4,
    AfterMinus,
    IntegerDigits,
    IntegerDone,
    AfterPoint,
    FractionDigits,
    AfterExponentMark,
    AfterExponentSign,
    ExponentDigits,
    InTrue1,
    InTrue2,
    InTrue3,
    InFalse1,
    InFalse2,
    InFalse3,
    InFalse4,
    InNull1,
    InNull2,
    InNull3,
  };

  // One mark per open container, innermost last.
  enum class Mark : uint8_t { InObjectKey, InObjectValue, InArray };

  ScanEvent step(uint8_t byte);
  ScanEvent beginValue(uint8_t byte);
  ScanEvent beginKey(uint8_t byte);
  ScanEvent afterValue(uint8_t byte);
  ScanEvent open(State next, Mark mark, uint8_t bracket);
  ScanEvent close();
  ScanEvent fail(uint8_t byte, std::string_view where);

  State state_ = State::BeginValue;
  size_t depth_ = 0;
  // Sized once for the deepest stack allowed plus the mark that fails, so
  // scanning never allocates.
  std::vector<Mark> marks_;
  Error failure_;
};

}  // namespace strandel::json
