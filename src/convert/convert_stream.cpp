#include "convert/convert_stream.h"

#include "convert/peek_first_non_space.h"
#include "json/value.h"
#include "json/value_reader.h"

namespace strandel {

namespace {

// Reads the next value and writes it as one record. Inlined: for JSON Lines
// of small records the cost of each call shows.
[[gnu::always_inline]] inline Error convertValue(json::ValueReader& dec, json::JsonDocument& value,
                                                 json::RecordWriter& enc) {
  if (dec.nextFlatObject(enc.startRecordText())) return enc.writeRecordText();
  if (Error e = dec.nextValue(value); !e.ok()) return e;
  return enc.writeRecord(value.root());
}

}  // namespace

Error convertStream(ByteSource& input, json::RecordWriter& enc) {
  // One reader serves every pass: what a pass read ahead and did not
  // consume stays in front of the rest of the input for the next pass.
  json::ValueReader dec(input);
  json::JsonDocument value;
  for (;;) {
    dec.beginPass();
    char32_t first;
    if (!dec.skipBufferedAsciiSpace(&first)) {
      if (Error e = peekFirstNonSpaceChar(dec, &first); !e.ok()) {
        return e.isEof() ? Error() : e;
      }
    }
    if (first == U'[') {
      if (Error e = dec.nextDelimiter(); !e.ok()) return e;
      while (dec.moreElements()) {
        if (Error e = convertValue(dec, value, enc); !e.ok()) return e;
      }
      if (Error e = dec.nextDelimiter(); !e.ok()) return e;
    } else if (Error e = convertValue(dec, value, enc); !e.ok()) {
      return e;
    }
  }
}

}  // namespace strandel
