/*
 * Checks the time formatter, the numeric correction step and the digit-suffix splitter. Each
 * TextCase row gives input and wanted text; rows that should not change repeat the input.
 * format_times needs context around a number before rewriting it. correct_numbers drops a number
 * the speaker took back with a marker, keeping the replacement.
 */
#include <orvane/core/rules.hpp>

#include <gtest/gtest.h>

#include "support/text_case.hpp"

#include "cleanup/rules/steps.hpp"

using namespace orvane_core;

using Case = orvane_test::TextCase;

// A word becomes H:MM only with context. Either the word before is 'at' or another context word
// such as 'by', 'from', 'till' or 'around', or the next word is am/pm. A dot form needs two minute
// digits, minutes under 60 and an hour under 25. A slash form needs 'at' or a day half.
// Run-together digits split as 3 → H:MM and 4 → HH:MM. Five digits or minutes over 59 are left
// alone.
TEST(RulesTimes, ClockTimes) {
  const Case cases[] = {
      {"dot after at", "meet at 5.30", "meet at 5:30"},
      {"run together after at", "at 530", "at 5:30"},
      {"four digits with comma", "by 1145, please", "by 11:45, please"},
      {"two times", "from 9.15 till 10.45", "from 9:15 till 10:45"},
      {"first word before pm", "5.30 pm", "5:30 pm"},
      {"run together before pm", "530 pm", "5:30 pm"},
      {"slash after at", "at 5/30", "at 5:30"},
      {"slash without context", "on 5/30", "on 5/30"},
      {"slash needs at or a day half", "around 7/45", "around 7/45"},
      {"dot after another context word", "around 7.45", "around 7:45"},
      {"hour too big", "at 25.30", "at 25.30"},
      {"minutes too big", "at 5.75", "at 5.75"},
      {"one minute digit", "at 5.3", "at 5.3"},
      {"year reads as a time", "at 2024", "at 20:24"},
      {"three-digit hour falls back", "at 123.45", "at 1:23.45"},
      {"no context", "it costs 5.30", "it costs 5.30"},
      {"single word", "5.30", "5.30"},
      {"leading zero kept", "at 05.30", "at 05:30"},
      {"suffix kept", "at 5.30pm, ok", "at 5:30pm, ok"},
      {"first word needs a day half next", "5.30pm, ok", "5.30pm, ok"},
      {"run together leading zero", "at 0930", "at 09:30"},
      {"day half next after other word", "call 7.15 AM", "call 7:15 AM"},
      {"run together minutes too big", "at 575", "at 575"},
      {"five digits", "at 12345", "at 12345"},
      {"empty pieces kept", "at  5.30", "at  5.30"},
      {"prefix before the hour", "at (5.30", "at (5.30"},
  };
  // Worked trace: 'at 123.45' fails as a dot time because 123 is no hour, so split_digits_suffix
  // gives '123' and '.45'. Three digits read as 1:23 and the suffix is kept, giving '1:23.45'. In
  // 'at  5.30' the empty piece between the spaces is the word before, so nothing changes.
  for (const auto& c : cases) EXPECT_EQ(rules::steps::format_times(c.in), c.want) << c.label;
}

// Old number, marker, new number: the old number and marker go. Only Urdu markers and 'oh wait'
// count; 'or no' does not, and the longest marker is matched first. Unit words after both numbers
// must agree. Up to two words may sit before the new number and are kept; three are too far.
// Commas around the marker and on the word before the old number are stripped. The old number must
// be written in digits.
TEST(RulesTimes, NumericCorrections) {
  const Case cases[] = {
      {"urdu no", "5 نہیں 6", "6"},
      {"oh wait with commas", "5, oh wait, 6 apples", "6 apples"},
      {"no comma on the word before", "costs 5, oh wait 6", "costs 6"},
      {"comma on the word before goes", "costs, 5 oh wait 6", "costs 6"},
      {"unit words agree", "5 pm نہیں 6 pm", "6 pm"},
      {"unit words differ", "5 pm نہیں 6 am", "5 pm نہیں 6 am"},
      {"words kept before the new number", "5 oh wait make it 6", "make it 6"},
      {"marker at the end", "5 نہیں", "5 نہیں"},
      {"one word between", "5 نہیں بھائی 6", "بھائی 6"},
      {"english markers do not apply", "5 or no 6", "5 or no 6"},
      {"longest marker first", "5 ارے نہیں معاف کیجیے گا 6", "6"},
      {"punctuation on the marker", "5، نہیں، 6", "6"},
      {"arabic comma stripped", "قیمت، 5 نہیں 6", "قیمت 6"},
      {"numbers with marks", "$1,200 oh wait $1,300", "$1,300"},
      {"too far to the new number", "5 نہیں a b c 6", "5 نہیں a b c 6"},
      {"not a number", "پانچ نہیں 6", "پانچ نہیں 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::correct_numbers(c.in), c.want) << c.label;
}

TEST(RulesTimes, DigitSplit) {
  using P = std::pair<std::string_view, std::string_view>;
  // The leading run of ASCII digits splits from the rest. With no leading ASCII digit the whole
  // word is the suffix, Arabic-Indic digits included.
  EXPECT_EQ(rules::split_digits_suffix("530pm"), (P{"530", "pm"}));
  EXPECT_EQ(rules::split_digits_suffix("pm"), (P{"", "pm"}));
  EXPECT_EQ(rules::split_digits_suffix("٥٣"), (P{"", "٥٣"}));  // ASCII digits only
  EXPECT_EQ(rules::split_digits_suffix(""), (P{"", ""}));
}
