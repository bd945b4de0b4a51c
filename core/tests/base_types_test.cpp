/*
 * Checks three base pieces. CoreError's display string and its optional user notice are tested,
 * where some errors carry no notice. The built-in sample sentences are tested by their exact
 * Unicode scalar count and byte size. unicode::scalar_count is the counter these rely on.
 */
#include <orvane/core/core_error.hpp>
#include <orvane/core/samples.hpp>
#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;

TEST(CoreErrorBase, DisplayAndNoticeInEnglish) {
  EXPECT_EQ(CoreError::audio("no default input device").display(), "audio: no default input device");
  // too_short and history errors give no notice, so nothing is shown to the user for them.
  EXPECT_EQ(CoreError::audio("x").notice(), "Microphone problem, nothing inserted");
  EXPECT_FALSE(CoreError::too_short().notice().has_value());
  EXPECT_FALSE(CoreError::history("disk").notice().has_value());
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Urdu).notice(), "Urdu needs a model, open Orvane");
  EXPECT_TRUE(CoreError::needs_multilingual_model(Language::Urdu).display().starts_with("Urdu needs a multilingual"));
}

TEST(SamplesBase, SentencesAreExact) {
  const auto ur = samples::get("ur");
  ASSERT_TRUE(ur.has_value());
  // The sentence has 189 scalars in 338 bytes, so most of its characters take more than one byte
  // in UTF-8.
  EXPECT_EQ(unicode::scalar_count(ur->sentence), 189u);
  EXPECT_EQ(ur->sentence.size(), 338u);
  EXPECT_TRUE(ur->sentence.ends_with("\u06D4"));
  const auto ar = samples::get("ar");
  ASSERT_TRUE(ar.has_value());
  EXPECT_EQ(unicode::scalar_count(ar->sentence), 116u);
  EXPECT_EQ(ar->sentence.size(), 213u);
  // The code lookup is case-sensitive, and a language without a sample, such as "hi", gets
  // nothing.
  EXPECT_FALSE(samples::get("UR").has_value());
  EXPECT_FALSE(samples::get("hi").has_value());
}
