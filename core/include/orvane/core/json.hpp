#pragma once
// Strict JSON reading for the records of the data directory and the page
// commands, and the two writers (pretty, compact) every record uses.
//
// The reader keeps each object's members in order, repeats included, and the
// line and column where every value starts, so record readers can choose how
// a repeated key is treated and can say where a fault is.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane_core::json {

using Dom = nlohmann::ordered_json;

struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::string text;                                    // a string's content, or a number as written
  std::vector<Value> items;                            // array elements
  std::vector<std::pair<std::string, Value>> members;  // object members, in order, repeats kept
  std::size_t line = 0;                                // 1-based; 0 when not parsed from text
  std::size_t column = 0;

  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  bool is_null() const { return type == Type::Null; }
  // The last member named `key`, or nullptr.
  const Value* find(std::string_view key) const;
};

// Parses one JSON value; nothing but white space may follow it.
// Errors end with " at line {} column {}".
std::expected<Value, std::string> parse(std::string_view text);

// Converts between the parsed form and the writer's DOM (a repeated key keeps the last).
Dom to_dom(const Value& v);
Value from_dom(const Dom& d);

// Two-space indent, ": " separators, "[]"/"{}" for empties, no final line feed.
// Bad UTF-8 in strings is written as U+FFFD; these never throw.
std::string pretty(const Dom& d);
// No white space between tokens.
std::string compact(const Dom& d);

// `message` followed by " at line {} column {}" when `v` came from text.
std::string at(const Value& v, std::string_view message);
// A short description of the value for type errors ("string \"x\"", "integer `3`", "map").
std::string describe(const Value& v);

enum class Repeats { KeepLast, Fail };

// The fields of one record: an object by key, or an array by position.
class Record {
 public:
  // Opens `v` as the record `name` (e.g. "struct Settings") with `keys` in declared order.
  static std::expected<Record, std::string> open(const Value& v, std::string_view name,
                                                 std::span<const std::string_view> keys, Repeats repeats);
  static std::expected<Record, std::string> open(const Value& v, std::string_view name,
                                                 std::initializer_list<std::string_view> keys,
                                                 Repeats repeats) {
    return open(v, name, std::span<const std::string_view>(keys.begin(), keys.size()), repeats);
  }

  // The value given for `key`, or nullptr when absent.
  const Value* get(std::string_view key) const;
  // The value for `key`, or the error "missing field `key`" at the record's position.
  std::expected<const Value*, std::string> require(std::string_view key) const;

 private:
  std::vector<std::string_view> keys_;
  std::vector<const Value*> slots_;
  const Value* self_ = nullptr;
};

// Typed readers: each fails with a message naming what was expected, at the value's position.
std::expected<bool, std::string> read_bool(const Value& v);
std::expected<std::string, std::string> read_string(const Value& v);
std::expected<double, std::string> read_f64(const Value& v);
// Integers must be written without fraction or exponent and fit the type.
std::expected<std::int64_t, std::string> read_int(const Value& v, std::int64_t min, std::int64_t max,
                                                  std::string_view type_name);
std::expected<std::uint64_t, std::string> read_uint(const Value& v, std::uint64_t max,
                                                    std::string_view type_name);

template <typename T>
std::expected<T, std::string> read_integer(const Value& v) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  constexpr std::string_view name = std::is_same_v<T, std::uint8_t>    ? "u8"
                                    : std::is_same_v<T, std::uint16_t> ? "u16"
                                    : std::is_same_v<T, std::uint32_t> ? "u32"
                                    : std::is_same_v<T, std::uint64_t> ? "u64"
                                    : std::is_same_v<T, std::int8_t>   ? "i8"
                                    : std::is_same_v<T, std::int16_t>  ? "i16"
                                    : std::is_same_v<T, std::int32_t>  ? "i32"
                                                                       : "i64";
  if constexpr (std::is_unsigned_v<T>) {
    auto r = read_uint(v, std::numeric_limits<T>::max(), name);
    if (!r) return std::unexpected(r.error());
    return static_cast<T>(*r);
  } else {
    auto r = read_int(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), name);
    if (!r) return std::unexpected(r.error());
    return static_cast<T>(*r);
  }
}

// An enumeration: its exact string, or a one-key object {"name": null}. Returns the index in `names`.
std::expected<std::size_t, std::string> read_enum(const Value& v, std::span<const std::string_view> names);
inline std::expected<std::size_t, std::string> read_enum(const Value& v,
                                                         std::initializer_list<std::string_view> names) {
  return read_enum(v, std::span<const std::string_view>(names.begin(), names.size()));
}

// Reads a present field with `reader`, or gives `fallback` when absent.
template <typename T, typename F>
std::expected<T, std::string> field_or(const Record& r, std::string_view key, T fallback, F&& reader) {
  const Value* v = r.get(key);
  if (!v) return fallback;
  return reader(*v);
}

// Reads an optional field: absent or null give none.
template <typename T, typename F>
std::expected<std::optional<T>, std::string> optional_field(const Record& r, std::string_view key,
                                                            std::optional<T> fallback, F&& reader) {
  const Value* v = r.get(key);
  if (!v) return fallback;
  if (v->is_null()) return std::optional<T>{};
  auto got = reader(*v);
  if (!got) return std::unexpected(got.error());
  return std::optional<T>(std::move(*got));
}

}  // namespace orvane_core::json
