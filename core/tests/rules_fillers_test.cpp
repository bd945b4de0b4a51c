/*
 * Table checks for three cleanup steps and two helpers: filler removal, spoken punctuation, edge
 * trimming of a word, and the check for a mark that repeats one already ending the output. Each
 * row is a TextCase of label, input and wanted text. Each loop calls one step directly on the
 * input and reports the label when the result differs. Latin and Arabic-script rows share the same
 * rules, including the Arabic comma.
 */
#include <orvane/core/rules.hpp>

#include <gtest/gtest.h>

#include "support/text_case.hpp"

#include <string>
#include <vector>

#include "cleanup/rules/steps.hpp"

using namespace orvane_core;

using Case = orvane_test::TextCase;

// Fillers go only as whole words or as whole phrases, so 'umbrella' and a lone 'i think' stay. A
// comma next to a dropped filler goes with it, before or after. 'matlab' is kept only right after
// 'mera', and input made only of fillers becomes empty.
TEST(RulesFillers, Removal) {
  const Case cases[] = {
      {"hesitations", "um I think uh we should", "I think we should"},
      {"filler with comma", "Hmm, okay", "okay"},
      {"comma before the filler goes", "so, um, we", "so we"},
      {"sorry is a filler", "sorry we go", "we go"},
      {"english phrase", "i mean it works", "it works"},
      {"urdu phrase", "کیا کہتے ہیں وہ", "وہ"},
      {"matlab after mera stays", "میرا مطلب یہ ہے", "میرا مطلب یہ ہے"},
      {"matlab otherwise goes", "اس کا مطلب", "اس کا"},
      {"matlab first goes", "مطلب یہ", "یہ"},
      {"only fillers", "um uh, hmm.", ""},
      {"arabic comma before a filler", "ہاں، امم ٹھیک", "ہاں ٹھیک"},
      {"filler inside a word stays", "umbrella", "umbrella"},
      {"half a phrase stays", "i think", "i think"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::remove_fillers(c.in), c.want) << c.label;
}

// Spoken names become marks set off by spaces. A name stays a word after 'a', 'the' or 'that', and
// the Urdu name stays after 'ek' or before a verb. Quotes or punctuation stuck to the name are
// dropped with it. A mark right after one that already ends the output is dropped, as
// redundant_after decides.
TEST(RulesFillers, SpokenPunctuation) {
  const Case cases[] = {
      {"comma", "hello comma world", "hello , world"},
      {"period and new line", "stop period new line next", "stop . \n next"},
      {"comma after a period is redundant", "hello period comma", "hello ."},
      {"colon after a question mark is redundant", "hello question mark colon", "hello ?"},
      {"article keeps it a word", "a comma", "a comma"},
      {"the period", "the period", "the period"},
      {"that colon", "that colon", "that colon"},
      {"punctuation attached goes", "ok Comma! fine", "ok , fine"},
      {"urdu comma", "یہ کاما ہے", "یہ ، ہے"},
      {"urdu after ek stays", "ایک کاما", "ایک کاما"},
      {"urdu before a verb stays", "کاما ڈالو", "کاما ڈالو"},
      {"urdu full stop", "بات فل سٹاپ", "بات ۔"},
      {"urdu quoted", "«کاما» ہے", "، ہے"},
      {"urdu question mark", "کیا سوالیہ نشان", "کیا ؟"},
      {"urdu new line", "ایک بات نئی لائن دوسری", "ایک بات \n دوسری"},
      {"paragraph", "new paragraph", "\n\n"},
      {"apostrophe", "rock apostrophe n roll", "rock ' n roll"},
      {"exclamation point", "wow exclamation point", "wow !"},
      {"full stop", "done full stop", "done ."},
      {"hyphen", "well hyphen known", "well - known"},
      {"semicolon after full stop is redundant", "end. semicolon", "end."},
      {"arabic comma after urdu stop", "بات۔ کاما", "بات۔"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::apply_spoken_punctuation(c.in), c.want) << c.label;
}

TEST(RulesFillers, EdgeTrimAndRedundancy) {
  const std::pair<const char*, const char*> trims[] = {
      {"«کاما»", "کاما"},
      {"کاما،", "کاما"},
      {"(Hello)!", "Hello"},
      {"...", ""},
      {"e\u0301", "e\u0301"},  // a Latin combining mark at the end stays
      {"\u0301x", "\u0301x"},  // and at the start
      {"بِ", "بِ"},              // Arabic vowel mark
  };
  // Punctuation, brackets and guillemets come off both ends, so '...' becomes empty, but combining
  // marks at either end are kept.
  for (const auto& [in, want] : trims) EXPECT_EQ(rules::edge_trimmed(in), want) << in;
  EXPECT_EQ(rules::edge_trimmed("\u2019x\u00BB"), "x");

  using Out = std::vector<std::string_view>;
  // Rows pin redundant_after. It is true after a word ending in '.' or '؟' for a comma or Arabic
  // semicolon. It is false for a second '.', after a word ending in a letter, and for an empty
  // list or an empty last word.
  EXPECT_TRUE(rules::steps::redundant_after(Out{"a."}, ","));
  EXPECT_TRUE(rules::steps::redundant_after(Out{"سوال؟"}, "\u061B"));
  EXPECT_FALSE(rules::steps::redundant_after(Out{"a."}, "."));
  EXPECT_FALSE(rules::steps::redundant_after(Out{"a"}, ","));
  EXPECT_FALSE(rules::steps::redundant_after(Out{}, ","));
  EXPECT_FALSE(rules::steps::redundant_after(Out{""}, ","));
}
