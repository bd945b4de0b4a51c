/*
 * Tests the translation layer. resolve picks a supported language code from a request or the
 * system's languages, and fill substitutes {name} placeholders. plural_category maps a count to
 * one of zero, one, two, few, many or other for each language, and tr, trf and trn look keys up in
 * the active catalog, falling back to the English text given. The active language is process-wide
 * state changed by set_language or detail::activate. The shipped catalogs are checked against
 * english_table for keys and placeholders, and the "qps" catalog against pseudo_localize.
 */
#include <orvane/core/i18n.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/unicode.hpp>

#include "base/i18n_detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace orvane_core;

namespace {

using Langs = std::vector<std::string>;

// The active language is process-wide: every test that changes it leaves English behind.
class I18n : public ::testing::Test {
 protected:
  // Passes no system languages, so the reset does not depend on the machine's settings.
  void TearDown() override { i18n::set_language("en", {}); }
};

// Placeholder names as `fill` reads them.
std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  std::size_t i = 0;
  // A '{' opens a name only if a later '}' closes a non-empty run of ASCII letters, digits and
  // underscores. After a valid name, scanning resumes past the '}'; otherwise it resumes one byte
  // past the '{', which lets "{{lang}}" still yield lang from the inner brace. Scanning stops at
  // the first '{' with no '}' after it.
  while ((i = text.find('{', i)) != std::string_view::npos) {
    const std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(i + 1, close - i - 1);
    const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (valid) {
      names.emplace(name);
      i = close + 1;
    } else {
      i += 1;
    }
  }
  return names;
}

// The plural key itself has no English text; only its ".one" and ".other" entries do, plus the
// per-category entries in each catalog.
constexpr std::string_view kPluralKey = "pair.download_multilingual";

}  // namespace

TEST_F(I18n, EnglishBeforeAnyCatalog) {
  EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Quit Orvane");
  EXPECT_EQ(i18n::tr("no.such.key", "Fallback"), "Fallback");
  EXPECT_EQ(i18n::active(), "en");
  EXPECT_FALSE(i18n::rtl());
  // With no catalog, trn picks the singular form only when n is 1, so 0 takes the other form.
  EXPECT_EQ(i18n::trn("k", 1, "one {n}", "other {n}", {{"n", "1"}}), "one 1");
  EXPECT_EQ(i18n::trn("k", 0, "one {n}", "other {n}", {{"n", "0"}}), "other 0");
}

