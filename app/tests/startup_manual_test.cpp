// The manual window's script and address, and the fatal start-up error.

#include <orvane/app/app.hpp>
#include <orvane/app/crashnote.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.hpp"

namespace {

namespace app = orvane_app_lib;
using orvane_core::settings::Settings;
using orvane_core::settings::Theme;

// The script is two self-invoking functions, theme first and then language with direction. Each
// one applies at once if documentElement exists, otherwise once on DOMContentLoaded. The theme
// argument goes in as a raw JavaScript literal: a string sets data-theme, while a falsy value such
// as null deletes it.
TEST(ManualScript, ThemeThenLanguageExactlyAsThePageExpectsThem) {
  EXPECT_EQ(
      app::manual_script("'dark'", "en", "ltr"),
      "(function(t){function a(){var e=document.documentElement;if(!e)return false;if(t)e.dataset.theme=t;"
      "else delete e.dataset.theme;return true}if(!a())document.addEventListener('DOMContentLoaded',a,"
      "{once:true})})('dark');"
      "(function(l,d){function a(){var e=document.documentElement;if(!e)return false;e.lang=l;e.dir=d;"
      "return true}if(!a())document.addEventListener('DOMContentLoaded',a,{once:true})})('en','ltr');");
  // With "null" the theme call ends in (null) and is followed directly by the language function,
  // whose arguments close the script.
  EXPECT_NE(app::manual_script("null", "ar", "rtl").find("})(null);(function(l,d)"), std::string::npos);
  EXPECT_TRUE(app::manual_script("null", "ar", "rtl").ends_with("})('ar','rtl');"));
}

// Dark and Light become quoted literals and System becomes null. Settings that could not be read
// (nullopt) also give null, so the page keeps no theme attribute.
TEST(ManualScript, ThemeLiterals) {
  Settings s = Settings::defaults();
  const std::pair<Theme, const char*> rows[] = {
      {Theme::Dark, "'dark'"}, {Theme::Light, "'light'"}, {Theme::System, "null"}};
  for (const auto& [theme, literal] : rows) {
    s.theme = theme;
    EXPECT_EQ(app::theme_literal(s), literal);
  }
  EXPECT_EQ(app::theme_literal(std::nullopt), "null") << "unreadable settings count as system";
}

TEST(ManualAddress, OnlyAnotherPageIsLoadedBackRelativeToWhereTheWindowIs) {
  struct Row {
    const char* current;
    std::optional<std::string> load;
  };
  const Row rows[] = {
      {"app://localhost/manual.html", std::nullopt},
      {"app://localhost/manual.html#numbers", std::nullopt},
      {"app://localhost/index.html", "app://localhost/manual.html"},
      {"app://localhost/guide/index.html?step=2#top", "app://localhost/guide/manual.html"},
      {"app://localhost/mymanual.html", "app://localhost/manual.html"},
      {"not an address", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.current);
    EXPECT_EQ(app::manual_reload_address(row.current, "manual.html"), row.load);
  }
}

// EXPECT_DEATH runs the block in a child process and matches the message on its stderr. The crash
// note the child writes into dir is still on disk afterwards, so the parent can check that fatal
// wrote its message there before ending.
TEST(FatalError, EndsTheProcessWithItsMessageAfterTheCrashNote) {
  const orvane_test::TempDir temp("orvane-fatal");
  const std::filesystem::path& dir = temp.path();
  EXPECT_DEATH(
      {
        app::crashnote::install(dir);
        app::fatal("error while building the Orvane UI: cannot make the icon");
      },
      "error while building the Orvane UI: cannot make the icon");
  const auto note = orvane_core::files::read_text(dir / "logs" / "crash-note.txt");
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("error while building the Orvane UI: cannot make the icon"), std::string::npos)
      << *note;
}

}  // namespace
