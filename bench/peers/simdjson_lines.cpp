// simdjson_lines: a peer of bench/compare on the simdjson library
// (Debian package libsimdjson-dev), not part of strandel.
//
//   simdjson_lines FILE...            (lines to standard output)
//   simdjson_lines --version          (the simdjson version it was built with)
//
// Writes the lines strandel writes: each element of a top-level array, and
// each other top-level value, as one line of compact JSON with object keys
// in byte order (of a repeated key the last one kept), the same string
// escapes and the shortest round-trip number text, plain from 1e-6 up to
// below 1e21 and with a signed exponent otherwise. Each line goes out with
// one write(). A file is read whole and parsed with simdjson's DOM API.
//
// Where it differs from strandel, so the benchmark's corpora avoid it: a
// bare "-0" is read by simdjson as the integer 0 and written "0" (strandel
// writes "-0"; "-0.0" comes out "-0" from both), integers beyond the 64-bit
// range and ill-formed UTF-8 are rejected, and errors have simdjson's texts.
//
//   g++ -O2 -std=c++17 -o simdjson_lines simdjson_lines.cpp -lsimdjson
#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::key_value_pair;

bool writeAll(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

class LineWriter {
 public:
  bool line(element e) {
    out_.clear();
    value(e, 0);
    out_.push_back('\n');
    return writeAll(out_.data(), out_.size());
  }

 private:
  void string(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out_.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      const char* esc = nullptr;
      char ctl[7];
      size_t skip = 1;
      switch (c) {
        case '"': esc = "\\\""; break;
        case '\\': esc = "\\\\"; break;
        case '\b': esc = "\\b"; break;
        case '\f': esc = "\\f"; break;
        case '\n': esc = "\\n"; break;
        case '\r': esc = "\\r"; break;
        case '\t': esc = "\\t"; break;
        case '<': esc = "\\u003c"; break;
        case '>': esc = "\\u003e"; break;
        case '&': esc = "\\u0026"; break;
        case 0xE2:  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
          if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
              (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
            esc = static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            skip = 3;
          }
          break;
        default:
          if (c < 0x20) {
            std::memcpy(ctl, "\\u00", 4);
            ctl[4] = hex[c >> 4];
            ctl[5] = hex[c & 15];
            ctl[6] = 0;
            esc = ctl;
          }
      }
      if (esc == nullptr) continue;
      out_.append(s.data() + run, i - run);
      out_.append(esc);
      i += skip - 1;
      run = i + 1;
    }
    out_.append(s.data() + run, s.size() - run);
    out_.push_back('"');
  }

  void number(double d) {
    if (d == 0) {
      out_.append(std::signbit(d) ? "-0" : "0");
      return;
    }
    if (d < 0) {
      out_.push_back('-');
      d = -d;
    }
    // Shortest digits first: D[.DDD]e(+|-)X, then placed as strandel does.
    char sci[48];
    auto end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    char* e = std::find(sci, end, 'e');
    char digits[24];
    int count = 0;
    for (char* p = sci; p < e; ++p) {
      if (*p != '.') digits[count++] = *p;
    }
    int exp10 = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exp10);
    if (d < 1e-6 || d >= 1e21) {
      out_.push_back(digits[0]);
      if (count > 1) {
        out_.push_back('.');
        out_.append(digits + 1, size_t(count - 1));
      }
      out_.append(exp10 < 0 ? "e-" : "e+");
      char x[8];
      out_.append(x, std::to_chars(x, x + sizeof x, exp10 < 0 ? -exp10 : exp10).ptr);
      return;
    }
    int point = exp10 + 1;  // digits before the decimal point
    if (point >= count) {
      out_.append(digits, size_t(count));
      out_.append(size_t(point - count), '0');
    } else if (point > 0) {
      out_.append(digits, size_t(point));
      out_.push_back('.');
      out_.append(digits + point, size_t(count - point));
    } else {
      out_.append("0.");
      out_.append(size_t(-point), '0');
      out_.append(digits, size_t(count));
    }
  }

  void value(element e, size_t depth) {
    switch (e.type()) {
      case element_type::NULL_VALUE: out_.append("null"); break;
      case element_type::BOOL: out_.append(bool(e) ? "true" : "false"); break;
      case element_type::INT64: number(double(int64_t(e))); break;
      case element_type::UINT64: number(double(uint64_t(e))); break;
      case element_type::DOUBLE: number(double(e)); break;
      case element_type::STRING: string(std::string_view(e)); break;
      case element_type::ARRAY: {
        out_.push_back('[');
        bool first = true;
        for (element x : simdjson::dom::array(e)) {
          if (!first) out_.push_back(',');
          first = false;
          value(x, depth + 1);
        }
        out_.push_back(']');
        break;
      }
      case element_type::OBJECT: {
        if (members_.size() <= depth) members_.resize(depth + 1);
        members_[depth].clear();
        for (key_value_pair kv : simdjson::dom::object(e)) members_[depth].push_back(kv);
        // string_view compares bytes as unsigned char: byte order. Stable, so
        // of equal keys the last in the input stays last and is the one kept.
        std::stable_sort(members_[depth].begin(), members_[depth].end(),
                         [](const key_value_pair& a, const key_value_pair& b) {
                           return a.key < b.key;
                         });
        out_.push_back('{');
        bool first = true;
        // Indexed, not by reference: deeper objects may grow members_.
        for (size_t i = 0; i < members_[depth].size(); ++i) {
          if (i + 1 < members_[depth].size() && members_[depth][i + 1].key == members_[depth][i].key) {
            continue;
          }
          if (!first) out_.push_back(',');
          first = false;
          string(members_[depth][i].key);
          out_.push_back(':');
          value(members_[depth][i].value, depth + 1);
        }
        out_.push_back('}');
        break;
      }
    }
  }

  std::string out_;
  std::vector<std::vector<key_value_pair>> members_;  // one list per depth
};

