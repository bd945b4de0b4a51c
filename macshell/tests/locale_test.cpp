/*
 * Checks that Apple-style locale ids from the user defaults come out as BCP 47 tags. The table
 * test covers bcp47_from_apple on its own. The fixture tests go through the simulated user
 * defaults: AppleLanguages feeds ui_languages, AppleLocale feeds region, and both can be seeded
 * from the LANG and LANGUAGE environment variables.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/macshell/locale.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"

namespace {

using namespace orvane_macshell;

TEST(Bcp47FromApple, Table) {
  // Underscores become hyphens and an rg= value replaces the region, e.g. "zh-Hans_CN@rg=hkzzzz"
  // gives "zh-Hans-HK". An rg value too short to hold a region ("g", empty) leaves the id's own
  // region. Whitespace around the id, including non-breaking and ideographic spaces, is trimmed.
  // An id with no leading letters gives "".
  const std::pair<const char*, const char*> rows[] = {
      {"en_US", "en-US"},
      {"en_US@rg=gbzzzz", "en-GB"},
      {"en@rg=dezzzz", "en-DE"},
      {"zh-Hans_CN", "zh-Hans-CN"},
      {"zh_Hans@rg=twzzzz", "zh-Hans-TW"},
      {"zh-Hans_CN@rg=hkzzzz", "zh-Hans-HK"},
      {"  fr_FR \t", "fr-FR"},
      {"\u00A0fr_FR\u3000", "fr-FR"},
      {"en_US@calendar=japanese;rg=gbzzzz", "en-GB"},
      {"en_US@rg=g", "en-US"},
      {"en_US@rg=", "en-US"},
      {"en_US@rg=1bzzzz;rg=dezzzz", "en-US"},  // only the first rg= counts
      {"en_US@rg=GBzzzz", "en-GB"},
      {"en_US@calendar=gregorian", "en-US"},
      {"es_419", "es-419"},
      {"es_419@rg=mxzzzz", "es-419-MX"},
      {"en__US--x", "en-US-x"},
      {"EN_us", "EN-us"},
      {"ar", "ar"},
      {"123", ""},
      {"e1_US", ""},
      {"@rg=gbzzzz", ""},
      {"", ""},
      {"_-_", ""},
  };
  for (const auto& [id, tag] : rows) {
    SCOPED_TRACE(id);
    EXPECT_EQ(locale::bcp47_from_apple(id), tag);
  }
}

class LocaleTest : public SimTest {};

TEST_F(LocaleTest, UiLanguagesConvertsInOrderAndDropsEmptyEntries) {
  EXPECT_TRUE(locale::ui_languages(platform()).empty());
  sim->user_defaults->set_array("AppleLanguages",
                                std::vector<std::string>{"en-US", "", "ar-SA", "123", "zh-Hans"});
  // Only the empty and "123" entries are dropped; the rest keep their order.
  EXPECT_EQ(locale::ui_languages(platform()), (std::vector<std::string>{"en-US", "ar-SA", "zh-Hans"}));
}

TEST_F(LocaleTest, RegionFromAppleLocale) {
  EXPECT_EQ(locale::region(platform()), "");
  sim->user_defaults->set_string("AppleLocale", "en_US@rg=gbzzzz");
  EXPECT_EQ(locale::region(platform()), "en-GB");
}

// Manual runs seed the user defaults from POSIX locale variables, which must not leak their
// codeset or modifier into the tags.
TEST_F(LocaleTest, EnvironmentSeededDefaults) {
  struct Row {
    std::optional<std::string> lang, language;
    std::vector<std::string> languages;
    std::string region;
  };
  // "de_DE.UTF-8@euro" loses its codeset and modifier to give "de-DE". LANGUAGE's colon list sets
  // the languages in order, while the region comes only from LANG: "POSIX" with LANGUAGE "es_ES"
  // yields languages but no region.
  const Row rows[] = {
      {"en_US.UTF-8", std::nullopt, {"en-US"}, "en-US"},
      {"de_DE.UTF-8@euro", std::nullopt, {"de-DE"}, "de-DE"},
      {"fr_FR.UTF-8", "ar:fr_FR:en", {"ar", "fr-FR", "en"}, "fr-FR"},
      {"C", std::nullopt, {}, ""},
      {"C.UTF-8", "", {}, ""},
      {"POSIX", "es_ES", {"es-ES"}, ""},
      {std::nullopt, std::nullopt, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lang.value_or("(unset)") + " / " + row.language.value_or("(unset)"));
    // A fresh simulator for each row keeps one row's seeded defaults out of the next.
    sim = sim::make();
    sim->user_defaults->seed_from_environment([&](std::string_view name) -> std::optional<std::string> {
      if (name == "LANG") return row.lang;
      if (name == "LANGUAGE") return row.language;
      return std::nullopt;
    });
    EXPECT_EQ(locale::ui_languages(platform()), row.languages);
    EXPECT_EQ(locale::region(platform()), row.region);
  }
}

}  // namespace
