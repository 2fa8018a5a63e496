// The compact text of a value, written in one walk over the document's
// words, with an explicit stack instead of recursion so that values nested
// any depth cannot exhaust the thread stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/growable_buffer.h"
#include "json/build/document.h"
#include "base/text_buffer.h"

namespace strandel::json {

class ValueTextWriter {
 public:
  // From this many words on, a document written by writeSpending gives its
  // words back as they are passed (below it that would gain nothing).
  static constexpr size_t kSpendWords = size_t{1} << 19;  // 4 MiB of words
  // Values of up to this many words have room made for them at once.
  static constexpr size_t kWordsAtOnce = 1024;
  // The bytes past the start of a short text that may be loaded when it is
  // copied in whole blocks.
  static constexpr size_t kTextReach = 64;

  // Appends the compact text of `value` (no line feed). The document is
  // only read.
  void write(TextBuffer& out, JsonValue value);
  // Appends the compact text of the document's value, after which the
  // document is used up: it must be cleared or rebuilt before any other
  // use. A large one (kSpendWords words or more) gives back the memory of
  // its words as the text is written, so that its words and its text never
  // take their whole room at the same time.
  // Inline for the usual values: a scalar, or a container with room made
  // for it at once whose text has room past its end.
  void writeSpending(TextBuffer& out, JsonDocument& doc) {
    const uint64_t* first = doc.words();
    const size_t words = doc.wordCount();
    if (words <= kWordsAtOnce) [[likely]] {
      if (!tape::isContainer(*first)) return writeScalar(out, doc, first);
      if (doc.readablePastText() >= kTextReach) [[likely]] {
        return writeWords<false, true>(out, doc, first, first + words);
      }
    }
    writeSpendingOtherwise(out, doc);
  }

 private:
  // writeSpending for any other value.
  void writeSpendingOtherwise(TextBuffer& out, JsonDocument& doc);
  // Writes the value whose words are [first, valueEnd), spending `spending`
  // (the document, or nullptr) on the way.
  void writeFrom(TextBuffer& out, const JsonDocument& doc, const uint64_t* first,
                 const uint64_t* valueEnd, JsonDocument* spending);
  // Writes the container whose words are [first, valueEnd) by writeWords,
  // told whether every short text may be copied in whole blocks.
  template <bool kChecked>
  void writeContainer(TextBuffer& out, const JsonDocument& doc, const uint64_t* first,
                      const uint64_t* valueEnd);
  // Writes the words from `first` up to `valueEnd`, one whole value, after
  // out.size(): checks room at each item when `kChecked`, and otherwise
  // makes room for every word at the start. When `kInReach`, the text has
  // room to load whole blocks past the start of each of its short texts.
  template <bool kChecked, bool kInReach>
  void writeWords(TextBuffer& out, const JsonDocument& doc, const uint64_t* first,
                  const uint64_t* valueEnd);
  // Makes room for kSlack more bytes after `o` and returns where to go on
  // writing; gives back the words before `at` when the document is spent.
  char* refill(TextBuffer& out, char* o, const uint64_t* at);
  // The position after which the next item calls refill first.
  char* softLimit(const TextBuffer& out) const;
  // Writes the string or verbatim number whose first word is at `at`, of
  // any length, with room made for it and `roomAfter` more bytes after it;
  // returns the end of its text.
  char* writeText(TextBuffer& out, char* o, const uint64_t* at, const JsonDocument& doc,
                  size_t roomAfter);
  // Writes the value at `at`, which is no container.
  void writeScalar(TextBuffer& out, const JsonDocument& doc, const uint64_t* at);
  // Makes room for at least `entries` containers on the stack.
  void growStack(size_t entries);

  // The containers around the one being written, innermost last: for
  // each, the word after its last child, with the low bit set for an
  // object. Raw memory kept between values, so pushing costs one store.
  GrowableBuffer stack_;
  uintptr_t* stackEnd_ = nullptr;
  // The document being spent while it is written, or nullptr.
  JsonDocument* spending_ = nullptr;
  const uint64_t* spendingWords_ = nullptr;
  // Where the text stood when the document's words were last given back.
  size_t spentAt_ = 0;
};

}  // namespace strandel::json
