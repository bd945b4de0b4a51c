/*
 * Checks rules::apply, the whole cleanup pipeline, by exact output for a given text, dictionary
 * and set of rule switches: all on, all off, and one at a time. Further tests pin the order of
 * steps: the dictionary pass feeds the spoken-word steps, and a stray comma before a filler goes
 * with the filler. The white-space, punctuation and capital passes run whatever the switches say,
 * and some of them are also called directly.
 */
#include <orvane/core/rules.hpp>

#include <gtest/gtest.h>

#include "cleanup/rules/steps.hpp"

using namespace orvane_core;
using dictionary::Dictionary;
using dictionary::Entry;

namespace {

struct Case {
  const char* label;
  const char* in;
  const char* want;
};

// Value-initialised; the AllSwitchesOn rows expect fillers dropped, spoken marks written and
// spoken numbers turned into digits, so the defaults enable every rule.
constexpr rules::RuleSwitches kAllOn{};
// Field order, as the single-switch calls below show: filler removal first, spoken punctuation
// second.
constexpr rules::RuleSwitches kAllOff{false, false, false};

}  // namespace

TEST(RulesApply, AllSwitchesOn) {
  const Dictionary seed = Dictionary::seed();
  const Case cases[] = {
      {"empty", "", ""},
      {"white space only", " \t\n\u00A0", ""},
      {"white space collapsed", "hello   world\n\tagain", "Hello world again"},
      {"dot run", "so... we go", "So we go"},
      {"decimal kept, sentence capital", "version 3.5 is out. next one", "Version 3.5 is out. Next one"},
      {"space before comma", "hello , world", "Hello, world"},
      {"doubled commas", "wait ,, what", "Wait, what"},
      {"leading junk", ", ; hello", "Hello"},
      {"leading colon", ": hi", "Hi"},
      {"sentence marks", "ok! fine? yes. no", "Ok! Fine? Yes. No"},
      {"digit blocks the capital", "3 apples. 2 pears", "3 apples. 2 pears"},
      {"umlaut", "ärger", "Ärger"},
      {"sharp s", "ß", "SS"},
      {"spoken new line", "stop period new line next", "Stop.\nNext"},
      {"spoken comma", "hello comma world", "Hello, world"},
      {"urdu full stop", "بات فل سٹاپ", "بات۔"},
      {"dictionary", "hello orvain, world", "Hello Orvane, world"},
      {"fillers and correction", "um meet on monday or no on tuesday at 530", "Meet on Tuesday at 5:30"},
      {"filler sorry after a correction", "march sorry april sorry", "April"},
      {"urdu numbers then a correction", "پانچ نہیں چھ سیب", "6 سیب"},
      {"urdu clock time", "ساڑھے پانچ بجے", "5:30 بجے"},
      {"only fillers", "um uh", ""},
      {"paragraph", "one new paragraph two", "One\n\nTwo"},
      {"apostrophe keeps its spaces", "rock apostrophe n roll", "Rock ' n roll"},
      {"quote blocks the capital", "\"hello\" he said", "\"hello\" he said"},
      {"non-ascii space is collapsed first", "a.\u00A0b", "A. B"},
      {"abbreviation", "e.g. this", "E.g. This"},
      {"devanagari danda", "नमस्ते ।", "नमस्ते।"},
      {"month capital in a date", "see you in may 5th", "See you in May 5th"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::apply(c.in, seed, kAllOn), c.want) << c.label;
}

// Even with every switch off, sentence capitals still apply, as the leading Um shows.
TEST(RulesApply, SwitchesOff) {
  const Dictionary seed = Dictionary::seed();
  EXPECT_EQ(rules::apply("um hello comma new line at 5.30", seed, kAllOff),
            "Um hello comma new line at 5.30");
  EXPECT_EQ(rules::apply("monday or no tuesday", seed, kAllOff), "Tuesday");  // always on
  EXPECT_EQ(rules::apply("5 نہیں 6 at 530", seed, kAllOff), "5 نہیں 6 at 530");
  EXPECT_EQ(rules::apply("پانچ سیب", seed, kAllOff), "پانچ سیب");
  rules::RuleSwitches only_fillers{true, false, false};
  EXPECT_EQ(rules::apply("um comma", seed, only_fillers), "Comma");
  rules::RuleSwitches only_punctuation{false, true, false};
  EXPECT_EQ(rules::apply("um comma", seed, only_punctuation), "Um,");
}

// In ok , um comma the stray comma and um both go, so the spoken comma follows ok and becomes a
// mark on it; after the word the, the spoken comma stays a word.
TEST(RulesApply, CommaStrippedBeforeAFillerLeavesNoWordForTheNextStep) {
  const Dictionary none;
  const Case cases[] = {
      {"mark after the word before", "ok , um comma", "Ok,"},
      {"guard word before", "the , um comma", "The comma"},
      {"plain text", "hello , um world", "Hello world"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::apply(c.in, none, kAllOn), c.want) << c.label;
  // With no word step after the fillers, the emptied word still holds its place.
  const rules::RuleSwitches only_fillers{true, false, false};
  EXPECT_EQ(rules::apply("hello , um world", none, only_fillers), "Hello  world");
}

TEST(RulesApply, DictionaryRunsBeforeTheWordSteps) {
  // A canonical spelling that is itself a spoken word is seen by the later steps.
  const Dictionary d{{Entry{"comma", {"karma"}}, Entry{"Kube", {"cube"}}}};
  // The dictionary first rewrites karma to comma, and the spoken-punctuation step then turns that
  // into a mark, giving Good,.
  EXPECT_EQ(rules::apply("good karma", d, kAllOn), "Good,");
  EXPECT_EQ(rules::apply("a cube... ok", d, kAllOn), "A Kube ok");
  EXPECT_EQ(rules::apply("good karma", Dictionary{}, kAllOn), "Good karma");
}

// Every call here uses kAllOff or only fillers, so these punctuation and white-space repairs run
// regardless of the switches.
TEST(RulesApply, FixUpPasses) {
  const Dictionary none;
  EXPECT_EQ(rules::apply("a ,,, b", none, kAllOff), "A, b");
  EXPECT_EQ(rules::apply("x ؟ y ، z ۔", none, kAllOff), "X؟ y، z۔");
  // Only the space before each mark and a repeated comma go, so the marks keep their order and .,
  // and ,; survive.
  EXPECT_EQ(rules::apply("x . , y ,, ; z", none, kAllOff), "X., y,; z");
  EXPECT_EQ(rules::apply("a \u00A0, b", none, kAllOff), "A, b");
  EXPECT_EQ(rules::apply("...a.. b..", none, kAllOff), "A b");
  // An emptied word beside a line feed leaves two spaces there: one goes on each side.
  const Dictionary line_feed{{Entry{"\n", {"nl"}}}};
  const rules::RuleSwitches only_fillers{true, false, false};
  // In a , um nl b the emptied slot keeps its space before the line feed, while b after it still
  // takes a capital; the next call mirrors this on the other side.
  EXPECT_EQ(rules::apply("a , um nl b", line_feed, only_fillers), "A \nB");
  EXPECT_EQ(rules::apply("a nl , um b", line_feed, only_fillers), "A\n B");
  EXPECT_EQ(rules::apply("a , um nl , um b", line_feed, only_fillers), "A \n B");
  EXPECT_EQ(rules::collapse_whitespace("\u3000 a\u2028b  c\r\n"), "a b c");
  EXPECT_EQ(rules::collapse_whitespace(""), "");
}

// Calls steps::capitalise_sentences directly: a capital is owed at the start, after a line feed,
// and after . ! ? once white space follows; the rows show what keeps or cancels that owed capital.
TEST(RulesApply, SentenceCapitals) {
  const Case cases[] = {
      {"first letter", "hello", "Hello"},
      {"after line feed", "a\nb", "A\nB"},
      {"tab keeps the flag", "!\tb", "!\tB"},
      {"full stop at the end", "a.", "A."},
      {"full stop then letter", "a.b", "A.b"},
      {"arabic stop does not set", "ہے۔ b", "ہے۔ b"},
      {"caseless letter clears", "ب a", "ب a"},
      {"bracket clears", "(a", "(a"},
      {"question mark", "why? because", "Why? Because"},
      {"full stop before a non-ascii space", "a.\u00A0b", "A.\u00A0B"},
      {"full stop before a zero-width space", "a.\u200Bb", "A.\u200Bb"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::steps::capitalise_sentences(c.in), c.want) << c.label;
}
