/*
 * Parses JSON text into Value trees and reads typed fields from them, with errors that carry
 * positions. Parser is a strict recursive-descent reader. It validates UTF-8, escapes and number
 * grammar, limits nesting, and stamps each Value with the 1-based line and column where it starts.
 * Numbers are kept as their raw text. to_dom and from_dom convert between Value and Dom. Record
 * maps an object's or array's members onto a fixed list of field names. The read_* helpers check
 * one Value's type and range, and format failures through at().
 */
#include <orvane/core/json.hpp>

#include <orvane/core/unicode.hpp>

#include <fmt/format.h>

#include <charconv>

namespace orvane_core::json {
namespace {

// value() is called with depth 0 at the top level, and each container passes depth + 1 to its
// items. So 128 nested containers parse and the 129th fails, which bounds the parser's recursion.
constexpr int kMaxDepth = 128;

// Bytes of the well-formed UTF-8 sequence starting at `i` (a byte >= 0x80);
// 0 for a stray continuation, an overlong form, a surrogate or a value past U+10FFFF.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = at(i);
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only encode ASCII in two bytes, so two-byte leads start at C2. Leads of F5 and
  // above, and continuation bytes 80 to BF used as leads, reach the final return 0.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // E0 needs a second byte of at least A0, or the value would fit in two bytes. ED caps the
    // second byte at 9F, which excludes the surrogates D800 to DFFF.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    // F0 needs at least 90 to rule out a three-byte value in four bytes. F4 caps at 8F, so nothing
    // passes U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before any further byte is read. The loop then needs only the 10xxxxxx
  // pattern for bytes three and four, since only the second byte carries range limits.
  if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// Every advance must go through bump so that line_ and col_ stay in step with i_. Each step
// returns on its first error, which propagates unchanged up to run.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Accepts exactly one value with optional surrounding whitespace. Empty input fails with the EOF
  // message, and anything after the value fails as trailing characters.
  std::expected<Value, std::string> run() {
    skip_ws();
    Value v;
    if (auto e = value(v, 0); !e) return std::unexpected(e.error());
    skip_ws();
    if (i_ < s_.size()) return fail("trailing characters");
    return v;
  }