// A request is accepted only as an exact lowercase supported code, and anything else becomes "en"
// without consulting the system. An empty request uses the first system language's leading part,
// split at '-' or '_' and compared without case, and accepts only ar, es, fr or en. For example,
// "Es-419" gives "es", while "pt_BR" gives pt, which is unsupported, so "en".
TEST(I18nResolve, Cases) {
  struct Case {
    std::string_view requested;
    Langs system;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"en", {"fr-FR"}, "en"},
      {"ar", {}, "ar"},
      {"es", {"fr"}, "es"},
      {"fr", {"ar"}, "fr"},
      {"qps", {}, "qps"},
      {"", {"fr-CA", "en-US"}, "fr"},
      {"", {"FR"}, "fr"},
      {"", {"ar_EG"}, "ar"},
      {"", {"Es-419"}, "es"},
      {"", {"fr_"}, "fr"},
      {"", {"pt_BR"}, "en"},
      {"", {"zh-Hans-CN"}, "en"},
      {"", {}, "en"},
      {"", {""}, "en"},
      {"", {"de-DE", "fr-FR"}, "en"},  // only the first system language counts
      {"", {"qps"}, "en"},             // the pseudo-locale is never picked by the system
      {"", {"fra"}, "en"},
      {"de", {"fr-FR"}, "en"},  // an unknown request does not fall back to the system
      {"EN", {"fr"}, "en"},
      {"Ar", {"ar"}, "en"},
      {"pt-BR", {"fr"}, "en"},
      {"fr-FR", {}, "en"},
      {" fr", {}, "en"},
      {"QPS", {}, "en"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(i18n::resolve(c.requested, c.system), c.want)
        << "requested '" << c.requested << "', first system " << (c.system.empty() ? "(none)" : c.system[0]);
}

// A valid name with a matching pair takes the first pair's value; unknown, empty or invalid names
// stay as written. In "{{lang}}", the outer brace cannot open a name, so only the inner one is
// replaced, giving "{Urdu}".
TEST(I18nFill, Cases) {
  const i18n::Pairs urdu = {{"lang", "Urdu"}};
  struct Case {
    std::string_view text;
    i18n::Pairs pairs;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"{lang} needs a model, open Orvane", urdu, "Urdu needs a model, open Orvane"},
      {"", urdu, ""},
      {"no placeholders", urdu, "no placeholders"},
      {"{other} stays", urdu, "{other} stays"},
      {"empty {} braces", urdu, "empty {} braces"},
      {"{la ng} has a blank", urdu, "{la ng} has a blank"},
      {"open { never closed {lang", urdu, "open { never closed {lang"},
      {"{{lang}}", urdu, "{Urdu}"},
      {"{a{lang}}", urdu, "{aUrdu}"},
      {"}{lang}{", urdu, "}Urdu{"},
      {"{lang}{lang}", urdu, "UrduUrdu"},
      {"{é}{lang}", urdu, "{é}Urdu"},
      {"{a_1} {A}", {{"a_1", "x"}, {"A", "y"}}, "x y"},
      {"{Lang}", urdu, "{Lang}"},                  // names are case-sensitive
      {"{a}", {{"a", "{b}"}, {"b", "X"}}, "{b}"},  // values are never scanned
      {"{lang}", {{"lang", "first"}, {"lang", "second"}}, "first"},
      {"{lang}", {}, "{lang}"},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::fill(c.text, c.pairs), c.want) << "text: " << c.text;
}

// The Arabic results fit: 0 zero, 1 one, 2 two, n % 100 in 3..10 few, in 11..99 many, otherwise
// other. So 103 gives few, while 1000002 gives other, because two is only for exactly 2. French
// gives one for 0 and 1; English, Spanish and qps give one only for 1.
TEST(I18nPlural, CategoriesByCode) {
  struct Case {
    std::uint64_t n;
    std::string_view ar, fr, en;
  };
  const std::vector<Case> cases = {
      {0, "zero", "one", "other"},          {1, "one", "one", "one"},
      {2, "two", "other", "other"},         {3, "few", "other", "other"},
      {10, "few", "other", "other"},        {11, "many", "other", "other"},
      {99, "many", "other", "other"},       {100, "other", "other", "other"},
      {101, "other", "other", "other"},     {102, "other", "other", "other"},
      {103, "few", "other", "other"},       {111, "many", "other", "other"},
      {1000002, "other", "other", "other"}, {UINT64_MAX, "many", "other", "other"},  // ...615 % 100 = 15
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::plural_category("ar", c.n), c.ar) << c.n;
    EXPECT_EQ(i18n::plural_category("fr", c.n), c.fr) << c.n;
    EXPECT_EQ(i18n::plural_category("en", c.n), c.en) << c.n;
    EXPECT_EQ(i18n::plural_category("es", c.n), c.en) << c.n;
    EXPECT_EQ(i18n::plural_category("qps", c.n), c.en) << c.n;
  }
}

