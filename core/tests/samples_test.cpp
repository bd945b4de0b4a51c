/*
 * Pins the stored sample sentences by language code. Each sentence is checked by exact text or its
 * two ends, by Unicode scalar count and by UTF-8 byte count. Lookup accepts only the exact codes
 * 'ur' and 'ar'. Case changes, region tags, padding, other codes and empty input all give no
 * value.
 */
#include <orvane/core/samples.hpp>
#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;

TEST(Samples, SentencesAreExact) {
  const auto ur = samples::get("ur");
  ASSERT_TRUE(ur.has_value());
  EXPECT_EQ(ur->code, "ur");
  EXPECT_EQ(unicode::scalar_count(ur->sentence), 189u);
  // The byte count exceeds the scalar count because Arabic-script letters take two UTF-8 bytes
  // each, while spaces take one.
  EXPECT_EQ(ur->sentence.size(), 338u);
  EXPECT_TRUE(ur->sentence.starts_with("ان کے دور میں روشنی"));
  EXPECT_TRUE(ur->sentence.ends_with("پہنچا جا سکتا تھا\u06D4"));
  const auto ar = samples::get("ar");
  ASSERT_TRUE(ar.has_value());
  EXPECT_EQ(ar->code, "ar");
  EXPECT_EQ(
      ar->sentence,
      "نصنع بيوتنا وملابسنا من النباتات. معظم الطعام الذي نتناوله من النباتات كذلك. بدون النباتات، لا يمكن "
      "للحيوانات البقاء");
  EXPECT_EQ(unicode::scalar_count(ar->sentence), 116u);
  EXPECT_EQ(ar->sentence.size(), 213u);
}

// No trimming or case folding happens before lookup, so 'ur ' and 'UR' both miss.
TEST(Samples, CodesAreExact) {
  for (std::string_view code : {"UR", "Ur", "ur-PK", "ur ", "AR", "en", "hi", "", "urd"})
    EXPECT_FALSE(samples::get(code).has_value()) << "'" << code << "'";
}
