/*
 * Checks the UTF-8 helpers on fixed examples: bad bytes turned into U+FFFD, properties, full case
 * mapping, NFC, trimming, the three splits and UTF-16 conversion. It then compares the fast
 * property answers with ICU for every code point, and the byte-level boundary helpers with a
 * reference built by decoding from the front.
 */
#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace orvane_core;

TEST(Unicode, DecodeReplacesBadBytes) {
  EXPECT_EQ(unicode::decode("a\xC3\xA9"), U"aé");
  // The literal is split so `\xFF` ends there; `\xFFb` would read the `b` as another hex digit.
  EXPECT_EQ(unicode::decode("a\xFF"
                            "b"),
            U"a\uFFFDb");
  EXPECT_EQ(unicode::decode("\xE2\x82"), U"\uFFFD");                  // truncated sequence: one replacement
  EXPECT_EQ(unicode::decode("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_FALSE(unicode::is_alphabetic(unicode::kReplacement));
  EXPECT_TRUE(unicode::is_valid_utf8("\xEF\xBF\xBD"));
  // An overlong two-byte encoding of NUL is refused even though it decodes to a real scalar.
  EXPECT_FALSE(unicode::is_valid_utf8("\xC0\x80"));
  // Three scalars in six bytes: the count is of code points, not bytes.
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
  // An upper mapping can expand to several scalars, which is why upper_of returns a string.
  EXPECT_EQ(unicode::upper_of(U'ß'), U"SS");
  EXPECT_EQ(unicode::to_upper("ﬁx"), "FIX");
  EXPECT_EQ(unicode::nfc("e\u0301"), "é");
}

TEST(Unicode, TrimAndSplitsDiffer) {
  // Trimming uses the White_Space property, so no-break, em and ideographic spaces go as well as
  // tab and newline.
  EXPECT_EQ(unicode::trim("\u00A0\u2003 a b\t\n\u3000"), "a b");
  EXPECT_EQ(unicode::trim("\u200B"), "\u200B");  // zero-width space is not White_Space
  using V = std::vector<std::string_view>;
  // Only the ASCII space separates here, and empty fields from the leading and doubled spaces are
  // kept.
  EXPECT_EQ(unicode::split_space_keep_empty(" a  b"), (V{"", "a", "", "b"}));
  EXPECT_EQ(unicode::split_space(" a  b\u00A0c"), (V{"a", "b\u00A0c"}));
  EXPECT_EQ(unicode::split_white_space(" a  b\u00A0c\n"), (V{"a", "b", "c"}));
}

TEST(Unicode, Utf16RoundTripAndLoneSurrogates) {
  EXPECT_EQ(unicode::to_utf16("a😀ب"), u"a\U0001F600ب");
  EXPECT_EQ(unicode::from_utf16(u"a\U0001F600ب"), "a😀ب");
  // A high surrogate with no low one after it becomes one U+FFFD; the letters around it survive.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(unicode::from_utf16(lone), "x\uFFFDy");
  EXPECT_EQ(unicode::to_utf16("\xFF"), u"\uFFFD");
}

// The properties answered without the database for common ranges give what it gives,
// for every code point; and a caseless character maps to itself.
TEST(Unicode, ShortcutsAgreeWithTheDatabase) {
  // All 0x110000 values, surrogates included; ASSERT stops at the first mismatch and prints it in
  // hex.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const auto u = static_cast<UChar32>(c);
    ASSERT_EQ(unicode::is_white_space(c), u_hasBinaryProperty(u, UCHAR_WHITE_SPACE) != 0) << std::hex << u;
    ASSERT_EQ(unicode::is_alphabetic(c), u_hasBinaryProperty(u, UCHAR_ALPHABETIC) != 0) << std::hex << u;
    if (unicode::is_caseless(c)) {
      ASSERT_TRUE(u_tolower(u) == u && u_toupper(u) == u) << std::hex << u;
    }
  }
}

// White space found from any byte, and a scalar's start found from its end, split the text
// exactly as decoding it from the front does, bad bytes included; trimming and splitting follow.
TEST(Unicode, BoundariesFromAnyByteMatchDecoding) {
  // The texts put multi-byte white space next to cut-off sequences, stray continuation bytes and
  // encoded surrogates, where a scan from an arbitrary byte could misjudge a boundary.
  const std::string texts[] = {
      "a\u2028b\u00A0 c\u3000", " \u1680x\u205F",          "a\xE2\x80 b",
      "\xE2\x80\xA8\xE2\x80",   "\x80\x80 \xC2\xA0\xC2",   "x\xED\xA0\x80 y",
      "\xF0\x9F\x98\x80\u0085", "\xC2\x85\xC2\x41 \xFF\t", "\u00A0\u2003",
      "ب\u0651 \u200B",
  };
  for (const std::string& s : texts) {
    std::vector<std::size_t> starts;  // of each scalar, by decoding from the front
    std::vector<bool> spaces;
    // No increment: next_scalar moves `i` past one scalar or one bad run, giving the reference
    // starts.
    for (std::size_t i = 0; i < s.size();) {
      starts.push_back(i);
      spaces.push_back(unicode::is_white_space(unicode::next_scalar(s, i)));
    }
    // A sentinel so `starts[k + 1]` exists for the last scalar.
    starts.push_back(s.size());
    // Starting past the end makes an all-white text trim to empty from both sides.
    std::size_t first_kept = s.size();
    std::size_t kept_end = 0;
    std::vector<std::string_view> words;
    std::size_t word = std::string::npos;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      const std::size_t at = starts[k];
      const std::size_t len = starts[k + 1] - at;
      EXPECT_EQ(unicode::scalar_start_before(s, starts[k + 1]), at) << k << " in " << s;
      for (std::size_t b = at; b < starts[k + 1]; ++b)
        EXPECT_EQ(unicode::white_space_length(s, b), b == at && spaces[k] ? len : 0) << b << " in " << s;
      if (!spaces[k]) {
        first_kept = std::min(first_kept, at);
        kept_end = starts[k + 1];
        if (word == std::string::npos) word = at;
      } else if (word != std::string::npos) {
        words.push_back(std::string_view(s).substr(word, at - word));
        word = std::string::npos;
      }
    }
    if (word != std::string::npos) words.push_back(std::string_view(s).substr(word));
    EXPECT_EQ(unicode::trim_start(s), std::string_view(s).substr(std::min(first_kept, s.size()))) << s;
    EXPECT_EQ(unicode::trim_end(s), std::string_view(s).substr(0, kept_end)) << s;
    EXPECT_EQ(unicode::split_white_space(s), words) << s;
  }
}
