/*
 * Generates JSON texts with pseudo-random content and offers helpers that join and measure them.
 * Each generator seeds its own engine with a constant and shares no state with the others, so
 * calls don't influence each other. Text is put together by plain concatenation with no escaping
 * step, so every word must already stand as it should in JSON. Each draw moves the engine on:
 * adding, removing or reordering one changes the values drawn after it, and with them the measured
 * input.
 */
#include "inputs.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace strandel::bench {

namespace {

using Random = std::mt19937_64;

// Uses one draw. The list must not be empty, since its size is the divisor. The returned pointer
// stays good after the list is gone because the choices are string literals.
const char* pick(Random& random, std::initializer_list<const char*> choices) {
  return choices.begin()[random() % choices.size()];
}

// Keeps trailing zeros, so 12.5 with three decimals becomes 12.500. The buffer is ample for the
// ranges used here: a longitude such as -179.123456 takes 11 characters.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double uniform(Random& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

std::string hex(Random& random, int digits) {
  std::string text;
  for (int i = 0; i < digits; ++i) text += "0123456789abcdef"[random() % 16];
  return text;
}

}  // namespace

std::vector<std::string> makeRecords(size_t count) {
  Random random(42);
  std::vector<std::string> records;
  for (size_t i = 0; i < count; ++i) {
    std::string name = std::string(pick(random, {"Oskar", "Mia", "Jonas", "Zoë", "Ana"})) + " " +
                       pick(random, {"Novak", "Jensen", "Müller", "Silva", "Kowalski"});
    std::string r = "{\"status\":\"";
    r += pick(random, {"open", "closed", "pending"});
    r += "\",\"tags\":[\"";
    r += pick(random, {"eu", "us", "apac"});
    r += "\",\"";
    r += pick(random, {"alpha", "beta", "gamma"});
    r += "\"],\"created_at\":\"2020-04-21T08:28:25Z\",\"email\":\"user";
    // The address counts from 0 and the id from 1, so the first record has user0 and id 1; both
    // make each record unique.
    r += std::to_string(i) + "@example.com\",\"name\":\"" + name + "\",\"id\":";
    r += std::to_string(i + 1);
    r += ",\"address\":{\"street\":\"" + std::to_string(random() % 9000 + 100) + " Jensen Street\"";
    r += ",\"city\":\"";
    r += pick(random, {"São Paulo", "Berlin", "Kraków", "Lyon", "Austin"});
    // The range is 10000 to 99999, so there are five digits and no leading zero.
    r += "\",\"zip\":\"" + std::to_string(random() % 90000 + 10000) + "\",\"geo\":{\"lat\":";
    r += fixed(uniform(random, -90, 90), 6) + ",\"lng\":" + fixed(uniform(random, -180, 180), 6);
    r += "}},\"deleted_at\":null,\"uuid\":\"" + hex(random, 32) + "\",\"age\":";
    r += std::to_string(random() % 70 + 18);
    r += ",\"active\":";
    r += random() % 2 ? "true" : "false";
    r += ",\"locale\":\"";
    r += pick(random, {"ja-JP", "en-US", "de-DE"});
    r += "\",\"score\":" + fixed(uniform(random, 0, 100), 3);
    r += ",\"balance\":" + fixed(uniform(random, 0, 10000), 2) + "}";
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<std::string> makeSmallRecords(size_t count) {
  Random random(7);
  std::vector<std::string> records;
  for (size_t i = 0; i < count; ++i) {
    std::string id = std::to_string(i + 1);
    // Three shapes, drawn about equally often. The last two put "ok" or "n" before "id", so their
    // keys are out of byte order; the first has them in order.
    switch (random() % 3) {
      case 0:
        records.push_back("{\"id\":" + id + ",\"ok\":" + (random() % 2 ? "true" : "false") + "}");
        break;
      case 1:
        records.push_back("{\"ok\":false,\"id\":" + id + ",\"v\":" + id + "}");
        break;
      default:
        records.push_back("{\"n\":\"k" + id + "\",\"id\":" + id + "}");
    }
  }
  return records;
}

std::vector<std::string> makeNumbers(size_t count, NumberKind kind) {
  Random random(11);
  std::vector<std::string> numbers;
  char text[64];
  for (size_t i = 0; i < count; ++i) {
    switch (kind) {
      case NumberKind::SmallInteger:
        // Gives -100000 to 99999. The cast comes before the subtraction because the draw is
        // unsigned and would wrap around instead of going negative.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(random() % 200000) - 100000);
        break;
      case NumberKind::ShortDecimal:
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 5 + 2),
                      uniform(random, -1000, 1000));
        break;
      case NumberKind::FullPrecision:
        // 17 significant digits are enough to tell any two doubles apart. %g drops trailing zeros,
        // so a literal can be shorter.
        std::snprintf(text, sizeof text, "%.17g", uniform(random, -1e6, 1e6));
        break;
      case NumberKind::Exponent:
        // A factor from 1 to 10 with zero to five decimals, times a power of ten from -40 to 39.
        // With no decimals the point is missing too, as in 4e+12, and the exponent has at least
        // two digits, as in 1.5e-07.
        std::snprintf(
            text, sizeof text, "%.*e", static_cast<int>(random() % 6),
            uniform(random, 1, 10) * std::pow(10.0, static_cast<int>(random() % 80) - 40));
        break;
    }
    numbers.push_back(text);
  }
  return numbers;
}

