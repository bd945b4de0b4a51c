/*
 * Checks head_drop_is_sanctioned, which takes the words before repair and a count of leading words
 * dropped, and says whether that drop is allowed. Rows show it allowed when the dropped words hold
 * a marker, or when every one is a filler, part of a filler phrase or a bridge word such as 'the'.
 * One ordinary dropped word makes it false.
 */
#include <orvane/core/rules.hpp>
#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane_core;

namespace {

struct HeadCase {
  const char* label;
  const char* text;  // the words before repair, split on spaces
  std::size_t dropped;
  bool sanctioned;
};

// Splits with the core splitter and copies each piece into an owned string, so the list outlives
// the text.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : unicode::split_space(text)) out.emplace_back(w);
  return out;
}

}  // namespace

// Capitals and edge punctuation fold away before matching. A hyphen makes 'or-no' one word that no
// marker matches. A marker only as part of a longer word does not count. A count past the end of
// the list is read as the whole list, so 'uh hello' with 9 is still false.
TEST(RulesHeadDrop, Table) {
  const HeadCase cases[] = {
      {"nothing dropped", "hello world", 0, true},
      {"nothing dropped from nothing", "", 0, true},
      {"filler then a real word", "um so we go", 2, false},
      {"ends with a marker", "monday or no tuesday", 3, true},
      {"fillers and a bridge word", "uh the plan", 2, true},
      {"filler phrase", "i mean it works", 2, true},
      {"a real word", "hello world", 1, false},
      {"marker alone", "sorry tuesday", 1, true},
      {"marker at the start", "actually we meet", 2, true},
      {"marker inside", "we rather meet later", 3, true},
      {"marker with punctuation attached", "Monday, or NO, Tuesday", 3, true},
      {"hyphen fuses marker words", "Monday or-no Tuesday", 2, false},
      {"marker only inside a word", "nobody came", 1, false},
      {"marker prefix of a word", "rathers came", 1, false},
      {"punctuation-only word", "um — go", 2, false},
      {"urdu filler phrase words", "کیا کہتے ہیں وہ", 3, true},
      {"urdu filler word", "امم، ٹھیک", 1, true},
      {"capitals fold to keys", "UM, Uh. The plan", 3, true},
      {"all words dropped", "uh um", 2, true},
      {"count past the list", "uh um", 9, true},
      {"count past the list, real word", "uh hello", 9, false},
  };
  for (const auto& c : cases) {
    const auto ws = words_of(c.text);
    EXPECT_EQ(rules::head_drop_is_sanctioned(ws, c.dropped), c.sanctioned) << c.label;
  }
}