TEST_F(I18n, TrnLooksUpTheCategoryEntry) {
  // Each entry's text names its own category, so the text shows which entry was chosen.
  const std::string every =
      R"({"k.zero": "zero {n}", "k.one": "one {n}", "k.two": "two {n}", "k.few": "few {n}",)"
      R"( "k.many": "many {n}", "k.other": "other {n}"})";
  const std::vector<std::pair<std::uint64_t, std::string_view>> arabic = {
      {0, "zero"},  {1, "one"},     {2, "two"},     {3, "few"},   {10, "few"},  {11, "many"},
      {99, "many"}, {100, "other"}, {102, "other"}, {103, "few"}, {111, "many"}};
  // activate installs the catalog parsed from the given text and returns the code that ends up
  // active.
  ASSERT_EQ(i18n::detail::activate("ar", every), "ar");
  for (const auto& [n, category] : arabic) {
    const std::string count = std::to_string(n);
    // Each count selects the "k.<category>" entry, so 103 gives "few 103".
    EXPECT_EQ(i18n::trn("k", n, "E1", "E2", {{"n", count}}), std::string(category) + " " + count);
  }

  ASSERT_EQ(i18n::detail::activate("fr", every), "fr");
  for (std::uint64_t n : {0, 1}) EXPECT_EQ(i18n::trn("k", n, "E1", "E2", {{"n", "x"}}), "one x") << n;
  for (std::uint64_t n : {2, 3, 11, 100})
    EXPECT_EQ(i18n::trn("k", n, "E1", "E2", {{"n", "x"}}), "other x") << n;

  // English has no entries for "k", so the given English pair decides.
  ASSERT_EQ(i18n::set_language("en", {}), "en");
  EXPECT_EQ(i18n::trn("k", 0, "E1", "E2", {}), "E2");
  EXPECT_EQ(i18n::trn("k", 1, "E1", "E2", {}), "E1");
  EXPECT_EQ(i18n::trn("k", 2, "E1", "E2", {}), "E2");
}

TEST_F(I18n, TrnFallsBackToOtherThenEnglish) {
  // The lookup order is: the category entry, then "<key>.other", then the English pair chosen by n
  // == 1.
  ASSERT_EQ(i18n::detail::activate("ar", R"({"k.one": "ONE", "k.other": "OTHER", "j.few": "FEW"})"), "ar");
  EXPECT_EQ(i18n::trn("k", 5, "E1", "E2", {}), "OTHER");  // no "few": the "other" entry
  EXPECT_EQ(i18n::trn("k", 0, "E1", "E2", {}), "OTHER");
  EXPECT_EQ(i18n::trn("k", 1, "E1", "E2", {}), "ONE");
  // Neither the category nor "other": the English choice, which depends only on n = 1.
  EXPECT_EQ(i18n::trn("j", 0, "E1", "E2", {}), "E2");
  EXPECT_EQ(i18n::trn("j", 1, "E1", "E2", {}), "E1");
  EXPECT_EQ(i18n::trn("j", 2, "E1", "E2", {}), "E2");
  EXPECT_EQ(i18n::trn("missing", 1, "E1 {n}", "E2 {n}", {{"n", "1"}}), "E1 1");
}

