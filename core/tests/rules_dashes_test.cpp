/*
 * Tests two direct text repairs: dash runs turned into commas, and full-width or other foreign
 * marks rewritten for the script of the nearest preceding letter.
 */
#include <orvane/core/rules.hpp>

#include <gtest/gtest.h>

#include "support/text_case.hpp"

using namespace orvane_core;

using Case = orvane_test::TextCase;

// A dash run with its spaces becomes a comma and a space, or an Arabic comma after Arabic script;
// after . ! or ؟, or at either end, it just disappears; hyphens stay, and dash-free text comes
// back byte for byte.
TEST(RulesDashes, TypographicDashes) {
  const Case cases[] = {
      {"pause dash", "well — actually", "well, actually"},
      {"after a full stop", "done. — next", "done. next"},
      {"arabic script", "یہ — وہ", "یہ، وہ"},
      {"en dash inside", "a–b", "a, b"},
      {"run of dashes", "wait —— no", "wait, no"},
      {"at the end", "hello —", "hello"},
      {"at the start", "— hello", "hello"},
      {"after an exclamation", "ok! — fine", "ok! fine"},
      {"after an urdu question mark", "سوال؟ — جواب", "سوال؟ جواب"},
      {"arabic semicolon is script, not a mark", "ہاں؛ — نہیں", "ہاں؛، نہیں"},
      {"horizontal bar", "x \u2015 y", "x, y"},
      {"mixed run of dashes and spaces", "x – — –  y", "x, y"},
      {"only dashes", " — – ", ""},
      {"hyphen untouched", "well-known", "well-known"},
      {"no dash: unchanged bytes", "a  b ", "a  b "},
      {"other white space before stays", "a\t— b", "a\t, b"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::replace_typographic_dashes(c.in), c.want) << c.label;
}

// Latin, Bengali or no letter yet gives ASCII marks, Arabic script gets ۔ ، ؛ ؟, and Devanagari
// changes only its full stop; digits, spaces and Han letters leave the previous choice standing.
TEST(RulesDashes, ForeignPunctuation) {
  const Case cases[] = {
      {"latin", "Hello，world。", "Hello,world."},
      {"arabic full stop", "سلام。", "سلام۔"},
      {"devanagari full stop", "नमस्ते。", "नमस्ते।"},
      {"arabic question mark", "کیا？", "کیا؟"},
      {"semicolon", "ok；", "ok;"},
      {"no script yet", "。hello", ".hello"},
      {"arabic comma and semicolon", "ہاں、نہیں；", "ہاں،نہیں؛"},
      {"exclamation and colon in arabic", "واہ！：", "واہ!:"},
      {"nearest letter before decides", "abc سلام 123。", "abc سلام 123۔"},
      {"script switches", "سلام，hello，", "سلام،hello,"},
      {"bengali counts as other", "নমস্কার。", "নমস্কার."},
      {"devanagari comma", "हाँ，", "हाँ,"},
      {"unknown script keeps the last", "abc 日本。", "abc 日本."},
      {"accented latin", "é。", "é."},
      {"ascii punctuation untouched", "a. b? c!", "a. b? c!"},
      {"full-width dot", "x．", "x."},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::repair_foreign_punctuation(c.in), c.want) << c.label;
}
