// The scanner and the builder on arbitrary bytes: never a crash; a text the
// scanner accepts always builds or gives the range error; the record
// written for a built value reads back to the same record; and whatever the
// quick lane for flat objects takes is accepted and written alike by the
// general path; and the one-pass parser, given the text in pieces, builds
// exactly what the scanner accepts, ends where it ends and writes the same
// record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/records/flat_object.h"
#include "support/value_text.h"
#include "json/grammar/syntax_scanner.h"
#include "json/build/document.h"
#include "json/build/value_builder.h"
#include "json/build/value_parser.h"

using namespace strandel::json;

namespace {

// The accepted value at the front of `text`, or false.
bool acceptedValue(SyntaxScanner& scanner, std::string_view text, std::string_view* value) {
  scanner.reset();
  size_t fed;
  switch (scanner.scan(text.data(), text.size(), &fed)) {
    case ScanEvent::End:
      *value = text.substr(0, fed - 1);
      return true;
    case ScanEvent::Closed:
      *value = text.substr(0, fed);
      return true;
    case ScanEvent::Error:
      if (scanner.failure().text().substr(0, 18) != "invalid character ") std::abort();
      return false;
    case ScanEvent::Continue:
      if (scanner.feed(' ') != ScanEvent::End) return false;
      *value = text;
      return true;
  }
  return false;
}

// The quick lane's text for the object at the front of `input`, if it
// takes one; *length is how many bytes it took. It is run with no keys
// known, then twice with the keys of the inputs before (the second time
// the object's own key sequence is known): the same outcome each time.
bool quickLane(std::string_view input, std::string* text, size_t* length) {
  static KeyMemory warm;
  std::string padded(input);
  padded.append(kFlatObjectPadding, '}');
  bool taken = false;
  for (int run = 0; run < 3; ++run) {
    strandel::TextBuffer out;
    KeyMemory fresh;
    const char* after =
        writeFlatObject(padded.data(), padded.data() + input.size(), run == 0 ? fresh : warm, out);
    if (run > 0 && (after != nullptr) != taken) std::abort();
    if (after == nullptr) continue;
    const std::string_view written(out.data(), out.size());
    const auto takenLength = static_cast<size_t>(after - padded.data());
    if (run > 0 && (written != *text || takenLength != *length)) std::abort();
    taken = true;
    text->assign(written);
    *length = takenLength;
  }
  return taken;
}

// The one-pass parser on `input` handed over in growing pieces, each in a
// buffer of its own with readable padding after it: bytes that would close
// the value, or go on with a number, which must change nothing.
ParseStatus parseInPieces(std::string_view input, size_t piece, ValueParser& parser,
                          std::vector<std::string>& buffers) {
  size_t given = 0;
  const char padding = "]1-"[input.size() % 3];
  for (;;) {
    given = std::min(input.size(), given + piece);
    buffers.emplace_back(input.substr(0, given));
    buffers.back().append(64, padding);
    const ParseStatus status =
        parser.parse({buffers.back().data(), given}, 64, TextEnd::MoreMayFollow);
    if (status != ParseStatus::Cut || given == input.size()) return status;
  }
}

// Checks the parser against the scanner on `input`.
void checkParser(std::string_view input, SyntaxScanner& scanner) {
  scanner.reset();
  size_t fed = 0;
  const ScanEvent event = scanner.scan(input.data(), input.size(), &fed);
  JsonDocument doc;
  KeyMemory keys;
  LaneTries tries;
  ValueParser parser(doc, keys, tries);
  std::vector<std::string> buffers;
  const size_t piece = 1 + input.size() % 13;
  const ParseStatus status = parseInPieces(input, piece, parser, buffers);
  const bool accepted = event == ScanEvent::End || event == ScanEvent::Closed;
  if ((status == ParseStatus::Built) != accepted) std::abort();
  if (event == ScanEvent::Continue && status != ParseStatus::Cut) std::abort();
  if (!accepted) return;
  const size_t end = event == ScanEvent::End ? fed - 1 : fed;
  if (parser.end() != end) std::abort();
  const strandel::Error range = parser.takeRangeError();
  JsonDocument whole;
  const strandel::Error wholeRange = buildValue(input.substr(0, end), whole);
  if (range.text() != wholeRange.text()) std::abort();
  if (!range.ok()) return;
  std::string inPieces;
  std::string atOnce;
  appendValueText(inPieces, doc.root());
  appendValueText(atOnce, whole.root());
  if (inPieces != atOnce) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SyntaxScanner scanner;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkParser(input, scanner);
  std::string quick;
  size_t quickLength = 0;
  const bool taken = quickLane(input, &quick, &quickLength);
  std::string_view text;
  if (!acceptedValue(scanner, input, &text)) {
    if (taken) std::abort();
    return 0;
  }
  JsonDocument doc;
  strandel::Error built = buildValue(text, doc);
  if (!built.ok()) {
    std::string_view message = built.text();
    if (message.substr(0, 7) != "number " ||
        message.find(" cannot be decoded into a double-precision number") == std::string_view::npos) {
      std::abort();
    }
    return 0;
  }
  std::string first;
  appendValueText(first, doc.root());
  if (taken && (quick != first || quickLength != text.size())) std::abort();
  std::string_view again;
  if (!acceptedValue(scanner, first, &again) || again != first) std::abort();
  JsonDocument reread;
  if (!buildValue(first, reread).ok()) std::abort();
  std::string second;
  appendValueText(second, reread.root());
  if (first != second) std::abort();
  return 0;
}