TEST_F(I18n, ArabicIsRightToLeftAndTranslates) {
  EXPECT_EQ(i18n::set_language("ar", {}), "ar");
  EXPECT_EQ(i18n::active(), "ar");
  EXPECT_TRUE(i18n::rtl());
  EXPECT_EQ(i18n::tr("language.ur", "Urdu"), "الأردية");
  // ui_name follows the active language.
  EXPECT_EQ(language::ui_name(Language::Urdu), "الأردية");
  EXPECT_EQ(i18n::tr("no.such.key", "Plain English"), "Plain English");
  EXPECT_EQ(i18n::trf("notice.needs_model", "{lang} needs a model, open Orvane", {{"lang", "الأردية"}}),
            "الأردية تحتاج إلى نموذج، افتح Orvane");
  // The shipped plural forms differ between one, two and the rest.
  const i18n::Pairs pairs = {{"langs", "L"}, {"machine", "M"}, {"rec_file", "F"}};
  const std::string one = i18n::trn(kPluralKey, 1, "one", "other", pairs);
  const std::string two = i18n::trn(kPluralKey, 2, "one", "other", pairs);
  const std::string five = i18n::trn(kPluralKey, 5, "one", "other", pairs);
  EXPECT_TRUE(one.starts_with("تحتاج L ")) << one;
  EXPECT_TRUE(two.starts_with("تحتاج اللغتان L ")) << two;
  EXPECT_TRUE(five.starts_with("تحتاج اللغات L ")) << five;
  EXPECT_NE(one.find("جهاز M هذا"), std::string::npos);

  EXPECT_EQ(i18n::set_language("fr", {}), "fr");
  EXPECT_FALSE(i18n::rtl());
  EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Quitter Orvane");
  EXPECT_EQ(i18n::set_language("", Langs{"es-MX"}), "es");
  EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Salir de Orvane");
  // In Spanish, 0 takes the other form. The comparison covers the first 16 bytes.
  EXPECT_EQ(i18n::trn(kPluralKey, 0, "one", "other", pairs).substr(0, 16), "L necesitan un m");
  EXPECT_EQ(i18n::set_language("en", {}), "en");
  EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Quit Orvane");
  EXPECT_EQ(language::ui_name(Language::Urdu), "Urdu");
}

TEST_F(I18n, CatalogThatDoesNotParseLeavesEnglish) {
  ASSERT_EQ(i18n::set_language("ar", {}), "ar");
  // A catalog that is empty, unclosed, not an object, holds a non-string value or has trailing
  // text switches to English. It does not keep the Arabic that was active before.
  for (std::string_view bad : {"", "{", "[]", R"({"tray.quit": 3})", R"({"tray.quit": "x"} trailing)"}) {
    EXPECT_EQ(i18n::detail::activate("fr", bad), "en") << bad;
    EXPECT_EQ(i18n::active(), "en");
    EXPECT_FALSE(i18n::rtl());
    EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Quit Orvane");
  }
  // An empty catalog parses, and every lookup then falls back to English.
  EXPECT_EQ(i18n::detail::activate("ar", "{}"), "ar");
  EXPECT_TRUE(i18n::rtl());
  EXPECT_EQ(i18n::tr("tray.quit", "Quit Orvane"), "Quit Orvane");
  EXPECT_EQ(i18n::trn("k", 2, "E1", "E2", {}), "E2");
}

TEST(I18nTable, SortedWithThePluralEntries) {
  const auto table = i18n::english_table();
  ASSERT_EQ(table.size(), 132u);  // 130 plain keys and the two English plural entries
  // A strictly rising order also rules out repeated keys.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].key, table[i].key) << table[i].key;
  std::map<std::string, int> families;
  for (const auto& k : table) {
    EXPECT_FALSE(k.english.empty()) << k.key;
    EXPECT_TRUE(unicode::is_valid_utf8(k.english)) << k.key;
    // Groups keys by the text before the first '.'. The wanted counts add up to 132.
    ++families[std::string(k.key.substr(0, k.key.find('.')))];
  }
  const std::map<std::string, int> want = {
      {"credentials", 2}, {"dialog", 10}, {"endpoint", 7}, {"key", 14},   {"language", 7}, {"list", 2},
      {"log", 1},         {"machine", 2}, {"manual", 1},   {"model", 10}, {"notice", 19},  {"open", 13},
      {"pair", 9},        {"perm", 1},    {"status", 17},  {"tray", 16},  {"voicenote", 1}};
  EXPECT_EQ(families, want);
  EXPECT_EQ(i18n::english("pair.download_multilingual.one").substr(0, 13), "{langs} needs");
  EXPECT_EQ(i18n::english("pair.download_multilingual.other").substr(0, 12), "{langs} need");
  EXPECT_EQ(i18n::english("credentials.refused_mac"), "the macOS Keychain refused this (error {error})");
  EXPECT_EQ(i18n::english("tray.quit"), "Quit Orvane");
  EXPECT_EQ(i18n::english(kPluralKey), "");
  EXPECT_EQ(i18n::english("zzz"), "");
  EXPECT_EQ(i18n::english(""), "");
  // Each language's "language.<code>" text must equal its english_name.
  for (Language l : language::kAll)
    EXPECT_EQ(i18n::english("language." + std::string(language::code(l))), language::english_name(l));
}

