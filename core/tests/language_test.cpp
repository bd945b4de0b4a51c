/*
 * Tests language and script handling. `ScriptCounts::of` counts the letters of a UTF-8 text in
 * four script fields plus "other", and `dominant` picks one script from those counts.
 * `LanguageProfile::create` sorts a language list, removes duplicates and derives its scripts. The
 * `language` functions map each entry of `kAll` to a code, names, a script and whether it can be
 * selected. Its JSON form is read by parsing text with `json::parse` and passing the value to
 * `language::from_json`.
 */
#include <orvane/core/json.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/unicode.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane_core;

namespace {

// `None` stands for all counts being zero; each other bucket names one `ScriptCounts` field.
enum class Bucket { None, Latin, Arabic, Devanagari, Bengali, Other };

// Builds the expected counts for one character: a single field set to 1, or none.
ScriptCounts one_in(Bucket b) {
  ScriptCounts n;
  switch (b) {
    case Bucket::None: break;
    case Bucket::Latin: n.latin = 1; break;
    case Bucket::Arabic: n.arabic = 1; break;
    case Bucket::Devanagari: n.devanagari = 1; break;
    case Bucket::Bengali: n.bengali = 1; break;
    case Bucket::Other: n.other = 1; break;
  }
  return n;
}

// A parse error is passed on unchanged, so both failure paths give the same string error type.
std::expected<Language, std::string> read(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error());
  return language::from_json(*v);
}

}  // namespace

// Each code point is classified on its own. Only letters are counted, so digits, punctuation and
// signs inside a script's block land in `None`, as at the block edges listed.
TEST(ScriptCounts, OneCharacterAtEachRangeEdge) {
  struct Case {
    char32_t c;
    Bucket want;
  };
  const std::vector<Case> cases = {
      // ASCII: letters are Latin, everything else is skipped.
      {U'A', Bucket::Latin},
      {U'Z', Bucket::Latin},
      {U'a', Bucket::Latin},
      {U'z', Bucket::Latin},
      {U'@', Bucket::None},
      {U'[', Bucket::None},
      {U'`', Bucket::None},
      {U'{', Bucket::None},
      {U'0', Bucket::None},
      {U' ', Bucket::None},
      {U'\0', Bucket::None},
      // Latin-1: below U+00C0 letters are "other", the Latin block runs to U+024F.
      {0x00A9, Bucket::None},
      {0x00AA, Bucket::Other},
      {0x00B5, Bucket::Other},
      {0x00BA, Bucket::Other},
      {0x00BF, Bucket::None},
      {0x00C0, Bucket::Latin},
      {0x00D7, Bucket::None},
      {0x00DF, Bucket::Latin},
      {0x00E9, Bucket::Latin},
      {0x00F7, Bucket::None},
      {0x01C5, Bucket::Latin},
      {0x024F, Bucket::Latin},
      {0x0250, Bucket::Other},
      {0x02B0, Bucket::Other},
      // Arabic block, its supplement and the presentation forms.
      {0x0600, Bucket::None},
      {0x0620, Bucket::Arabic},
      {0x0627, Bucket::Arabic},
      {0x060C, Bucket::None},
      {0x061F, Bucket::None},
      {0x064B, Bucket::Arabic},
      {0x0660, Bucket::None},
      {0x0669, Bucket::None},
      {0x06CC, Bucket::Arabic},
      {0x06D2, Bucket::Arabic},
      {0x06D4, Bucket::None},
      {0x06FF, Bucket::Arabic},
      {0x0700, Bucket::None},
      {0x0710, Bucket::Other},
      {0x0750, Bucket::Arabic},
      {0x077F, Bucket::Arabic},
      {0x0780, Bucket::Other},
      {0x08A0, Bucket::Other},
      {0xFB4F, Bucket::Other},
      {0xFB50, Bucket::Arabic},
      {0xFDFB, Bucket::Arabic},
      {0xFDFC, Bucket::None},
      {0xFE70, Bucket::Arabic},
      {0xFEFC, Bucket::Arabic},
      {0xFEFF, Bucket::None},
      {0xFF21, Bucket::Other},
      // Devanagari and Bengali.
      {0x0904, Bucket::Devanagari},
      {0x0915, Bucket::Devanagari},
      {0x0964, Bucket::None},
      {0x0966, Bucket::None},
      {0x097F, Bucket::Devanagari},
      {0x0980, Bucket::Bengali},
      {0x0985, Bucket::Bengali},
      {0x09E6, Bucket::None},
      {0x09FC, Bucket::Bengali},
      {0x09FD, Bucket::None},
      {0x0A05, Bucket::Other},
      // Other scripts.
      {0x1E00, Bucket::Other},
      {0x1E25, Bucket::Other},
      {0x03B1, Bucket::Other},
      {0x0436, Bucket::Other},
      {0x05D0, Bucket::Other},
      {0x4E2D, Bucket::Other},
      {0x1F600, Bucket::None},
  };
  for (const Case& c : cases) {
    // `unicode::encode` gives the UTF-8 bytes, so `of` sees the character as it would appear in
    // real text.
    const std::string text = unicode::encode(c.c);
    // The code point is printed in hex to show which case failed.
    EXPECT_EQ(ScriptCounts::of(text), one_in(c.want)) << "U+" << std::hex << static_cast<unsigned>(c.c);
  }
}