std::vector<std::string> makeStringBodies(size_t count) {
  Random random(5);
  std::vector<std::string> bodies;
  for (size_t i = 0; i < count; ++i) {
    std::string body;
    // 3 to 22 words.
    size_t words = random() % 20 + 3;
    for (size_t w = 0; w < words; ++w) {
      if (w > 0) body += ' ';
      // The doubled backslashes leave JSON escapes in the body, not the characters they stand for.
      // A surrogate pair is one choice, so its halves are never separated.
      body += pick(random, {"lorem", "ipsum", "<b>bold</b>", "a&b", "naïve", "東京", "данные",
                            "\\\"quoted\\\"", "new\\nline", "tab\\there", "\\u00e9t\\u00e9",
                            "\\ud83d\\ude00", "😀", "path/to/file", "value", "json"});
    }
    bodies.push_back(std::move(body));
  }
  return bodies;
}

std::vector<std::string> makeLongStringLiterals(size_t count) {
  Random random(13);
  // As they stand in JSON text.
  const std::vector<const char*> words = {
      "lorem", "ipsum", "dolor", "sit", "amet", "<b>bold</b>", "a&b", "x<y", "y>z", "naïve",
      "façade", "Straße", "東京", "北京", "данные", "δοκιμή", "😀", "🚀", "€100",
      "path/to/file", "C:\\\\dir", "\\\"quoted\\\"", "tab\\there", "new\\nline", "cr\\rlf",
      "\u2028", "\u2029", "<script>alert(1)</script>", "&amp;", "ok", "data", "value", "json",
      "lines", "stream", "record"};
  // Some characters occur in both forms: U+2028 is raw in the words and spelled out as six ASCII
  // characters here.
  const std::vector<const char*> escapes = {
      "\\u00e9", "\\u4e2d", "\\ud83d\\ude00", "\\u2028", "\\/", "\\b", "\\f",
      "\\u0001", "\\u001f", "\\u003c", "\\\"", "\\\\", "\\n", "\\t"};
  std::vector<std::string> literals;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = random() % 1901 + 100;
    std::string body;
    // The size, 100 to 2000, is a lower bound: the last word is added whole, so a body can end a
    // few bytes beyond it. The quotation marks come on top.
    while (body.size() < size) {
      if (!body.empty()) body += ' ';
      body += random() % 100 < 15 ? escapes[random() % escapes.size()]
                                  : words[random() % words.size()];
    }
    literals.push_back("\"" + body + "\"");
  }
  return literals;
}

// The elements must be JSON values already; they are copied as they are. An empty list gives
// brackets around two line feeds, still a valid empty array.
std::string asArray(const std::vector<std::string>& elements) {
  std::string text = "[\n";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text += ",\n";
    text += elements[i];
  }
  return text + "\n]";
}

size_t totalSize(const std::vector<std::string>& texts) {
  size_t size = 0;
  for (const std::string& text : texts) size += text.size();
  return size;
}

}  // namespace strandel::bench