TEST_F(I18n, EveryCatalogHoldsTheKeysAndPlaceholdersOfEnglish) {
  struct Catalog {
    std::string_view code;
    std::vector<std::string_view> categories;
  };
  const std::vector<Catalog> catalogs = {{"ar", {"zero", "one", "two", "few", "many", "other"}},
                                         {"es", {"one", "other"}},
                                         {"fr", {"one", "other"}},
                                         {"qps", {"one", "other"}}};
  const std::string plural_prefix = std::string(kPluralKey) + ".";
  for (const Catalog& c : catalogs) {
    SCOPED_TRACE(std::string(c.code));
    const std::string text = i18n::catalog_text(c.code);
    const auto parsed = json::parse(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    ASSERT_EQ(parsed->type, json::Value::Type::Object);

    // The expected key -> English text: plain keys, and every category of the plural key.
    std::map<std::string, std::string> want;
    // The expected keys are every non-plural English key plus each category the language uses. For
    // Arabic that is 130 + 6 = 136 keys.
    for (const auto& k : i18n::english_table())
      if (!k.key.starts_with(plural_prefix)) want.emplace(k.key, k.english);
    for (std::string_view cat : c.categories)
      want.emplace(plural_prefix + std::string(cat),
                   i18n::english(plural_prefix + (cat == "one" ? "one" : "other")));
    EXPECT_EQ(want.size(), c.categories.size() + 130);

    std::map<std::string, std::string> got;
    for (const auto& [key, value] : parsed->members) {
      ASSERT_EQ(value.type, json::Value::Type::String) << key;
      // Members may repeat a key, and a second emplace of the same key returns false.
      EXPECT_TRUE(got.emplace(key, value.text).second) << "repeated key " << key;
    }
    std::vector<std::string> missing, extra;
    for (const auto& [k, _] : want)
      if (!got.contains(k)) missing.push_back(k);
    for (const auto& [k, _] : got)
      if (!want.contains(k)) extra.push_back(k);
    EXPECT_TRUE(missing.empty()) << "missing " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "extra " << ::testing::PrintToString(extra);

    for (const auto& [key, translated] : got) {
      if (!want.contains(key)) continue;
      const std::string& english = want[key];
      EXPECT_FALSE(translated.empty()) << key;
      EXPECT_TRUE(unicode::is_valid_utf8(translated)) << key;
      EXPECT_EQ(placeholders(translated), placeholders(english)) << key << ": " << translated;
      // The qps catalog must equal the generated pseudo text. The others must keep the product
      // name and must differ from English wherever the English text has a space and a lowercase
      // vowel.
      if (c.code == "qps") {
        EXPECT_EQ(translated, i18n::pseudo_localize(english)) << key;
      } else {
        if (english.find("Orvane") != std::string::npos) {
          EXPECT_NE(translated.find("Orvane"), std::string::npos) << "product name lost in " << key;
        }
        // Single words may stay as they are (Hindi, Mac) and so may ", "; sentences may not.
        if (english.find(' ') != std::string::npos && english.find_first_of("aeiou") != std::string::npos) {
          EXPECT_NE(translated, english) << "untranslated " << key;
        }
      }
    }
    EXPECT_EQ(i18n::set_language(c.code, {}), c.code);
  }
}

TEST_F(I18n, PseudoLocaleShape) {
  // The shape is "[!! " + accented text + " " + dots + " !!]". The dot counts fit rounding 3/10 of
  // the character count up: 4 gives 2 and 3 gives 1.
  EXPECT_EQ(i18n::pseudo_localize("Swap"), "[!! Šŵàƥ \u00B7\u00B7 !!]");  // 4 characters: 2 dots
  EXPECT_EQ(i18n::pseudo_localize("Mac"), "[!! Ṁàç \u00B7 !!]");          // 3: 1
  // 10 characters give exactly 3 dots, 20 exactly 6 (no rounding up of an exact tenth).
  const auto dots = [](const std::string& s) {
    // Drops the 4 bytes of " !!]", then counts the two-byte middle dots backward until the space.
    const std::string tail = s.substr(0, s.size() - 4);  // before " !!]"
    std::size_t n = 0;
    for (std::size_t i = tail.size(); i >= 2 && tail.compare(i - 2, 2, "\u00B7") == 0; i -= 2) ++n;
    return n;
  };
  EXPECT_EQ(dots(i18n::pseudo_localize("abcdefghij")), 3u);
  EXPECT_EQ(dots(i18n::pseudo_localize("abcdefghijabcdefghij")), 6u);
  // 11 characters give 3.3, so 4 dots. Nine two-byte characters give 2.7, so 3 dots.
  EXPECT_EQ(dots(i18n::pseudo_localize("abcdefghijk")), 4u);
  // Length counts characters, not bytes, and placeholders keep their names.
  EXPECT_EQ(dots(i18n::pseudo_localize("ééééééééé")), 3u);
  const std::string p = i18n::pseudo_localize("{lang} needs a model, open Orvane");
  EXPECT_TRUE(p.starts_with("[!! {lang} ")) << p;
  EXPECT_TRUE(p.ends_with(" !!]")) << p;
  EXPECT_EQ(dots(p), 10u);  // 33 characters
  EXPECT_EQ(i18n::fill(p, {{"lang", "X"}}).substr(0, 6), "[!! X ");
  // Only valid names stay unaccented; "{a b}" is accented like plain text.
  EXPECT_TRUE(i18n::pseudo_localize("{} {a b} {ok}").starts_with("[!! {} {à ƀ} {ok} "));
  // No ASCII letter survives outside the placeholders, for every key.
  for (const auto& k : i18n::english_table()) {
    const std::string q = i18n::pseudo_localize(k.english);
    std::string outside = q;
    for (const std::string& name : placeholders(k.english)) {
      const std::string brace = "{" + name + "}";
      for (std::size_t at; (at = outside.find(brace)) != std::string::npos;) outside.erase(at, brace.size());
    }
    EXPECT_TRUE(std::none_of(outside.begin(), outside.end(),
                             [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        << k.key << ": " << q;
    const auto counts = ScriptCounts::of(q);
    EXPECT_EQ(counts.arabic + counts.devanagari + counts.bengali, 0u) << k.key;
  }
  ASSERT_EQ(i18n::set_language("qps", {}), "qps");
  EXPECT_FALSE(i18n::rtl());
  EXPECT_EQ(i18n::tr("tray.lang.swap", "Swap"), "[!! Šŵàƥ \u00B7\u00B7 !!]");
  // Placeholders survive pseudo-localization, so trf fills them all and no brace remains.
  EXPECT_EQ(i18n::trf("tray.tip.one", "Orvane. Dictates in {lang}", {{"lang", "Urdu"}}).find("{"),
            std::string::npos);
}

// Three threads read while the main thread switches among fr, ar and en 90 times. Every read must
// equal one complete translation, and any other result is counted in mixed.
TEST_F(I18n, ReadersSeeOneCatalogOrTheOther) {
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string quit = i18n::tr("tray.quit", "Quit Orvane");
        if (quit != "Quit Orvane" && quit != "Quitter Orvane" && quit != "إنهاء Orvane") ++mixed;
      }
    });
  }
  for (int i = 0; i < 90; ++i) i18n::set_language(i % 3 == 0 ? "fr" : (i % 3 == 1 ? "ar" : "en"), {});
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(mixed.load(), 0);
}
