// The conversion loop over one input stream, and the choice of path for
// each value.
#include "convert/convert_stream.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/peek_first_non_space.h"
#include "convert/value_reader.h"
#include "json/build/document.h"
#include "json/keys/key_memory.h"
#include "json/records/flat_object.h"
#include "json/records/lane_tries.h"

namespace strandel {

namespace {

// The choice of path for each value: small flat objects that are buffered
// whole take the quick lane, which writes them from their own bytes;
// everything else, and every value the lane refuses, takes the general
// path from the same position.
class PathChoice {
 public:
  // Reads the next value and writes it as one record. Inlined: for JSON
  // Lines of small records the cost of each call shows.
  [[gnu::always_inline]] Error convertValue(ValueReader& dec, RecordWriter& enc) {
    if (laneOpen()) {
      const std::string_view text = dec.bufferedValueText();
      const char* after = json::writeFlatObject(text.data(), text.data() + text.size(), keys_,
                                                enc.startRecordText());
      if (after != nullptr) {
        tries_.took();
        dec.consumeValueText(after);
        return enc.writeRecordText();
      }
      tries_.missed();
    }
    return convertByGeneralPath(dec, enc);
  }
  // The same for a top-level value that is neither an object nor an array.
  [[gnu::noinline]] Error convertOtherValue(ValueReader& dec, RecordWriter& enc) {
    return convertValue(dec, enc);
  }

  // Reads the top-level value at the reader's next byte, an opening brace,
  // and writes it as one record; then, as long as the quick lane takes
  // them, the objects that follow it in the buffer, each after white space
  // of its own only, as the passes over them would (JSON Lines of small
  // records go this way). Stops in front of the first byte it does not
  // take, with the white space in front of it consumed.
  [[gnu::always_inline]] Error convertTopLevelObjects(ValueReader& dec, RecordWriter& enc) {
    if (!laneOpen()) return convertRefusedObject(dec, enc);
    const char* p = dec.nextByte();
    const char* const end = dec.bufferedEnd();
    for (;;) {
      const char* after = json::writeFlatObject(p, end, keys_, enc.startRecordText());
      if (after == nullptr) {
        tries_.missed();
        dec.consumeTopLevel(p);
        return convertRefusedObject(dec, enc);
      }
      tries_.took();
      if (Error e = enc.writeRecordText(); !e.ok()) return e;
      p = after;
      // JSON Lines: a line feed and the next object, looked at in one load
      // (p <= end, and the bytes after end can be loaded).
      if (loadPair(p) == kLineFeedBrace && p + 1 < end) {
        ++p;
        continue;
      }
      // The white space in front of a top-level value that is ASCII;
      // anything else is left to the pass.
      while (p < end && (*p == ' ' || static_cast<unsigned char>(*p - '\t') < 5)) ++p;
      if (p == end || *p != '{') {
        dec.consumeTopLevel(p);
        return Error();
      }
    }
  }

 private:
  static uint16_t loadPair(const char* p) {
    uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair;
  }
  // A line feed, then an opening brace, as loadPair gives them.
  static constexpr uint16_t kLineFeedBrace =
      std::endian::native == std::endian::little ? '\n' | '{' << 8 : '\n' << 8 | '{';

  [[gnu::always_inline]] Error convertByGeneralPath(ValueReader& dec, RecordWriter& enc) {
    if (Error e = dec.nextValue(parser_); !e.ok()) return e;
    // The document is rebuilt by the next value before anything reads it.
    return enc.writeRecord(value_);
  }
  // The same out of line, for the lane's loop, which keeps its registers.
  [[gnu::noinline]] Error convertRefusedObject(ValueReader& dec, RecordWriter& enc) {
    return convertByGeneralPath(dec, enc);
  }

 public:
  // The elements of a top-level array, whose opening bracket is consumed,
  // up to its closing one. Out of line, with each element's path inlined
  // in its loop: the loop of the lane for top-level objects keeps its
  // registers.
  [[gnu::noinline]] Error convertElements(ValueReader& dec, RecordWriter& enc) {
    while (dec.moreElements()) {
      if (Error e = convertValue(dec, enc); !e.ok()) return e;
    }
    return Error();
  }

 private:

  static_assert(ValueReader::kReadablePastEnd >= json::kFlatObjectPadding);

  bool laneOpen() { return tries_.open(); }

  // The stream's one memory of keys, lent to whichever path takes a value.
  json::KeyMemory keys_;
  // Whether to try the quick lane: on top-level values (or elements of a
  // top-level array), and on objects inside the others.
  json::LaneTries tries_;
  json::LaneTries nestedTries_;
  json::JsonDocument value_;
  // Builds every value the general path takes into value_.
  json::ValueParser parser_{value_, keys_, nestedTries_};
};

}  // namespace

Error convertStream(ByteSource& input, RecordWriter& enc) {
  // One reader serves every pass: what a pass read ahead and did not
  // consume stays in front of the rest of the input for the next pass.
  ValueReader dec(input);
  PathChoice path;
  for (;;) {
    dec.beginPass();
    char32_t first;
    if (const int ascii = dec.skipBufferedAsciiSpace(); ascii != ValueReader::kNoAsciiByte) {
      first = static_cast<char32_t>(ascii);
    } else {
      Result<char32_t> peeked = peekFirstNonSpaceChar(dec);
      if (!peeked.ok()) return peeked.error().isEof() ? Error() : peeked.takeError();
      first = peeked.value();
    }
    if (first == U'{') {
      if (Error e = path.convertTopLevelObjects(dec, enc); !e.ok()) return e;
    } else if (first == U'[') {
      if (Error e = dec.nextDelimiter(); !e.ok()) return e;
      if (Error e = path.convertElements(dec, enc); !e.ok()) return e;
      if (Error e = dec.nextDelimiter(); !e.ok()) return e;
    } else if (Error e = path.convertOtherValue(dec, enc); !e.ok()) {
      return e;
    }
  }
}

}  // namespace strandel
