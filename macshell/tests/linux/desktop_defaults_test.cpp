// The desktop's language and colour preferences, answered under the keys the layer reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "linux/desktop_defaults.hpp"

namespace orvane_macshell::linux_desktop {
namespace {

TEST(DesktopUserDefaults, LanguagesAndRegionComeFromTheEnvironment) {
  DesktopUserDefaults d(
      [](std::string_view name) -> std::optional<std::string> {
        if (name == "LANG") return "fr_FR.UTF-8";
        if (name == "LANGUAGE") return "ar:en_GB";
        return std::nullopt;
      },
      [] { return std::nullopt; });
  EXPECT_EQ(d.string_array("AppleLanguages"), (std::vector<std::string>{"ar", "en_GB"}));
  EXPECT_EQ(d.string_value("AppleLocale"), "fr_FR");
  EXPECT_EQ(d.string_value("AppleInterfaceStyle"), std::nullopt);
  EXPECT_EQ(d.string_array("Unknown"), std::nullopt);
}

TEST(DesktopUserDefaults, DarkOnlyWhenTheDesktopPrefersIt) {
  struct Case {
    std::optional<std::string> scheme;
    bool dark;
  };
  for (const Case& c : {Case{"prefer-dark", true}, Case{"adwaita-dark", true}, Case{"prefer-light", false},
                        Case{"adwaita", false}, Case{std::nullopt, false}}) {
    DesktopUserDefaults d([](std::string_view) { return std::nullopt; }, [&] { return c.scheme; });
    EXPECT_EQ(d.string_value("AppleInterfaceStyle") == std::optional<std::string>("Dark"), c.dark)
        << c.scheme.value_or("(none)");
  }
}

TEST(DesktopUserDefaults, AMissingInterfaceSchemaIsNoPreference) {
  // A private schema folder with nothing in it: the lookup must answer absent, not abort. The
  // child starts afresh, as GIO keeps the schema source it read first for the whole process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("GSETTINGS_SCHEMA_DIR", "/nonexistent", 1);
        ::setenv("XDG_DATA_DIRS", "/nonexistent", 1);
        const bool absent = !gnome_color_scheme().has_value();
        std::_Exit(absent ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane_macshell::linux_desktop