 private:
  using Step = std::expected<void, std::string>;

  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected(fmt::format("{} at line {} column {}", what, line_, col_));
  }

  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  // Columns count UTF-8 lead bytes only, so a two-byte é advances col_ by one. A newline starts a
  // new line at column 1, while \r counts as an ordinary column.
  void bump() {
    if (s_[i_] == '\n') {
      ++line_;
      col_ = 1;
    } else if ((static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) {
      ++col_;
    }
    ++i_;
  }

  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) bump();
  }

  // "nul" at the end of input gives the EOF error, and "nulx" gives expected value. Text after a
  // whole word, as in "nullx", is caught later by the caller.
  Step literal(std::string_view word) {
    for (char c : word) {
      if (eof()) return fail("EOF while parsing a value");
      if (peek() != c) return fail("expected value");
      bump();
    }
    return {};
  }

  Step value(Value& v, int depth) {
    if (eof()) return fail("EOF while parsing a value");
    v.line = line_;
    v.column = col_;
    switch (peek()) {
      case 'n': v.type = Value::Type::Null; return literal("null");
      case 't':
        v.type = Value::Type::Bool;
        v.boolean = true;
        return literal("true");
      case 'f': v.type = Value::Type::Bool; return literal("false");
      case '"': v.type = Value::Type::String; return string(v.text);
      case '[':
        if (depth >= kMaxDepth) return fail("recursion limit exceeded");
        return array(v, depth + 1);
      case '{':
        if (depth >= kMaxDepth) return fail("recursion limit exceeded");
        return object(v, depth + 1);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(v);
        return fail("expected value");
    }
  }

  // Only checks the JSON number grammar and converts nothing. The raw text is kept so the read_*
  // helpers can choose their own type. "-0.5e+3" passes; "01", "1." and "1e" fail as invalid
  // number, and "-" alone hits the EOF error.
  Step number(Value& v) {
    v.type = Value::Type::Number;
    const std::size_t start = i_;
    auto digits = [&] {
      std::size_t n = 0;
      while (!eof() && peek() >= '0' && peek() <= '9') {
        bump();
        ++n;
      }
      return n;
    };
    if (peek() == '-') bump();
    if (eof()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      bump();
      if (!eof() && peek() >= '0' && peek() <= '9') return fail("invalid number");
    } else if (digits() == 0) {
      return fail("invalid number");
    }
    if (!eof() && peek() == '.') {
      bump();
      if (digits() == 0) return fail("invalid number");
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      bump();
      if (!eof() && (peek() == '+' || peek() == '-')) bump();
      if (digits() == 0) return fail("invalid number");
    }
    v.text.assign(s_.substr(start, i_ - start));
    return {};
  }

  // Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9.
  std::expected<unsigned, std::string> hex4() {
    unsigned u = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail("EOF while parsing a string");
      const char c = peek();
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        return fail("invalid escape");
      u = u * 16 + d;
      bump();
    }
    return u;
  }

  Step string(std::string& out) {
    bump();  // opening quote
    while (true) {
      if (eof()) return fail("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        bump();
        return {};
      }
      // Raw control bytes must be escaped in JSON strings, so any byte below 0x20 fails.
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        const std::size_t n = utf8_length(s_, i_);
        if (n == 0) return fail("invalid unicode code point");
        out.append(s_.substr(i_, n));
        for (std::size_t k = 0; k < n; ++k) bump();
        continue;
      }
      if (c != '\\') {
        out.push_back(c);
        bump();
        continue;
      }
      bump();
      if (eof()) return fail("EOF while parsing a string");
      const char e = peek();
      bump();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto hi = hex4();
          if (!hi) return std::unexpected(hi.error());
          char32_t cp = *hi;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            bump();
            bump();
            auto lo = hex4();
            if (!lo) return std::unexpected(lo.error());
            if (*lo < 0xDC00 || *lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
          }
          unicode::append(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  // An empty [] returns at once. Otherwise each item is parsed at the depth value() already
  // raised, and a comma directly before ] fails as trailing comma.
  Step array(Value& v, int depth) {
    v.type = Value::Type::Array;
    bump();
    skip_ws();
    if (!eof() && peek() == ']') {
      bump();
      return {};
    }
    while (true) {
      skip_ws();
      Value item;
      if (auto e = value(item, depth); !e) return e;
      v.items.push_back(std::move(item));
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && peek() == ']') return fail("trailing comma");
        continue;
      }
      if (peek() == ']') {
        bump();
        return {};
      }
      return fail("expected `,` or `]`");
    }
  }

  // Members are appended in input order, and a repeated key is kept as a separate entry.
  // Value::find and Record::open decide which copy counts.
  Step object(Value& v, int depth) {
    v.type = Value::Type::Object;
    bump();
    skip_ws();
    if (!eof() && peek() == '}') {
      bump();
      return {};
    }
    while (true) {
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      Value key;
      key.line = line_;
      key.column = col_;
      if (auto e = string(key.text); !e) return e;
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      bump();
      skip_ws();
      Value member;
      if (auto e = value(member, depth); !e) return e;
      v.members.emplace_back(std::move(key.text), std::move(member));
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        bump();
        skip_ws();
        if (!eof() && peek() == '}') return fail("trailing comma");
        continue;
      }
      if (peek() == '}') {
        bump();
        return {};
      }
      return fail("expected `,` or `}`");
    }
  }

  // A view only, so the Parser must not outlive the text it was given.
  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t col_ = 1;
};

// Any number text without '.', 'e' or 'E' counts as an integer. So "1e2" is not one, even though
// its value is whole.
bool plain_integer(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

}  // namespace

