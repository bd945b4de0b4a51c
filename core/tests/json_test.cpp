/*
 * Tests the JSON layer in the order the program uses it. `parse` turns text into a `Value`.
 * `Record::open` checks that value against a type name, its field list and a repeat policy, and
 * `field_or` reads each field with a fallback. Further tests cover enums read by `read_enum`,
 * strict syntax, UTF-8 checks on string bytes, `pretty` and `compact` output of a `Dom`, and
 * conversion between `Value` and `Dom`. Every error is a string, and most carry a line and column.
 */
#include <orvane/core/json.hpp>

#include <gtest/gtest.h>

using namespace orvane_core::json;

namespace {

// The defaults 7 and true are what absent keys give: the "absent keys default" case expects `a` to
// be 7.
struct Pair {
  std::uint32_t a = 7;
  bool b = true;
};

// A two-field record read the way every record of the data directory is.
std::expected<Pair, std::string> read_pair(std::string_view text, Repeats repeats) {
  // Parsing comes first, so syntax errors such as trailing characters or empty text are reported
  // before any check on the record's shape.
  auto v = parse(text);
  if (!v) return std::unexpected(v.error());
  // The type name is what the messages show ("expected struct Pair with 2 elements"). An array is
  // read by position, so "[9]" gives a = 9 and b keeps its default, while three elements fail.
  auto r = Record::open(*v, "struct Pair", {"a", "b"}, repeats);
  if (!r) return std::unexpected(r.error());
  Pair p;
  // The fallback is used only when the key is absent. A present `null` still goes to the reader,
  // which is why `{"b": null}` fails.
  auto a = field_or<std::uint32_t>(*r, "a", p.a, read_integer<std::uint32_t>);
  if (!a) return std::unexpected(a.error());
  auto b = field_or<bool>(*r, "b", p.b, read_bool);
  if (!b) return std::unexpected(b.error());
  // Builds a new `Pair` from both results; `p` only supplied the fallbacks.
  return Pair{*a, *b};
}

// `ok` chooses the check: `a` is compared only on success, and `error_part` is matched as a
// substring only on failure.
struct Case {
  const char* label;
  const char* text;
  Repeats repeats;
  bool ok;
  std::uint32_t a;
  const char* error_part;
};

}  // namespace

TEST(JsonRecord, ReaderRules) {
  // Columns count from 1 and point at the offending token. In `{"a": 1, "a": 2}`, column 15 is the
  // second value, and in `{"a": 1} x`, column 10 is the `x`.
  const Case cases[] = {
      {"object", R"({"a": 3, "b": false})", Repeats::Fail, true, 3, ""},
      {"absent keys default", "{}", Repeats::Fail, true, 7, ""},
      {"unknown key ignored", R"({"zzz": [1, {"q": 2}], "a": 4})", Repeats::Fail, true, 4, ""},
      {"repeat keeps last", R"({"a": 1, "a": 2})", Repeats::KeepLast, true, 2, ""},
      {"repeat fails", R"({"a": 1, "a": 2})", Repeats::Fail, false, 0,
       "duplicate field `a` at line 1 column 15"},
      {"array form", "[9]", Repeats::Fail, true, 9, ""},
      {"array too long", "[1, true, 3]", Repeats::Fail, false, 0,
       "invalid length 3, expected struct Pair with 2 elements"},
      {"fraction rejected", R"({"a": 500.0})", Repeats::Fail, false, 0, "floating point `500.0`"},
      {"exponent rejected", R"({"a": 5e2})", Repeats::Fail, false, 0, "floating point `5e2`"},
      {"negative unsigned", R"({"a": -1})", Repeats::Fail, false, 0,
       "invalid value: integer `-1`, expected u32"},
      {"out of range", R"({"a": 4294967296})", Repeats::Fail, false, 0, "expected u32"},
      {"null on required", R"({"b": null})", Repeats::Fail, false, 0,
       "invalid type: null, expected a boolean"},
      {"trailing garbage", R"({"a": 1} x)", Repeats::Fail, false, 0,
       "trailing characters at line 1 column 10"},
      {"not a record", "3", Repeats::Fail, false, 0, "expected struct Pair"},
      {"empty text", "", Repeats::Fail, false, 0, "EOF while parsing a value at line 1 column 1"},
      {"position on line 3", "{\n  \"a\": 1,\n  \"b\": 2\n}", Repeats::Fail, false, 0, "at line 3 column 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = read_pair(c.text, c.repeats);
    // `ASSERT_EQ` ends the whole test, so the first case with the wrong outcome hides the cases
    // after it.
    ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error());
    if (c.ok)
      EXPECT_EQ(got->a, c.a);
    else
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
  }
}