// Field order is latin, arabic, devanagari, bengali, other. In "Hello, 123!", only the five
// letters count: comma, space, digits and "!" are skipped.
TEST(ScriptCounts, Texts) {
  EXPECT_EQ(ScriptCounts::of(""), ScriptCounts{});
  EXPECT_EQ(ScriptCounts::of("Hello, 123!"), (ScriptCounts{5, 0, 0, 0, 0}));
  EXPECT_EQ(ScriptCounts::of("ان کے دور میں، ١٢٣؟"), (ScriptCounts{0, 10, 0, 0, 0}));
  EXPECT_EQ(ScriptCounts::of("कमला world"), (ScriptCounts{5, 0, 4, 0, 0}));  // the vowel sign is alphabetic
  EXPECT_EQ(ScriptCounts::of("আমি ok"), (ScriptCounts{2, 0, 0, 3, 0}));
  EXPECT_EQ(ScriptCounts::of("Ωμέγα ḥ"), (ScriptCounts{0, 0, 0, 0, 6}));
  EXPECT_EQ(ScriptCounts::of("a\xFF\xC3"), (ScriptCounts{1, 0, 0, 0, 0}));  // bad bytes are no letters
}

// `dominant` takes the largest of the four script counts and ignores "other". On a tie the later
// field wins. For example, {2, 2, 2, 1, 0} ties Latin, Arabic and Devanagari at 2, and Devanagari,
// the latest, is chosen. If all four are 0, there is no result. The `UINT64_MAX` case shows that
// the comparison holds at the top of the range.
TEST(ScriptCounts, DominantPrefersTheLaterScriptOnATie) {
  struct Case {
    ScriptCounts counts;
    std::optional<Script> want;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, std::nullopt},
      {{0, 0, 0, 0, 9}, std::nullopt},  // "other" takes no part
      {{1, 0, 0, 0, 9}, Script::Latin},
      {{3, 3, 0, 0, 0}, Script::Arabic},
      {{5, 1, 0, 0, 0}, Script::Latin},
      {{2, 0, 2, 0, 0}, Script::Devanagari},
      {{0, 4, 4, 0, 0}, Script::Devanagari},
      {{1, 1, 1, 1, 0}, Script::Bengali},
      {{2, 2, 2, 1, 0}, Script::Devanagari},
      {{0, 7, 0, 6, 0}, Script::Arabic},
      {{UINT64_MAX, UINT64_MAX - 1, 0, 0, 0}, Script::Latin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.counts.dominant(), c.want)
        << c.counts.latin << "/" << c.counts.arabic << "/" << c.counts.devanagari << "/" << c.counts.bengali;
  // Three Latin and three Arabic letters tie, so Arabic, the later script, wins.
  EXPECT_EQ(ScriptCounts::of("abc ابت").dominant(), Script::Arabic);
  // All three letters count as "other", so no script dominates.
  EXPECT_EQ(ScriptCounts::of("αβγ").dominant(), std::nullopt);
}

// `create` puts languages in `kAll` order and keeps each one once. Each script appears once, in
// the order Latin, Arabic, Devanagari, Bengali in these cases. For example, {Urdu, Arabic} gives
// {Arabic, Urdu} and one Arabic script.
TEST(LanguageProfile, SortsDeduplicatesAndListsScripts) {
  struct Case {
    std::vector<Language> given;
    std::vector<Language> languages;
    std::vector<Script> scripts;
  };
  using L = Language;
  using S = Script;
  const std::vector<Case> cases = {
      {{}, {}, {}},
      {{L::Urdu, L::English, L::Urdu}, {L::English, L::Urdu}, {S::Latin, S::Arabic}},
      {{L::Hindi, L::English}, {L::English, L::Hindi}, {S::Latin, S::Devanagari}},
      {{L::Urdu, L::Arabic}, {L::Arabic, L::Urdu}, {S::Arabic}},
      {{L::French, L::Spanish, L::English}, {L::English, L::Spanish, L::French}, {S::Latin}},
      {{L::Bengali, L::Hindi, L::Arabic, L::Spanish},
       {L::Spanish, L::Arabic, L::Hindi, L::Bengali},
       {S::Latin, S::Arabic, S::Devanagari, S::Bengali}},
  };
  for (const Case& c : cases) {
    const auto p = LanguageProfile::create(c.given);
    EXPECT_EQ(p.languages(), c.languages);
    EXPECT_EQ(p.scripts(), c.scripts);
  }
  const auto p = LanguageProfile::create({Language::Urdu, Language::Hindi});
  EXPECT_TRUE(p.contains(Language::Hindi));
  EXPECT_FALSE(p.contains(Language::English));
  // Profiles compare by their normalized content, so input order and duplicates do not matter.
  EXPECT_EQ(p, LanguageProfile::create({Language::Hindi, Language::Urdu, Language::Hindi}));
}

