#include <orvane/core/json.hpp>
#include <orvane/core/selftest.hpp>

#include <gtest/gtest.h>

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

TEST(SelfTestScore, JsonKeysInOrder) {
  EXPECT_EQ(json::compact(selftest::to_json({2, 4})), R"({"matched":2,"total":4})");
}

}  // namespace
