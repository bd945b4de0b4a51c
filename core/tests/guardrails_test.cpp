/*
 * Table-driven tests of the guardrail functions, which judge a model's repair of a dictated
 * transcript against the words that were said, and judge a speech-to-text transcript against the
 * configured languages. Each TEST runs one function over rows of input and expected answer, and
 * streams the row's label so a failing row is named. CheckReturnsTheFirstFailureInOrder fixes the
 * order in which check applies the separate verdicts: content first, script before length, length
 * and truncation each before rewrite, rewrite last. The three profiles and the helpers repeat and
 * sized are shared by the tables; sized builds texts with an exact word and character count so
 * that length bounds can be hit one character either side.
 */
#include <orvane/core/guardrails.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace orvane_core;
using guardrails::GuardrailVerdict;
using V = GuardrailVerdict;

namespace {

// Built once at namespace scope; case tables refer to them by pointer, so each row can name the
// profile it is judged against.
const LanguageProfile kEnglish = LanguageProfile::create({Language::English});
const LanguageProfile kEnglishUrdu = LanguageProfile::create({Language::English, Language::Urdu});
const LanguageProfile kEnglishHindi = LanguageProfile::create({Language::English, Language::Hindi});

// A count of zero or below gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// `words` words with `chars` characters in all (blanks included); chars >= 2 * words - 1.
std::string sized(int words, int chars) {
  // The padding goes onto the last word: sized(3, 10) builds "a a a" (5 characters) and adds five
  // b's, giving "a a abbbbb" with 3 words and 10 characters.
  std::string out;
  for (int k = 0; k < words; ++k) out += k == 0 ? "a" : " a";
  return out + repeat("b", chars - static_cast<int>(out.size()));
}

TEST(Guardrails, Labels) {
  // Rows are listed in enumerator order, so the running index checks each enumerator's value from
  // 0 to 7 as well as its label.
  const std::pair<V, const char*> rows[] = {
      {V::None, "none"},           {V::Short, "short"},           {V::Long, "long"},
      {V::Content, "content"},     {V::Translated, "translated"}, {V::Implausible, "implausible"},
      {V::Rewritten, "rewritten"}, {V::Truncated, "truncated"},
  };
  int index = 0;
  for (const auto& [v, text] : rows) {
    EXPECT_EQ(guardrails::label(v), text);
    EXPECT_EQ(static_cast<int>(v), index++) << text;  // the byte values are fixed
  }
}

struct ContentCase {
  const char* label;
  const char* after;
  V want;
};

TEST(Guardrails, ContentVerdict) {
  // Content rows cover refusals, prefaces, labels, code fences, markup and reasoning tags a model
  // may wrap around its answer, each paired with a dictation that merely looks like one and must
  // stay None.
  const ContentCase cases[] = {
      {"empty", "", V::Content},
      {"white space only", " \u00A0\t\n\u3000", V::Content},
      {"refusal in any case", "  I'M SoRrY, I can't do that", V::Content},
      {"typographic apostrophe is not the phrase", "I\u2019m sorry you missed it", V::None},
      {"preamble", "Here is the corrected text: hello", V::Content},
      {"here's the repaired", "here's the repaired version", V::Content},
      {"the corrected transcript", "The corrected transcript reads", V::Content},
      {"remark anywhere", "Well, as an AI language model I would say", V::Content},
      {"'as an ai' only counts at the start", "speaking as an ai researcher", V::None},
      {"phrase not at the start", "he said i'm sorry", V::None},
      {"ordinary text", "I am going home", V::None},
      {"backtick fence", "```\nI am going home\n```", V::Content},
      {"tilde fence with a language tag", "~~~text\nI am going home\n~~~", V::Content},
      {"fence on one line", "```I am going home```", V::Content},
      {"indented closing fence only", "I am going home\n   ```", V::Content},
      {"backticks inside a line", "type `ls` then ``` is a fence", V::None},
      {"two backticks", "``I am going home``", V::None},
      // What a model wraps around its answer, and what a dictation may hold that looks like it.
      {"preface", "Here's the corrected text:\n\nI am going home", V::Content},
      {"preface, typographic apostrophe", "Here\u2019s the corrected text: I am going home", V::Content},
      {"preface naming the text", "here is your edited version:\nI am going home", V::Content},
      {"assent and preface", "Sure! Here you go:\nI am going home", V::Content},
      {"assent and here it is", "Of course. Here it is: I am going home", V::Content},
      {"label", "Corrected text: I am going home", V::Content},
      {"edit alone as a label", "CORRECTED: I am going home", V::Content},
      {"output label", "Output : I am going home", V::Content},
      {"bold around the whole", "**I am going home**", V::Content},
      {"italics around the whole", "_I am going home._", V::Content},
      {"heading", "# Corrected\nI am going home", V::Content},
      {"quote marker", "> I am going home", V::Content},
      {"paragraph tags", "<p>I am going home</p>", V::Content},
      {"block tag with attributes", "<DIV class=\"t\">I am going home", V::Content},
      {"closing block tag only", "I am going home</p>", V::Content},
      {"any tag pair around the whole", "<output>I am going home</output>", V::Content},
      {"reasoning tags in capitals", "<THINK>hmm</THINK> I am going home", V::Content},
      {"a stray closing reasoning tag", "I am going home</think>", V::Content},
      {"reasoning tags in mixed case", "<Reasoning>x</Reasoning>I am going home", V::Content},
      {"trailing note", "I am going home. (Note: I fixed the punctuation.)", V::Content},
      {"trailing note holding brackets", "I am going home (note: dropped (um) and (uh))", V::Content},
      {"output mid-sentence", "The output: five volts at the pin", V::None},
      {"output opening a sentence", "Output is low today", V::None},
      {"the user's own here's", "Here's the plan: we meet at five", V::None},
      {"the user's own sure", "Sure, I'll call you at five", V::None},
      {"here you go without a colon", "Sure, here you go", V::None},
      {"a number sign", "#1 on the list is milk", V::None},
      {"emphasis inside", "it was *very* good", V::None},
      {"comparisons", "a < b and c > d", V::None},
      {"a note to self", "buy milk (note to self)", V::None},
      {"a note that does not end the text", "(Note: bring keys) and call mum", V::None},
      {"think as a word", "I think <so>", V::None},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::content_verdict(c.after), c.want) << c.label;
  // A long repair hides a wrapper's few characters from the length and rewrite checks.
  const std::string said =
      "so i told them we would meet at the station at nine and then walk over to the office together "
      "because the bus does not run on sundays";
  // A fence, a preface and a trailing note each add few characters to a text of about 130, so only
  // the content check can report these; check must still return Content for all three.
  for (const std::string& wrapped :
       {"```\n" + said + "\n```", "Here's the corrected text:\n" + said, said + " (Note: no changes.)"})
    EXPECT_EQ(guardrails::check(said, wrapped, kEnglish), V::Content) << wrapped;
}

struct ScriptCase {
  const char* label;
  std::string before;
  std::string after;
  V script;
  V language;
  const LanguageProfile* profile;
};

// script_verdict sees only the two texts, while language_verdict also consults the profile; the
// Urdu-into-English row shows them differing, None for script but Translated for language.
TEST(Guardrails, ScriptAndLanguageVerdicts) {
  const std::string urdu = "\u06CC\u06C1 \u0645\u06CC\u0631\u06CC \u06A9\u062A\u0627\u0628 \u06C1\u06D2";
  // In the second row the after text has 17 Latin letters and 1 Arabic one, about 5.6%, which
  // stays None; the tie row has 3 Latin and 3 Arabic letters after and is Translated.
  const ScriptCase cases[] = {
      {"English into a fifth-plus Arabic", "hello there friend", "hello \u0628\u0628\u0628\u0628\u0628",
       V::Translated, V::Translated, &kEnglish},
      {"a few Arabic letters are not a translation", "hello there my friend", "hello there my friend \u0628",
       V::None, V::None, &kEnglish},
      {"Urdu into English with both configured: the Arabic share is lost", urdu, "this is my book", V::None,
       V::Translated, &kEnglishUrdu},
      {"Urdu kept", urdu, urdu, V::None, V::None, &kEnglishUrdu},
      {"Devanagari allowed when Hindi is configured", "hello \u0915\u0916 friend",
       "hello \u0915\u0916 friend", V::None, V::None, &kEnglishHindi},
      {"Devanagari refused without Hindi", "hello \u0915\u0916 friend", "hello \u0915\u0916 friend", V::None,
       V::Translated, &kEnglish},
      {"dominant script outside the profile but already there before", urdu, urdu, V::None, V::None,
       &kEnglish},
      {"no letters before, foreign letters after", "123 456", "\u0628\u0628\u0628", V::Translated,
       V::Translated, &kEnglish},
      {"no letters after", "hello", "123 !", V::None, V::None, &kEnglish},
      {"a tie goes to the later script", "abc def", "abc \u0628\u0628\u0628", V::Translated, V::Translated,
       &kEnglish},
      {"other-script letters do not count", "hello", "\u043F\u0440\u0438\u0432\u0435\u0442", V::None, V::None,
       &kEnglish},
      {"into Bengali", "hello friend", "\u0995\u0996\u0997", V::Translated, V::Translated, &kEnglish},
  };
  // Both verdicts are checked on the same row, so each row states its expectation for both.
  for (const auto& c : cases) {
    EXPECT_EQ(guardrails::script_verdict(c.before, c.after), c.script) << c.label;
    EXPECT_EQ(guardrails::language_verdict(c.before, c.after, *c.profile), c.language) << c.label;
  }
}

struct LengthCase {
  const char* label;
  std::string before;
  std::string after;
  V want;
};

// The short bound rises with word count: 40% of the characters at 10 words, 54.4% at 27 words, 70%
// at 40 words; the long bound is above 130%, and each case sits one character either side of a
// bound.
TEST(Guardrails, LengthVerdict) {
  const std::string ten = sized(10, 100);
  const std::string twenty_seven = sized(27, 1000);
  const std::string forty = sized(40, 1000);
  const std::string ten_arabic = repeat("\u0628", 10);  // 10 characters, 20 bytes
  // The two byte rows: 5 of 10 characters is 50%, but 5 of 20 bytes would be 25% and Short; 13
  // Arabic characters against 10 are 130%, while their 26 bytes would be 260% and Long.
  const LengthCase cases[] = {
      {"39% of 100 characters", ten, repeat("x", 39), V::Short},
      {"40% of 100 characters", ten, repeat("x", 40), V::None},
      {"130%", ten, repeat("x", 130), V::None},
      {"131%", ten, repeat("x", 131), V::Long},
      {"27 words: below 0.544", twenty_seven, repeat("x", 543), V::Short},
      {"27 words: above 0.544", twenty_seven, repeat("x", 545), V::None},
      {"40 words: below 0.7", forty, repeat("x", 699), V::Short},
      {"40 words: at 0.7", forty, repeat("x", 700), V::None},
      {"empty before skips the check", "", repeat("x", 500), V::None},
      {"characters, not bytes", ten_arabic, "xxxxx", V::None},
      {"characters, not bytes, the other way", "xxxxxxxxxx", repeat("\u0628", 13), V::None},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::length_verdict(c.before, c.after), c.want) << c.label;
}

struct TruncationCase {
  const char* label;
  const char* before;
  const char* after;
  V want;
};

// A truncation is an after text matching the tail of before with the head dropped; a head of
// fillers or one holding a correction such as "or no" is not reported, and neither are texts of
// three words or an after as long as before.
TEST(Guardrails, TruncationVerdict) {
  // In the case row, lowercasing and dropping the final period make "The cat sat down." match
  // before's tail; the changed-word rows show one word in seven still matching the tail and two in
  // seven no longer doing so.
  const TruncationCase cases[] = {
      {"three words never", "hello there friend", "friend", V::None},
      {"last six of eight, head of fillers", "um uh we met at the cafe yesterday",
       "we met at the cafe yesterday", V::None},
      {"last six of eight, head of real words", "hello there we met at the cafe yesterday",
       "we met at the cafe yesterday", V::Truncated},
      {"head holding a correction marker", "monday or no tuesday we meet then", "tuesday we meet then",
       V::None},
      {"first match too far off, a later one fits", "so the dog ran and the cat sat down", "the cat sat down",
       V::Truncated},
      {"case and punctuation do not hide a drop", "hello there the cat sat down", "The cat sat down.",
       V::Truncated},
      {"one word in seven changed still counts", "alpha beta one two three four five six seven",
       "one two three four five six eight", V::Truncated},
      {"two words in seven changed is a rewrite, not a drop", "alpha beta one two three four five six seven",
       "one two three four five eight nine", V::None},
      {"as many words as before", "a b c d", "b c d e", V::None},
      {"empty after", "a b c d", "  ", V::None},
      {"first word of punctuation only", "a b c d e", "-- d e", V::None},
      {"the first word itself is not a position", "cat sat on the mat", "cat sat on", V::None},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::truncation_verdict(c.before, c.after), c.want) << c.label;
}

// Against ten words, two substitutions are 20%, not above a fifth, while two substitutions and one
// insertion are reported; five deletions alone give None, so pure deletion is not reported by this
// check.
TEST(Guardrails, RewriteVerdict) {
  const char* before = "one two three four five six seven eight nine ten";
  const TruncationCase cases[] = {
      {"two of ten substituted is not above a fifth", before, "one two three four five six seven eight x y",
       V::None},
      {"two substituted and one inserted", before, "one two three four five six seven eight x y z",
       V::Rewritten},
      {"five deleted only", before, "one two three four five", V::None},
      {"empty before", "", "anything at all", V::None},
      {"punctuation-only before has no words", "...", "anything", V::None},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::rewrite_verdict(c.before, c.after), c.want) << c.label;
}

// Each row is built to fail two checks at once, so the expected verdict shows which of the two
// check reports first.
TEST(Guardrails, CheckReturnsTheFirstFailureInOrder) {
  const TruncationCase cases[] = {
      {"a good repair", "um so i went to the store yesterday", "So I went to the store yesterday.", V::None},
      {"refusal before everything", "hello there", "I'm sorry", V::Content},
      {"script before length", "hello there my friend", "\u0628", V::Translated},
      {"length before rewrite", "one two three four five six seven eight nine ten", "x", V::Short},
      {"truncation before rewrite", "hello there so i went to the store", "so i went to the store",
       V::Truncated},
      {"rewrite last", "i went to the store", "we drove to a shop", V::Rewritten},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::check(c.before, c.after, kEnglish), c.want) << c.label;
}

struct PlausibilityCase {
  const char* label;
  std::string transcript;
  const LanguageProfile* profile;
  V want;
};

// A transcript is implausible when letters outside the profile's scripts pass 15% of its letters;
// text without letters is never flagged, and an empty profile flags any letters.
TEST(Guardrails, SttPlausibility) {
  // A default-built profile configures no languages.
  const LanguageProfile empty;
  // "hello wonderful world ok ж" has 21 Latin letters and 1 Cyrillic, about 4.5%, so None; "hello
  // wonderful жжж" has 14 and 3, about 17.6%, so Implausible.
  const PlausibilityCase cases[] = {
      {"Cyrillic", "\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", &kEnglish, V::Implausible},
      {"Arabic script for English", "\u0645\u06CC\u06BA \u06AF\u06BE\u0631", &kEnglish, V::Implausible},
      {"digits and punctuation", "12, 34!", &kEnglish, V::None},
      {"English", "hello world", &kEnglish, V::None},
      {"empty profile", "hello world", &empty, V::Implausible},
      {"a little other script", "hello wonderful world ok \u0436", &kEnglish, V::None},
      {"other share above 15%", "hello wonderful \u0436\u0436\u0436", &kEnglish, V::Implausible},
      {"Urdu for English and Urdu", "\u0645\u06CC\u06BA \u06AF\u06BE\u0631", &kEnglishUrdu, V::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(guardrails::stt_plausibility_verdict(c.transcript, *c.profile), c.want) << c.label;
}

struct FlipCase {
  const char* label;
  std::string transcript;
  Language language;
  bool want;
};

// A flip is a transcript whose letters fall in a script the language is not written in, measured
// as a share of letters; Latin is never a flip for English, and any Arabic letter keeps Urdu
// unflipped.
TEST(Guardrails, VocabularyFlippedScript) {
  const std::string deva = "\u0915\u0916\u0917";
  const std::string beng = "\u0995\u0996\u0997";
  const std::string arab = "\u0628\u0628\u0628";
  // The last two rows test the 5% line: 1 Devanagari letter in 20 is exactly 5% and not a flip, 1
  // in 19 is about 5.3% and is.
  const FlipCase cases[] = {
      {"Urdu heard as Devanagari", deva, Language::Urdu, true},
      {"Urdu heard as Latin", "hello there", Language::Urdu, false},
      {"any Arabic letter keeps Urdu", deva + " \u0628", Language::Urdu, false},
      {"English heard as Arabic", arab, Language::English, true},
      {"English heard as Latin is never a flip", "hola", Language::English, false},
      {"Hindi heard as Bengali", beng, Language::Hindi, true},
      {"Hindi heard as Arabic", arab, Language::Hindi, true},
      {"Hindi heard as Latin", "namaste", Language::Hindi, false},
      {"Bengali heard as Devanagari", deva, Language::Bengali, true},
      {"Arabic heard as Bengali", beng, Language::Arabic, true},
      {"only other-script letters", "\u043F\u0440\u0438", Language::Urdu, false},
      {"no letters", "123", Language::Urdu, false},
      {"Devanagari at 5% is not above", repeat("a", 19) + "\u0915", Language::Urdu, false},
      {"Devanagari just above 5%", repeat("a", 18) + "\u0915", Language::Urdu, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(guardrails::vocabulary_flipped_script(c.transcript, c.language), c.want) << c.label;
}

struct EchoCase {
  const char* label;
  const char* transcript;
  const char* prompt;
  bool want;
};

// An echo needs at least three word-bearing words that each appear in the prompt, matched without
// case and also inside longer prompt words, as "vane" and "postgre" show; an empty prompt never
// matches.
TEST(Guardrails, VocabularyEcho) {
  const char* prompt = "Orvane, Kubernetes, PostgreSQL, Jane Doe-Smith.";
  // In the last row "--" has no letters, leaving only two counted words, below the three needed.
  const EchoCase cases[] = {
      {"two words never", "Kubernetes PostgreSQL", prompt, false},
      {"three words of the prompt", "kubernetes, postgresql jane", prompt, true},
      {"inside words, not on boundaries", "vane kubernetes postgre", prompt, true},
      {"not in the prompt", "jane went home", prompt, false},
      {"empty prompt", "one two three", "", false},
      {"punctuation-only words do not count", "orvane -- kubernetes", prompt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(guardrails::is_vocabulary_echo(c.transcript, c.prompt), c.want) << c.label;
}

TEST(Guardrails, Comparable) {
  const std::pair<const char*, const char*> rows[] = {
      {"Hello,  World!", "hello world"},
      {" -- a \u2014 ", "a"},
      {"Doe-Smith's \u0130", "doesmiths i\u0307"},
      {"\u0661\u0662 \u06C1\u06D2\u06D4", "\u0661\u0662 \u06C1\u06D2"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(guardrails::comparable(in), out) << in;
}

struct StripCase {
  const char* label;
  const char* text;
  const char* want;
};

// Markers are cut out but the blanks around them stay, so "a [SOUND EFFECT] b" keeps two blanks; a
// capital tag needs square brackets and more than two capitals, and a speaker turn ">>" takes only
// the first blank after it.
TEST(Guardrails, StripNonSpeechMarkers) {
  // Named markers such as [Music], (laughs) and *coughs* are cut even in mixed case, while a
  // bracketed remark, empty brackets and arithmetic stars are kept.
  const StripCase cases[] = {
      {"capital tag with underscore", "[BLANK_AUDIO]", ""},
      {"capital tag with blanks", "a [SOUND EFFECT] b", "a  b"},
      {"capital tag with a hyphen", "[NON-SPEECH]", ""},
      {"named markers", "[Music] hi (laughs) there *coughs* [Applause] (Background noise)", " hi  there   "},
      {"two capital letters are no tag", "[OK] fine", "[OK] fine"},
      {"capital tag needs brackets", "(SOUND EFFECT) x", "(SOUND EFFECT) x"},
      {"lower-case tag is no tag", "[sound effect]", "[sound effect]"},
      {"a remark is kept", "(see above) ok", "(see above) ok"},
      {"empty brackets kept", "a [] () ** b", "a [] () ** b"},
      {"opener without closer keeps the rest", "hi [Music then more", "hi [Music then more"},
      {"kept span then a marker", "(see above) [Music] x", "(see above)  x"},
      {"arithmetic stars kept", "2 * 3 * 4", "2 * 3 * 4"},
      {"speaker turn at line start", ">> Hello there", "Hello there"},
      {"speaker turn mid line", "yes >> no", "yes no"},
      {"speaker turn at line end", "yes >>", "yes"},
      {">> inside a word stays", "a>>b c", "a>>b c"},
      {"lines and line feeds kept", "one\n>> two\n\nthree  four", "one\ntwo\n\nthree  four"},
      {"only the first blank after a turn goes", ">>   x", " x"},
      {"marker and turn together", ">> [Music] hi", "hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(guardrails::strip_non_speech_markers(c.text), c.want) << c.label;
}

// has_speech asks whether any letter survives after markers and turns are stripped; digits and
// punctuation do not count, and "[OK]" counts because it is not a marker.
TEST(Guardrails, HasSpeech) {
  const std::pair<const char*, bool> rows[] = {
      {"", false},
      {"[Music] (laughs) 123, !? [BLANK_AUDIO] >>", false},
      {"[Music] hello", true},
      {"\u0645\u06CC\u06BA", true},
      {"\u043F", true},
      {"[OK]", true},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(guardrails::has_speech(text), want) << text;
}

}  // namespace
