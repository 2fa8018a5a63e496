// ValueParser: builds one value from its text while it checks the grammar,
// so that text nothing has checked yet can be built in one pass. Text
// that ends before the value does is taken up again where it was cut,
// once more of it is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "json/build/document.h"
#include "json/build/value_builder.h"
#include "json/keys/key_memory.h"
#include "json/records/lane_tries.h"
#include "json/walk/container_walk.h"

namespace strandel::json {

enum class ParseStatus : uint8_t {
  Built,    // the value is complete and built; end() is just past its last byte
  Cut,      // the text ended before the value did: call again with more of it
  Refused,  // not a value: a syntax error, or nesting deeper than allowed
};

// Whether the end of a text is the end of its value: a number, true, false
// or null at the top level ends only where a byte follows it, or, in a
// whole text, at the text's end.
enum class TextEnd : uint8_t { MoreMayFollow, Whole };

class ValueParser {
 public:
  // Clears `doc` and starts a value in it. Keys are looked up in and
  // learned into `keys`; `nestedTries` says whether the quick lane for
  // records is tried on the objects inside the value. Both are the
  // stream's, kept across its values.
  ValueParser(JsonDocument& doc, KeyMemory& keys, LaneTries& nestedTries)
      : builder_(doc), keys_(keys), nestedTries_(nestedTries) {}

  // Clears the document and starts the next value in it, as a new parser
  // over the same document, keys and tries would: a stream's values share
  // one parser, its set-up made once.
  void restart() {
    builder_.restart();
    resume_ = {};
    end_ = 0;
    if (!rangeError_.ok()) [[unlikely]] rangeError_ = Error();
  }

  // Parses `text`, which begins with the value's first byte or white space
  // in front of it. On a later call it holds the same bytes at its front,
  // maybe at another address, and maybe more after them. Memory after the
  // text may be loaded for `readablePastEnd` bytes. Strings of the built
  // value may point into the text of the last call.
  ParseStatus parse(std::string_view text, size_t readablePastEnd, TextEnd textEnd);

  // Once cut: the offset in the text where the next call takes up again.
  size_t resumeAt() const { return resume_.resumeAt; }
  // Once built: the offset in the text just past the value.
  size_t end() const { return end_; }
  // Once built: the range error of the first number in text order too large
  // for a double, or success. With a range error the document holds
  // nothing usable.
  Error takeRangeError() {
    if (rangeError_.ok()) [[likely]] return Error();
    return std::move(rangeError_);
  }

 private:
  ValueBuilder builder_;
  KeyMemory& keys_;
  LaneTries& nestedTries_;
  walk::Resume resume_;
  size_t end_ = 0;
  Error rangeError_;
};

// Builds the value of `text` into `doc` (cleared first). `text` is exactly one
// accepted value, possibly with white space in front. Strings that need no
// rewriting point into `text`, which must outlive the use of `doc`. Fails only
// with the range error of the first number in text order that is too large
// for a double; the document then holds nothing usable. When the memory
// after `text` may be loaded for `readablePastEnd` bytes, scans near its end
// and the writing of its strings can look at whole blocks.
Error buildValue(std::string_view text, JsonDocument& doc, KeyMemory& keys, LaneTries& nestedTries,
                 size_t readablePastEnd = 0);
// The same with `parser`, restarted first, into its document.
Error buildValue(std::string_view text, ValueParser& parser, size_t readablePastEnd);
// The same for a text on its own, with no keys met before.
Error buildValue(std::string_view text, JsonDocument& doc, size_t readablePastEnd = 0);

}  // namespace strandel::json