// `read_enum` returns the index into `names`. It accepts an exact, case-sensitive string or an
// object with one key whose value is `null`.
TEST(JsonRecord, EnumAsStringOrOneKeyObject) {
  const std::string_view names[] = {"dark", "light", "system"};
  auto read = [&](const char* text) {
    auto v = parse(text);
    EXPECT_TRUE(v.has_value());
    return read_enum(*v, names);
  };
  EXPECT_EQ(read(R"("light")").value(), 1u);
  EXPECT_EQ(read(R"({"dark": null})").value(), 0u);
  EXPECT_FALSE(read(R"("Dark")").has_value());
  EXPECT_FALSE(read(R"({"dark": 1})").has_value());
  EXPECT_NE(read("3").error().find("expected string or map"), std::string::npos);
}

TEST(JsonParse, StringsAndStrictSyntax) {
  auto v = parse(R"(["\u00e9\ud83d\ude00\n", "ß"])");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->items[0].text, "é😀\n");
  EXPECT_EQ(v->items[1].text, "ß");
  for (const char* bad : {"[1,]", "{\"a\":1,}", "01", "\"\\ud800\"", "\"a\nb\"", "[1 2]", "nul", "-"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse(bad).has_value());
  }
  // 200 open brackets with nothing closing them must fail rather than give a value.
  std::string deep(200, '[');
  EXPECT_FALSE(parse(deep).has_value());
}

// The column is the byte position of the first byte of the bad sequence. In `["ab\xff"]`, that
// byte is the fifth, so the column is 5.
TEST(JsonParse, InvalidUtf8InStringsIsRefusedWhereItStands) {
  struct Row {
    std::string text;
    std::string error;  // empty: accepted
  };
  const Row rows[] = {
      {"[\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]", ""},  // 2, 3 and 4 bytes
      {"[\"ab\xff\"]", "invalid unicode code point at line 1 column 5"},
      {"[\"\x80\"]", "invalid unicode code point at line 1 column 3"},                  // a lone continuation
      {"[\"\xc0\xaf\"]", "invalid unicode code point at line 1 column 3"},              // overlong "/"
      {"[\"\xe0\x80\xaf\"]", "invalid unicode code point at line 1 column 3"},          // overlong, 3 bytes
      {"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 3"},          // a surrogate
      {"[\"\xf4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 3"},      // past U+10FFFF
      {"[\"\xc3\"]", "invalid unicode code point at line 1 column 3"},                  // cut short
      {"{\"k\":1,\n\"\xe2\x82\":2}", "invalid unicode code point at line 2 column 2"},  // in a key
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto v = parse(r.text);
    if (r.error.empty()) {
      ASSERT_TRUE(v.has_value()) << v.error();
      // `substr(2, size - 4)` strips the leading `["` and trailing `"]`, so accepted bytes must
      // come back unchanged.
      EXPECT_EQ(v->items[0].text, r.text.substr(2, r.text.size() - 4));
    } else {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), r.error);
    }
  }
}

// Keys keep their insertion order (`z` before `a`). Pretty output indents by two spaces and leaves
// empty containers on one line.
TEST(JsonWrite, PrettyAndCompactForms) {
  Dom d = Dom::object();
  d["z"] = 1;
  d["a"] = Dom::array();
  d["o"] = Dom::object();
  d["n"] = nullptr;
  d["s"] = Dom::array({1, 2});
  EXPECT_EQ(pretty(d),
            "{\n  \"z\": 1,\n  \"a\": [],\n  \"o\": {},\n  \"n\": null,\n  \"s\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(compact(d), R"({"z":1,"a":[],"o":{},"n":null,"s":[1,2]})");
  // The write does not fail on a bad byte; it replaces the byte with the three bytes shown.
  Dom bad = std::string("ok\xff");
  EXPECT_EQ(compact(bad), "\"ok\xEF\xBF\xBD\"");
}

TEST(JsonParse, RoundTripThroughDom) {
  // The key `k` appears twice, and `to_dom` keeps the last value, so the array disappears from the
  // output.
  auto v = parse(R"({"k": [1, -2, 3.5, "x", true, null], "k": {"m": {}}})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(compact(to_dom(*v)), R"({"k":{"m":{}}})");
  // `from_dom` goes the other way, so `find` and `items` work on a `Dom` built from text.
  const Value back = from_dom(Dom::parse(R"({"a":[1,"b"]})"));
  EXPECT_EQ(back.find("a")->items[1].text, "b");
}
