/*
 * Checks the word-error-rate code and the self-test score through tables of inputs and expected
 * results, with each row's label printed when a check fails. Normalisation is tested first,
 * because both scorers compare the normalised words, not the raw text. Next come the substitution,
 * deletion and insertion counts and the rate, then Arabic-versus-Urdu spelling and a long
 * generated text. The self-test score, its word cap and its JSON form come last.
 */
#include <orvane/core/selftest.hpp>
#include <orvane/core/wer.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;

namespace {

// One normalisation row: the raw input and the exact string normalize must return.
struct NormalizeCase {
  const char* label;
  const char* in;
  const char* out;
};

TEST(WerNormalize, Table) {
  const NormalizeCase cases[] = {
      {"case and runs of blanks", "Hello,  World!", "hello world"},
      {"punctuation only", "!\"'(),-.:;?[]`{}", ""},
      {"foreign punctuation",
       "\u060C\u061B\u061F\u06D4\u0964\u0965\u2013\u2014\u2026\u3001\u3002\uFF01\uFF0C\uFF1F", ""},
      {"typographic quotes, solidus, ampersand, digits stay", "\u201CA/B & 42\u2019\u2018\u201D",
       "\u201Ca/b & 42\u2019\u2018\u201D"},
      {"other ASCII marks stay", "a@b #c $d %e *f +g <h> =i \\j ^k _l |m ~n",
       "a@b #c $d %e *f +g <h> =i \\j ^k _l |m ~n"},
      {"hyphen splits nothing, joins the halves", "well-known", "wellknown"},
      {"white space of any kind, trimmed", "\u00A0 one\u2003two\tthree\n", "one two three"},
      {"canonical composition first", "e\u0301t\u00E9", "\u00E9t\u00E9"},
      {"full lower-casing", "STRASSE \u0130", "strasse i\u0307"},
      {"Arabic letters fold to Urdu", "\u064A\u0647\u0643", "\u06CC\u06C1\u06A9"},
      {"other Arabic letters untouched", "\u0628\u06D2\u0649", "\u0628\u06D2\u0649"},
      {"Urdu full stop removed mid-word", "\u06C1\u06D2\u06D4", "\u06C1\u06D2"},
  };
  for (const auto& c : cases) EXPECT_EQ(wer::normalize(c.in), c.out) << c.label;
}

// want is aggregate-initialised in the order substitutions, deletions, insertions,
// reference_words, rate, matching the checks below.
struct RateCase {
  const char* label;
  const char* reference;
  const char* hypothesis;
  wer::WordErrorRate want;
};

// The rate is total edits over reference words: "a" against "x y z" is 1 substitution plus 2
// insertions over 1 word, giving 3.0. An empty reference with any hypothesis words rates 1.0. When
// substituting and deleting-plus-inserting cost the same, the counts go to substitutions.
TEST(WordErrorRate, Table) {
  const RateCase cases[] = {
      {"both empty", "", "", {0, 0, 0, 0, 0.0}},
      {"empty reference", "", "two words", {0, 0, 2, 0, 1.0}},
      {"punctuation-only reference counts as empty", "...", "word", {0, 0, 1, 0, 1.0}},
      {"empty hypothesis", "a b c", "", {0, 3, 0, 3, 1.0}},
      {"identical after normalising", "Hello, World!", "hello world", {0, 0, 0, 2, 0.0}},
      {"one substitution", "a b c", "a x c", {1, 0, 0, 3, 1.0 / 3.0}},
      {"one insertion", "a b c", "a b c d", {0, 0, 1, 3, 1.0 / 3.0}},
      {"one deletion", "a b c", "a c", {0, 1, 0, 3, 1.0 / 3.0}},
      {"equal cost goes to substitutions",
       "the meeting is at noon",
       "the meeting is noon today",
       {2, 0, 0, 5, 0.4}},
      {"rate above one", "a", "x y z", {1, 0, 2, 1, 3.0}},
      {"insertion at the front", "b c", "a b c", {0, 0, 1, 2, 0.5}},
      {"deletion at the front", "a b c", "b c", {0, 1, 0, 3, 1.0 / 3.0}},
      {"total substitution then insertions", "a b", "x y z w", {2, 0, 2, 2, 2.0}},
  };
  for (const auto& c : cases) {
    const auto got = wer::word_error_rate(c.reference, c.hypothesis);
    EXPECT_EQ(got.substitutions, c.want.substitutions) << c.label;
    EXPECT_EQ(got.deletions, c.want.deletions) << c.label;
    EXPECT_EQ(got.insertions, c.want.insertions) << c.label;
    EXPECT_EQ(got.reference_words, c.want.reference_words) << c.label;
    EXPECT_DOUBLE_EQ(got.rate, c.want.rate) << c.label;
  }
}

// After folding and dropping the trailing Urdu full stop, all four words match, so the rate is
// zero.
TEST(WordErrorRate, ArabicAndUrduSpellingsCompareEqual) {
  // The same Urdu words with Arabic yeh, heh and kaf in the reference.
  const char* arabic = "\u06A9\u064A\u0627 \u06CC\u0647 \u0643\u062A\u0627\u0628 \u06C1\u06D2";
  const char* urdu = "\u06A9\u06CC\u0627 \u06CC\u06C1 \u06A9\u062A\u0627\u0628 \u06C1\u06D2\u06D4";
  const auto w = wer::word_error_rate(arabic, urdu);
  EXPECT_EQ(w.reference_words, 4u);
  EXPECT_DOUBLE_EQ(w.rate, 0.0);
}

TEST(WordErrorRate, TotalIsTheEditDistanceOnLongTexts) {
  // Every fourth word replaced, every seventh dropped: the counts must add up to the
  // known distance whatever way the walk splits them.
  std::string ref;
  std::string hyp;
  std::uint64_t edits = 0;
  // Worked count: 43 values of k are dropped and 75 are replaced, but 11 of them (k ≡ 17 mod 28)
  // hit both rules and are only dropped, so edits ends at 107.
  for (int k = 0; k < 300; ++k) {
    const std::string w = "w" + std::to_string(k);
    ref += w + " ";
    if (k % 7 == 3) {
      ++edits;
      continue;
    }
    if (k % 4 == 1) {
      hyp += "x" + std::to_string(k) + " ";
      ++edits;
    } else {
      hyp += w + " ";
    }
  }
  const auto w = wer::word_error_rate(ref, hyp);
  EXPECT_EQ(w.reference_words, 300u);
  EXPECT_EQ(w.substitutions + w.deletions + w.insertions, edits);
  EXPECT_EQ(w.insertions, 0u);
}

struct ScoreCase {
  const char* label;
  const char* expected;
  const char* heard;
  selftest::Score want;
};

// matched is the expected word count less substitutions and deletions; insertions are ignored. An
// empty expected text scores {0, 0}.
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
    // Word names cycle through 97 values, so the text repeats words; only the count matters here.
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
    // The cap is checked on both texts, and the message reports the count against the limit.
    EXPECT_EQ(got.error(), "too long to score: 2001 words (at most 2000)");
  }
  // Punctuation that normalises away does not count as words.
  EXPECT_TRUE(selftest::score(at_cap + std::string(5000, '.'), "a").has_value());
}

// Key order in the compact output is fixed: matched, then total.
TEST(SelfTestScore, JsonKeysInOrder) {
  EXPECT_EQ(json::compact(selftest::to_json({2, 4})), R"({"matched":2,"total":4})");
}

}  // namespace