// Out of line: the members hold Values, and some compilers need the whole type to define these.
Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Scans every member and keeps the last match, so with a repeated key the final occurrence wins.
// Returns null when the key is absent or the Value has no members.
const Value* Value::find(std::string_view key) const {
  const Value* found = nullptr;
  for (const auto& [k, v] : members)
    if (k == key) found = &v;
  return found;
}

std::expected<Value, std::string> parse(std::string_view text) { return Parser(text).run(); }

Dom to_dom(const Value& v) {
  switch (v.type) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.boolean;
    case Value::Type::String: return v.text;
    case Value::Type::Number: {
      // Numbers are re-read from their raw text with exceptions off. Text that Dom rejects becomes
      // null instead of throwing.
      Dom d = Dom::parse(v.text, nullptr, false);
      return d.is_discarded() ? Dom(nullptr) : d;
    }
    case Value::Type::Array: {
      Dom d = Dom::array();
      for (const Value& item : v.items) d.push_back(to_dom(item));
      return d;
    }
    case Value::Type::Object: {
      Dom d = Dom::object();
      for (const auto& [k, m] : v.members) d[k] = to_dom(m);
      return d;
    }
  }
  return nullptr;
}

Value from_dom(const Dom& d) {
  Value v;
  if (d.is_null()) {
    v.type = Value::Type::Null;
  } else if (d.is_boolean()) {
    v.type = Value::Type::Bool;
    v.boolean = d.get<bool>();
  } else if (d.is_number()) {
    v.type = Value::Type::Number;
    v.text = d.dump();
  } else if (d.is_string()) {
    v.type = Value::Type::String;
    v.text = d.get<std::string>();
  } else if (d.is_array()) {
    v.type = Value::Type::Array;
    for (const Dom& item : d) v.items.push_back(from_dom(item));
  } else if (d.is_object()) {
    v.type = Value::Type::Object;
    for (auto it = d.begin(); it != d.end(); ++it) v.members.emplace_back(it.key(), from_dom(it.value()));
  }
  return v;
}

// Both keep non-ASCII text as UTF-8 and replace invalid UTF-8 in strings instead of failing.
// pretty indents by two spaces, and compact writes everything on one line.
std::string pretty(const Dom& d) { return d.dump(2, ' ', false, Dom::error_handler_t::replace); }
std::string compact(const Dom& d) { return d.dump(-1, ' ', false, Dom::error_handler_t::replace); }

std::string at(const Value& v, std::string_view message) {
  // The parser always sets line to 1 or more, so 0 marks a Value built elsewhere. The message then
  // carries no position.
  if (v.line == 0) return std::string(message);
  return fmt::format("{} at line {} column {}", message, v.line, v.column);
}

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return fmt::format("boolean `{}`", v.boolean ? "true" : "false");
    case Value::Type::String: return fmt::format("string \"{}\"", v.text);
    case Value::Type::Number:
      return plain_integer(v.text) ? fmt::format("integer `{}`", v.text)
                                   : fmt::format("floating point `{}`", v.text);
    case Value::Type::Array: return "sequence";
    case Value::Type::Object: return "map";
  }
  return "value";
}

// The Record keeps pointers into v, so v must outlive it. An array fills slots by position: with
// keys {a, b}, [1] sets a and leaves b null, while [1, 2, 3] fails on length. An object fills
// slots by name and ignores unknown names. A repeated listed name fails under Repeats::Fail;
// otherwise the later member wins.
std::expected<Record, std::string> Record::open(const Value& v, std::string_view name,
                                                std::span<const std::string_view> keys, Repeats repeats) {
  Record r;
  r.keys_.assign(keys.begin(), keys.end());
  r.slots_.assign(keys.size(), nullptr);
  r.self_ = &v;
  if (v.type == Value::Type::Array) {
    if (v.items.size() > keys.size())
      return std::unexpected(at(v, fmt::format("invalid length {}, expected {} with {} elements",
                                               v.items.size(), name, keys.size())));
    for (std::size_t i = 0; i < v.items.size(); ++i) r.slots_[i] = &v.items[i];
    return r;
  }
  if (v.type != Value::Type::Object)
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected {}", describe(v), name)));
  for (const auto& [k, m] : v.members) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != k) continue;
      if (r.slots_[i] && repeats == Repeats::Fail)
        return std::unexpected(at(m, fmt::format("duplicate field `{}`", k)));
      r.slots_[i] = &m;
    }
  }
  return r;
}

