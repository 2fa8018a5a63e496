#include "json/value_text.h"

#include "json/number_text.h"
#include "json/string_escape.h"

namespace strandel::json {

void ValueTextWriter::append(std::string& out, JsonValue value) {
  open_.clear();
  JsonValue current = value;
  for (;;) {
    // Write `current`; a non-empty container is opened and its first child
    // becomes `current`.
    switch (current.kind()) {
      case JsonKind::Null:
        out.append("null", 4);
        break;
      case JsonKind::Boolean:
        if (current.boolean())
          out.append("true", 4);
        else
          out.append("false", 5);
        break;
      case JsonKind::Number: {
        char text[kNumberTextCapacity];
        out.append(text, formatNumber(current.number(), text));
        break;
      }
      case JsonKind::String:
        appendQuotedString(out, current.string());
        break;
      case JsonKind::Array:
        if (current.size() == 0) {
          out.append("[]", 2);
          break;
        }
        out.push_back('[');
        open_.push_back({current, current.firstElement().nextSibling(), 1});
        current = current.firstElement();
        continue;
      case JsonKind::Object:
        if (current.size() == 0) {
          out.append("{}", 2);
          break;
        }
        out.push_back('{');
        appendQuotedString(out, current.memberKey(0));
        out.push_back(':');
        open_.push_back({current, current, 1});
        current = current.memberValue(0);
        continue;
    }

    // `current` is complete: move to the next child of the innermost open
    // container, closing every container that has none left.
    for (;;) {
      if (open_.empty()) return;
      OpenContainer& top = open_.back();
      const bool isArray = top.container.kind() == JsonKind::Array;
      if (top.nextIndex < top.container.size()) {
        out.push_back(',');
        if (isArray) {
          current = top.nextElement;
          top.nextElement = current.nextSibling();
        } else {
          appendQuotedString(out, top.container.memberKey(top.nextIndex));
          out.push_back(':');
          current = top.container.memberValue(top.nextIndex);
        }
        ++top.nextIndex;
        break;
      }
      out.push_back(isArray ? ']' : '}');
      open_.pop_back();
    }
  }
}

}  // namespace strandel::json