bool fail(const char* path, simdjson::error_code err) {
  std::fprintf(stderr, "Error processing %s: %s\n", path, simdjson::error_message(err));
  return false;
}

bool convert(const char* path, LineWriter& w) {
  simdjson::padded_string text;
  if (auto err = simdjson::padded_string::load(path).get(text)) return fail(path, err);
  auto lines = [&](element doc) {
    if (!doc.is_array()) return w.line(doc);
    for (element x : simdjson::dom::array(doc)) {
      if (!w.line(x)) return false;
    }
    return true;
  };
  size_t start = 0;
  while (start < text.size() && std::strchr(" \t\r\n", text.data()[start]) != nullptr) ++start;
  if (start == text.size()) return true;
  simdjson::dom::parser parser;
  if (text.data()[start] == '[') {  // most often one top-level array: parsed whole
    element doc;
    auto err = parser.parse(text).get(doc);
    if (!err) return lines(doc);
    if (err != simdjson::TAPE_ERROR) return fail(path, err);  // else more values follow
  }
  // Several top-level values. A batch must hold the largest value whole.
  for (size_t batch = size_t(1) << 20;; batch = text.size() + 64) {
    simdjson::dom::document_stream stream;
    if (auto err = parser.parse_many(text, batch).get(stream)) return fail(path, err);
    bool any = false;
    bool again = false;
    for (auto it = stream.begin(); it != stream.end(); ++it) {
      element doc;
      auto err = (*it).get(doc);
      if (err == simdjson::CAPACITY && !any && batch < text.size() + 64) {
        again = true;
        break;
      }
      if (err) return fail(path, err);
      any = true;
      if (!lines(doc)) return false;
    }
    if (!again) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("simdjson %d.%d.%d\n", int(simdjson::SIMDJSON_VERSION_MAJOR),
                int(simdjson::SIMDJSON_VERSION_MINOR), int(simdjson::SIMDJSON_VERSION_REVISION));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: simdjson_lines FILE...\n");
    return 2;
  }
  LineWriter w;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!convert(argv[i], w)) status = 1;
  }
  return status;
}