const Value* Record::get(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return slots_[i];
  return nullptr;
}

std::expected<const Value*, std::string> Record::require(std::string_view key) const {
  if (const Value* v = get(key)) return v;
  // The missing field has no position of its own, so the error points at the record's own Value.
  return std::unexpected(at(*self_, fmt::format("missing field `{}`", key)));
}

std::expected<bool, std::string> read_bool(const Value& v) {
  if (v.type != Value::Type::Bool)
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected a boolean", describe(v))));
  return v.boolean;
}

std::expected<std::string, std::string> read_string(const Value& v) {
  if (v.type != Value::Type::String)
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected a string", describe(v))));
  return v.text;
}

std::expected<double, std::string> read_f64(const Value& v) {
  if (v.type != Value::Type::Number)
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected f64", describe(v))));
  double d = 0;
  const auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
  if (ec != std::errc()) return std::unexpected(at(v, fmt::format("number out of range: {}", v.text)));
  (void)p;
  return d;
}

std::expected<std::int64_t, std::string> read_int(const Value& v, std::int64_t min, std::int64_t max,
                                                  std::string_view type_name) {
  // Number text with '.', 'e' or 'E' fails as the wrong type even when its value is whole, as
  // "1.0" does.
  if (v.type != Value::Type::Number || !plain_integer(v.text))
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected {}", describe(v), type_name)));
  std::int64_t n = 0;
  const auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), n);
  // Overflow of int64 and values outside the inclusive [min, max] share one message. The p check
  // rejects any text from_chars did not consume.
  if (ec != std::errc() || p != v.text.data() + v.text.size() || n < min || n > max)
    return std::unexpected(at(v, fmt::format("invalid value: integer `{}`, expected {}", v.text, type_name)));
  return n;
}

std::expected<std::uint64_t, std::string> read_uint(const Value& v, std::uint64_t max,
                                                    std::string_view type_name) {
  if (v.type != Value::Type::Number || !plain_integer(v.text))
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected {}", describe(v), type_name)));
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), n);
  // Text starting with '-' is rejected as a value, "-0" included, before the range check against
  // max.
  if (v.text.starts_with('-') || ec != std::errc() || p != v.text.data() + v.text.size() || n > max)
    return std::unexpected(at(v, fmt::format("invalid value: integer `{}`, expected {}", v.text, type_name)));
  return n;
}

// Accepts a string, or an object with exactly one member whose value is null. So "fast" and
// {"fast": null} both give the index of fast in names. The list of choices is built first for the
// error message, formatted as `a`, `b`.
std::expected<std::size_t, std::string> read_enum(const Value& v, std::span<const std::string_view> names) {
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i)
    expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  const std::string* name = nullptr;
  const Value* where = &v;
  if (v.type == Value::Type::String) {
    name = &v.text;
  } else if (v.type == Value::Type::Object && v.members.size() == 1 && v.members[0].second.is_null()) {
    name = &v.members[0].first;
  } else {
    return std::unexpected(at(v, fmt::format("invalid type: {}, expected string or map", describe(v))));
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *name) return i;
  return std::unexpected(
      at(*where, fmt::format("unknown variant `{}`, expected one of {}", *name, expected)));
}

}  // namespace orvane_core::json