// The rows follow `kAll` order and are compared by index. Bengali is not selectable, yet
// `from_code` still finds it.
TEST(Language, CodesNamesAndScripts) {
  struct Row {
    Language l;
    std::string_view code, name;
    Script script;
    bool selectable;
  };
  const std::vector<Row> rows = {
      {Language::English, "en", "English", Script::Latin, true},
      {Language::Spanish, "es", "Spanish", Script::Latin, true},
      {Language::French, "fr", "French", Script::Latin, true},
      {Language::Arabic, "ar", "Arabic", Script::Arabic, true},
      {Language::Hindi, "hi", "Hindi", Script::Devanagari, true},
      {Language::Urdu, "ur", "Urdu", Script::Arabic, true},
      {Language::Bengali, "bn", "Bengali", Script::Bengali, false},
  };
  // Checking the size first keeps `kAll[i]` in range for the loop below.
  ASSERT_EQ(rows.size(), language::kAll.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(language::kAll[i], r.l);
    EXPECT_EQ(language::code(r.l), r.code);
    EXPECT_EQ(language::english_name(r.l), r.name);
    EXPECT_EQ(language::script(r.l), r.script);
    EXPECT_EQ(language::is_selectable(r.l), r.selectable);
    EXPECT_EQ(language::from_code(r.code), r.l);
    EXPECT_EQ(language::ui_name(r.l), r.name);  // English active
  }
}

// Codes must match exactly: no case folding, trimming, region suffix or three-letter form.
TEST(Language, FromCodeIsExact) {
  for (std::string_view c :
       {"", "UR", "Ur", "urd", "u", "EN", "en-US", "en_US", " en", "en ", "english", "English", "ben", "qps"})
    EXPECT_EQ(language::from_code(c), std::nullopt) << "'" << c << "'";
  EXPECT_EQ(language::from_code("bn"), Language::Bengali);
  // The view has length 3 with a NUL at the end, and that must not match "ur": the whole view is
  // compared, not a C string.
  EXPECT_EQ(language::from_code(std::string_view("ur\0", 3)), std::nullopt);
}

// `to_json` writes the English name as a JSON string, and reading back its compact text must give
// the same language.
TEST(Language, JsonForm) {
  for (Language l : language::kAll) {
    const json::Dom d = language::to_json(l);
    ASSERT_TRUE(d.is_string());
    EXPECT_EQ(d.get<std::string>(), language::english_name(l));
    EXPECT_EQ(read(json::compact(d)), l);
  }
  EXPECT_EQ(read(R"("Bengali")"), Language::Bengali);  // selectability is the caller's business
  // The one-key form needs a `null` value, and spaces around the key do not matter.
  EXPECT_EQ(read(R"({"Urdu": null})"), Language::Urdu);
  EXPECT_EQ(read(R"({ "Hindi" : null })"), Language::Hindi);

  // Rejected texts include: wrong case, a code instead of a name, an empty or padded name, a
  // non-null value, two keys or none, and values that are not strings or objects.
  const std::vector<std::string_view> rejected = {R"("english")",
                                                  R"("Portuguese")",
                                                  R"("")",
                                                  R"(" English")",
                                                  R"("en")",
                                                  R"({"Urdu": 1})",
                                                  R"({"Urdu": null, "Hindi": null})",
                                                  R"({})",
                                                  R"({"urdu": null})",
                                                  "3",
                                                  "null",
                                                  "true",
                                                  R"(["English"])"};
  for (std::string_view text : rejected) EXPECT_FALSE(read(text).has_value()) << text;
  // Objects with a non-null value or no key count as the wrong shape, just like numbers, `null`,
  // booleans and arrays.
  for (std::string_view text : {"3", "null", "true", R"(["English"])", R"({"Urdu": 1})", "{}"}) {
    const auto r = read(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("expected string or map"), std::string::npos) << text << ": " << r.error();
  }
  // An unknown name gets a different error: the message quotes the name and gives its position.
  const auto unknown = read(R"("Portuguese")");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().find("Portuguese"), std::string::npos) << unknown.error();
  EXPECT_NE(unknown.error().find("line 1 column"), std::string::npos) << unknown.error();
}
