/*
 * Runs a table through two bidi functions. bidi::is_mixed should report text that holds both
 * right-to-left and Latin letters. bidi::prepare_for_injection should return a wrapped copy for
 * only some of that text. The cases show that the first strong letter decides the wrapping, and
 * which scripts count on each side.
 */
#include <orvane/core/bidi.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;

namespace {

// mixed is what is_mixed should return; wrapped says whether prepare_for_injection should return a
// value.
struct BidiCase {
  const char* label;
  const char* text;
  bool mixed;
  bool wrapped;
};

TEST(Bidi, Table) {
  const BidiCase cases[] = {
      {"empty", "", false, false},
      {"Urdu then an English word", "\u0645\u06CC\u06BA email \u0628\u06BE\u06CC\u062C\u0648\u06BA", true,
       true},
      {"English with one Arabic word", "send \u0634\u0643\u0631\u0627 now", true, false},
      {"pure Urdu", "\u06CC\u06C1 \u06A9\u062A\u0627\u0628 \u06C1\u06D2\u06D4", false, false},
      {"pure English", "hello world", false, false},
      {"digits and punctuation before the first letter are skipped", "12, \"\u0633\u0644\u0627\u0645 ok",
       true, true},
      {"Arabic digits are right-to-left characters", "\u0661\u0662 ok", true, true},
      {"multiplication sign counts as Latin", "\u00D7\u0628", true, false},
      {"Hebrew is right-to-left", "\u05E9\u05DC\u05D5\u05DD hi", true, true},
      {"Arabic Extended-A", "\u08A0 x", true, true},
      {"presentation forms", "\uFEFB abc", true, true},
      {"Latin Extended Additional is neither", "\u1E25 \u0628", false, false},
      {"Greek is neither", "\u03B1 \u0628", false, false},
  };
  // The table shows wrapping only when the text is mixed and its first strong character is
  // right-to-left. English that holds one Arabic word is mixed, but it is not wrapped.
  for (const auto& c : cases) {
    EXPECT_EQ(bidi::is_mixed(c.text), c.mixed) << c.label;
    const auto got = bidi::prepare_for_injection(c.text);
    if (c.wrapped) {
      ASSERT_TRUE(got.has_value()) << c.label;
      // The wrapped form is the original text enclosed between the two control characters shown,
      // with nothing else changed.
      EXPECT_EQ(*got, std::string("\u202B") + c.text + "\u202C") << c.label;
    } else {
      EXPECT_FALSE(got.has_value()) << c.label;
    }
  }
}

}  // namespace
