/*
 * Tests the closed-set steps for calendar words (weekdays, months and relative days such as today)
 * on their own. correct_closed_sets drops a word that a marker such as or no, sorry or i mean
 * replaces with another word of the same set. capitalise_closed_sets upper-cases those words, and
 * ambiguous month names only when there is date context. The predicates behind both steps are
 * checked directly.
 */
#include <orvane/core/rules.hpp>

#include <gtest/gtest.h>

#include "support/text_case.hpp"

#include "cleanup/rules/steps.hpp"

using namespace orvane_core;

using Case = orvane_test::TextCase;

// The rows show the limits: the two words must differ and share a set, a marker needs a word after
// it, a bridge word like on goes only when a set word follows, and empty pieces between spaces are
// dropped.
TEST(RulesClosedSets, Corrections) {
  const Case cases[] = {
      {"weekday to weekday", "meet monday or no tuesday", "meet tuesday"},
      {"month to month", "march sorry april", "april"},
      {"bridge word dropped with the corrected word", "on monday or no on tuesday at 5", "on tuesday at 5"},
      {"chained markers", "monday sorry or no tuesday", "tuesday"},
      {"corrected twice", "monday or no friday or no sunday", "sunday"},
      {"relative days", "today i mean tomorrow", "tomorrow"},
      {"different sets", "today i mean january", "today i mean january"},
      {"marker at the end", "monday or no", "monday or no"},
      {"equal keys", "monday no monday", "monday no monday"},
      {"numbers are not calendar words", "5 or no 6", "5 or no 6"},
      {"punctuation and case", "Monday, or no... Tuesday!", "Tuesday!"},
      {"two-word marker", "friday make it saturday", "saturday"},
      {"bridge without a set word after", "monday or no on time", "monday or no on time"},
      {"bridge at the end", "monday or no on", "monday or no on"},
      {"not a bridge word", "monday rather with tuesday", "monday rather with tuesday"},
      {"weekday with digits", "monday2 or no tuesday", "monday2 or no tuesday"},
      {"empty pieces dropped", "  monday  actually  tuesday ", "tuesday"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::correct_closed_sets(c.in), c.want) << c.label;
}

// May, march and august stay lower case unless they come after in, mid or a number, or before an
// ordinal or a year; unlike correction, double spaces survive.
TEST(RulesClosedSets, Capitals) {
  const Case cases[] = {
      {"weekday", "see you on monday, ok", "see you on Monday, ok"},
      {"bracketed", "(friday)", "(Friday)"},
      {"ambiguous after a context word", "in may", "in May"},
      {"ambiguous before an ordinal", "may 5th", "May 5th"},
      {"ambiguous after a number", "5 march", "5 March"},
      {"verb may", "we may go", "we may go"},
      {"verb march", "they march on", "they march on"},
      {"mid august", "mid august", "mid August"},
      {"year after", "august 2024", "August 2024"},
      {"not an ordinal", "may 5x", "may 5x"},
      {"month", "in january and february", "in January and February"},
      {"already capital", "MONDAY", "MONDAY"},
      {"empty pieces kept", "monday  june", "Monday  June"},
      {"other scripts untouched", "پیر monday", "پیر Monday"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::capitalise_closed_sets(c.in), c.want) << c.label;
}

TEST(RulesClosedSets, Predicates) {
  EXPECT_TRUE(rules::same_closed_set("Monday,", "TUESDAY"));
  EXPECT_FALSE(rules::same_closed_set("monday", "Monday!"));
  EXPECT_FALSE(rules::same_closed_set("monday", "may"));
  EXPECT_TRUE(rules::same_closed_set("today", "yesterday"));
  // A date number is ASCII digits with an optional single ordinal ending such as st, rd or th in
  // any case, and a trailing comma is allowed; Arabic-Indic digits, a bare suffix and empty text
  // fail.
  const std::pair<const char*, bool> dates[] = {{"2024", true},  {"99th", true}, {"1st,", true},
                                                {"3RD", true},   {"5x", false},  {"th", false},
                                                {"5sts", false}, {"", false},    {"٣", false}};
  for (const auto& [w, want] : dates) EXPECT_EQ(rules::is_date_number(w), want) << w;
  EXPECT_EQ(rules::steps::capitalise_word("«élan"), "«Élan");
  EXPECT_EQ(rules::steps::capitalise_word("ßa"), "Sa");  // first character of the mapping only
  EXPECT_EQ(rules::steps::capitalise_word("12"), "12");
}
