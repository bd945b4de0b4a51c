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

TEST(SelfTestScore, TextsBeyondTheWordCapAreRefusedOnEitherSide) {
  const auto words = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "w" + std::to_string(i % 97) + " ";
    return s;
  };
  const std::string at_cap = words(wer::MAX_WORDS);
  const std::string over = words(wer::MAX_WORDS + 1);
  const auto fits = selftest::score(at_cap, at_cap);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(*fits, (selftest::Score{wer::MAX_WORDS, wer::MAX_WORDS}));
  for (const auto& [expected, heard] :
       {std::pair{over, std::string("a")}, std::pair{std::string("a"), over}}) {
    const auto got = selftest::score(expected, heard);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "too long to score: 2001 words (at most 2000)");
  }
  // Punctuation that normalises away does not count as words.
  EXPECT_TRUE(selftest::score(at_cap + std::string(5000, '.'), "a").has_value());
}

TEST(SelfTestScore, JsonKeysInOrder) {
  EXPECT_EQ(json::compact(selftest::to_json({2, 4})), R"({"matched":2,"total":4})");
}

}  // namespace
