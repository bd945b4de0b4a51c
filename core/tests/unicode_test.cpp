#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;

TEST(Unicode, DecodeReplacesBadBytes) {
  EXPECT_EQ(unicode::decode("a\xC3\xA9"), U"aé");
  EXPECT_EQ(unicode::decode("a\xFF"
                            "b"),
            U"a\uFFFDb");
  EXPECT_EQ(unicode::decode("\xE2\x82"), U"\uFFFD");                  // truncated sequence: one replacement
  EXPECT_EQ(unicode::decode("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_FALSE(unicode::is_alphabetic(unicode::kReplacement));
  EXPECT_TRUE(unicode::is_valid_utf8("\xEF\xBF\xBD"));
  EXPECT_FALSE(unicode::is_valid_utf8("\xC0\x80"));
  EXPECT_EQ(unicode::scalar_count("ہے۔"), 3u);
}

TEST(Unicode, PropertiesAndCaseMapping) {
  EXPECT_TRUE(unicode::is_alphabetic(U'ب'));
  EXPECT_FALSE(unicode::is_alphabetic(U'٣'));
  EXPECT_TRUE(unicode::is_numeric(U'٣'));  // Nd
  EXPECT_TRUE(unicode::is_numeric(U'Ⅻ'));  // Nl
  EXPECT_TRUE(unicode::is_numeric(U'½'));  // No
  EXPECT_EQ(unicode::general_category(U'،'), "Po");
  EXPECT_EQ(unicode::to_lower("İSTANBUL"), "i\u0307stanbul");
  EXPECT_EQ(unicode::to_lower("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(unicode::upper_of(U'ß'), U"SS");
  EXPECT_EQ(unicode::to_upper("ﬁx"), "FIX");
  EXPECT_EQ(unicode::nfc("e\u0301"), "é");
}

TEST(Unicode, TrimAndSplitsDiffer) {
  EXPECT_EQ(unicode::trim("\u00A0\u2003 a b\t\n\u3000"), "a b");
  EXPECT_EQ(unicode::trim("\u200B"), "\u200B");  // zero-width space is not White_Space
  using V = std::vector<std::string_view>;
  EXPECT_EQ(unicode::split_space_keep_empty(" a  b"), (V{"", "a", "", "b"}));
  EXPECT_EQ(unicode::split_space(" a  b\u00A0c"), (V{"a", "b\u00A0c"}));
  EXPECT_EQ(unicode::split_white_space(" a  b\u00A0c\n"), (V{"a", "b", "c"}));
}

TEST(Unicode, Utf16RoundTripAndLoneSurrogates) {
  EXPECT_EQ(unicode::to_utf16("a😀ب"), u"a\U0001F600ب");
  EXPECT_EQ(unicode::from_utf16(u"a\U0001F600ب"), "a😀ب");
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(unicode::from_utf16(lone), "x\uFFFDy");
  EXPECT_EQ(unicode::to_utf16("\xFF"), u"\uFFFD");
}
