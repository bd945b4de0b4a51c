/*
 * Checks selftest::score, which compares an expected text with what was heard and returns matched
 * and total word counts. Case and punctuation are ignored before words are compared. Either text
 * over the word cap or the byte cap gives an error string instead of a score. to_json writes the
 * two counts in a fixed key order.
 */
#include <orvane/core/json.hpp>
#include <orvane/core/selftest.hpp>
#include <orvane/core/wer.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace orvane_core;

namespace {

struct ScoreCase {
  const char* label;
  const char* expected;
  const char* heard;
  selftest::Score want;
};

// matched is total less substitutions and deletions, floored at zero. 'a b c d' against 'a x c'
// loses b to a substitution and d to a deletion, giving 2 of 4. Inserted heard words cost nothing,
// and an empty expected text gives 0 of 0.
TEST(SelfTestScore, Table) {
  const ScoreCase cases[] = {
      {"substitution and deletion", "a b c d", "a x c", {2, 4}},
      {"extra heard words cost nothing", "a b c d", "x a b c d", {4, 4}},
      {"nothing heard", "a b c d", "", {0, 4}},
      {"nothing expected", "", "a b", {0, 0}},
      {"all wrong, never below zero", "a b", "x y z w v", {0, 2}},
      {"case and punctuation ignored", "Hello, world.", "hello WORLD", {2, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(selftest::score(c.expected, c.heard), c.want) << c.label;
}

TEST(SelfTestScore, TextsBeyondEitherCapAreRefusedOnEitherSide) {
  const auto words = [](std::size_t n) {
    std::string s;
    // Words cycle through w0 to w96, so the text has exactly n space-separated words.
    for (std::size_t i = 0; i < n; ++i) s += "w" + std::to_string(i % 97) + " ";
    return s;
  };
  const std::string at_cap = words(wer::kMaxWords);
  // A single word exactly kMaxScoredBytes long tests the byte cap apart from the word cap.
  const std::string one_word_at_cap(wer::kMaxScoredBytes, 'a');
  for (const std::string* fits : {&at_cap, &one_word_at_cap}) {
    // A text scored against itself at either cap must still score and match every word.
    const auto got = selftest::score(*fits, *fits);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->matched, got->total);
  }
  const struct {
    std::string text, error;
  } over[] = {
      {words(wer::kMaxWords + 1), "too long to score: 2001 words (at most 2000)"},
      // One word: no word cap stops it, and normalising it is the cost.
      {std::string(wer::kMaxScoredBytes + 1, 'a'), "too long to score: 65537 bytes (at most 65536)"},
      {std::string(wer::kMaxScoredBytes + 1, '.'), "too long to score: 65537 bytes (at most 65536)"},
  };
  // Each over-cap text is tried as expected and then as heard, and both give the same message. The
  // messages put kMaxWords at 2000 and kMaxScoredBytes at 65536.
  for (const auto& o : over) {
    for (const auto& [expected, heard] :
         {std::pair{o.text, std::string("a")}, std::pair{std::string("a"), o.text}}) {
      const auto got = selftest::score(expected, heard);
      ASSERT_FALSE(got.has_value()) << o.error;
      EXPECT_EQ(got.error(), o.error);
    }
  }
  // Punctuation that normalises away does not count as words.
  EXPECT_TRUE(selftest::score(at_cap + std::string(5000, '.'), "a").has_value());
}

TEST(SelfTestScore, JsonKeysInOrder) {
  // Keys come out as matched then total, whatever the field values.
  EXPECT_EQ(json::compact(selftest::to_json({2, 4})), R"({"matched":2,"total":4})");
}

}  // namespace
