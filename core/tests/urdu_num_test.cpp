/*
 * Table tests for turning Urdu number words into digits: format_line on single lines covering
 * units, hundreds and thousands, lakh and crore groups, clock times with quarter and half words,
 * dates, decimals and the punctuation around a word; format_urdu_numbers over several lines; and
 * the pieces it is made of, split_tok, unit_value, is_number_word and eval_cardinal. Each row's
 * label names the rule it checks.
 */
#include <orvane/core/urdu_num.hpp>

#include <gtest/gtest.h>

#include "support/text_case.hpp"

#include <limits>
#include <vector>

using namespace orvane_core;

using Case = orvane_test::TextCase;

TEST(UrduNum, Lines) {
  const Case cases[] = {
      {"unit word", "میں پانچ سیب لایا", "میں 5 سیب لایا"},
      {"ek alone stays", "ایک سیب", "ایک سیب"},
      {"ek with hundred", "ایک سو", "100"},
      {"two units, two runs", "پانچ چھ", "5 6"},
      {"nau alone stays", "نو", "نو"},
      {"nau hundred", "نو سو", "900"},
      {"noon stays", "دو پہر", "دو پہر"},
      {"two o'clock", "دو بجے", "2 بجے"},
      {"hundred alone stays", "سو", "سو"},
      {"thousand alone stays", "ہزار", "ہزار"},
      {"hundred and five", "سو اور پانچ", "105"},
      {"five and six", "پانچ اور چھ", "11"},
      {"and at the end", "پانچ اور", "5 اور"},
      {"five and hundred", "پانچ اور سو", "500"},
      {"brackets", "(پانچ)", "(5)"},
      {"arabic comma", "پانچ،", "5،"},
      {"half past", "ساڑھے پانچ بجے", "5:30 بجے"},
      {"plus a half", "ساڑھے پانچ", "5.5"},
      {"minutes past", "بارہ بج کر پینتالیس منٹ", "12:45"},
      {"minutes padded", "پانچ بج کر دس منٹ۔", "5:10۔"},
      {"first of a month", "یکم جنوری", "1 جنوری"},
      {"first date", "پہلی تاریخ", "1 تاریخ"},
      {"first date with suffix", "پہلی، تاریخوں", "1 تاریخوں"},
      {"decimal too big", "پانچ اعشاریہ پچیس", "5 اعشاریہ 25"},
      {"decimal", "پانچ اعشاریہ تین", "5.3"},
      {"thousand", "ایک ہزار", "1,000"},
      {"lakh", "دس لاکھ", "10 لاکھ"},
      {"only two before thousand makes a year", "ایک ہزار پانچ", "1,005"},
      {"year 2024", "دو ہزار چوبیس", "2024"},
      {"year 1999", "انیس سو ننانوے", "1999"},
      {"three thousand", "تین ہزار", "3,000"},
      {"twelve thousand three hundred", "بارہ ہزار تین سو", "12,300"},
      {"five hundred", "پانچ سو", "500"},
      {"crore and lakh", "دو کروڑ پچاس لاکھ", "2 کروڑ 50 لاکھ"},
      {"lakh groups", "پانچ لاکھ بیس ہزار تین سو", "5 لاکھ 20 ہزار 300"},
      {"lakh group suffix", "دس لاکھ، بس", "10 لاکھ، بس"},
      {"quarter past", "سوا پانچ بجے", "5:15 بجے"},
      {"quarter to one", "پونے ایک بجے", "12:45 بجے"},
      {"quarter to six", "پونے چھ بجے،", "5:45 بجے،"},
      {"quarter to zero", "پونے صفر بجے", "11:45 بجے"},
      {"one and a half", "ڈیڑھ بجے", "1:30 بجے"},
      {"two and a half", "ڈھائی بجے", "2:30 بجے"},
      {"baj without kar", "پانچ بج گئے", "5 بج گئے"},
      {"baj at the end, suffix dropped", "پانچ بج۔", "5 بج"},
      {"alternative spelling", "چوّن", "54"},
      {"white space collapsed", "ایک  \t سیب", "ایک سیب"},
      {"no tokens", "  ", "  "},
      {"urdu question mark is no edge", "پانچ؟", "پانچ؟"},
      {"latin untouched", "five apples", "five apples"},
  };
  // The label is streamed only on failure, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(urdu_num::format_line(c.in), c.want) << c.label;
}

TEST(UrduNum, LinesAreConvertedApart) {
  // Lines are converted on their own: the trailing "and" on the second line joins nothing from the
  // next line, and the empty line survives.
  EXPECT_EQ(urdu_num::format_urdu_numbers("پانچ\nسو اور\n\nچھ"), "5\nسو اور\n\n6");
  // Empty input comes back empty.
  EXPECT_EQ(urdu_num::format_urdu_numbers(""), "");
}

TEST(UrduNum, Pieces) {
  // Edge punctuation is peeled into prefix and suffix around the core word.
  const auto t = urdu_num::split_tok("«(پانچ)،»");
  EXPECT_EQ(t.prefix, "");  // « is no edge punctuation
  const auto u = urdu_num::split_tok("(\"پانچ\")،");
  EXPECT_EQ(u.prefix, "(\"");
  EXPECT_EQ(u.core, "پانچ");
  EXPECT_EQ(u.suffix, "\")،");
  // Text made only of punctuation goes wholly to the prefix, leaving core and suffix empty.
  const auto all = urdu_num::split_tok("..");
  EXPECT_EQ(all.prefix, "..");
  EXPECT_EQ(all.core, "");
  EXPECT_EQ(all.suffix, "");

  // unit_value covers single words from 0 to 99; a multiplier word such as the hundred word has no
  // unit value.
  EXPECT_EQ(urdu_num::unit_value("صفر"), 0u);
  EXPECT_EQ(urdu_num::unit_value("ننانوے"), 99u);
  EXPECT_EQ(urdu_num::unit_value("چھبیس"), 26u);
  EXPECT_EQ(urdu_num::unit_value("سو"), std::nullopt);
  // The word for "and" is not a number word, though format_line uses it to add ("five and six"
  // gives 11).
  EXPECT_TRUE(urdu_num::is_number_word("ارب"));
  EXPECT_FALSE(urdu_num::is_number_word("اور"));

  using W = std::vector<std::string_view>;
  // A multiplier scales what came before it: 2 × 1000 + 24 = 2024 and 3 × 100 + 5 = 305.
  EXPECT_EQ(urdu_num::eval_cardinal(W{"دو", "ہزار", "چوبیس"}), 2024u);
  EXPECT_EQ(urdu_num::eval_cardinal(W{"تین", "سو", "پانچ"}), 305u);
  // A bare hundred counts as 100, while a bare thousand gives 0.
  EXPECT_EQ(urdu_num::eval_cardinal(W{"سو"}), 100u);
  // A lakh is 100,000: 5 × 100,000 + 20 × 1000 = 520,000.
  EXPECT_EQ(urdu_num::eval_cardinal(W{"پانچ", "لاکھ", "بیس", "ہزار"}), 520000u);
  EXPECT_EQ(urdu_num::eval_cardinal(W{"ہزار"}), 0u);
  // Twenty hundreds would be 100^20, far past 2^64, so the result saturates at the largest uint64
  // instead of wrapping.
  const W huge(20, "سو");
  EXPECT_EQ(urdu_num::eval_cardinal(huge), std::numeric_limits<std::uint64_t>::max());
}
