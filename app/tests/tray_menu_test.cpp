// The tray menu and tooltip from the settings and the runtime's routing, and
// the menu's actions driven through the shell's icon.

#include <orvane/app/app.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/tray.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/keys.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/startup_fixture.hpp"

namespace {

namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;
namespace rs = orvane_app_lib::runtime_state;
namespace credentials = orvane_macshell::credentials;
using orvane_core::language::Language;
using orvane_core::settings::Settings;
using startup_test::AppFixture;
using startup_test::StartupFixture;

// Flattens tray rows into their ids, with "-" for each separator, so a whole menu's order and
// content compare as one list of strings in the expectations below.
std::vector<std::string> ids(const std::vector<app::TrayEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.kind == app::TrayEntry::Kind::Separator ? "-" : r.id);
  return out;
}

// The same flattening for the shell's menu items, which are what the icon holds after setup built
// it; tests compare these against the order tray_entries produces.
std::vector<std::string> ids(const std::vector<shell::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& m : items) out.push_back(m.kind == shell::MenuItem::Kind::Separator ? "-" : m.id);
  return out;
}

// Gives the first non-separator item with this id, or nullptr; skipping separators means a lookup
// can never land on one of them.
const shell::MenuItem* item(const shell::TrayState& state, std::string_view id) {
  for (const auto& m : state.menu)
    if (m.kind != shell::MenuItem::Kind::Separator && m.id == id) return &m;
  return nullptr;
}

// Saves a credential record for `account` with the given base URL and a fixed model name; an
// ASSERT failure here returns only from this helper, so the calling test goes on running.
void store(orvane_macshell::platform::Platform& platform, std::string_view account, std::string base_url) {
  ASSERT_TRUE(credentials::save(platform, account, {std::move(base_url), "some-model", std::nullopt}));
}

using TrayRows = StartupFixture;

// Each row sets the secondary language and the published routing flag, then expects the ids in
// order. For "both" that is open, quit, -, the routing block, then the language block, then the
// common tail, so routing always comes before the languages.
TEST_F(TrayRows, RowsFollowTheLanguagesAndTheRouting) {
  struct Row {
    const char* name;
    std::optional<Language> secondary;
    bool routed;
    std::vector<std::string> ids;
  };
  // The mode checks, the history check and the manual link end every menu, whatever the languages
  // or routing.
  const std::vector<std::string> tail = {"mode:hold", "mode:toggle", "history:enabled", "-", "manual"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Row rows[] = {
      {"one language", std::nullopt, false, with({"open", "quit", "-"})},
      {"routed", std::nullopt, true, with({"open", "quit", "-", "routing", "-"})},
      {"two languages", Language::Arabic, false,
       with({"open", "quit", "-", "lang:primary", "lang:secondary", "lang:swap", "-"})},
      {"both", Language::Arabic, true,
       with({"open", "quit", "-", "routing", "-", "lang:primary", "lang:secondary", "lang:swap", "-"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings s = Settings::defaults();
    s.secondary_language = row.secondary;
    // ROUTED_OFF_DEVICE is process-wide runtime state; each row sets it before building, and the
    // fixture's reset_state puts it back after the test.
    rs::ROUTED_OFF_DEVICE = row.routed;
    EXPECT_EQ(ids(app::tray_entries(platform(), s)), row.ids);
  }
}

// Compares whole records (kind, id, label, checked flag): toggle mode puts the mark on mode:toggle
// and not on mode:hold, and history_enabled false leaves its check clear.
TEST_F(TrayRows, KindsLabelsAndMarksComeFromTheRecord) {
  Settings s = Settings::defaults();
  s.secondary_language = Language::Arabic;
  s.hotkey.toggle = true;
  s.history_enabled = false;
  using K = app::TrayEntry::Kind;
  const std::vector<app::TrayEntry> expected = {
      {K::Action, "open", "Open Orvane"},
      {K::Action, "quit", "Quit Orvane"},
      {K::Separator, "", ""},
      {K::Info, "lang:primary", "Hotkey: English"},
      {K::Info, "lang:secondary", "Shift + hotkey: Arabic"},
      {K::Action, "lang:swap", "Swap"},
      {K::Separator, "", ""},
      {K::Check, "mode:hold", "Hold to talk", false},
      {K::Check, "mode:toggle", "Press to start, press again to stop", true},
      {K::Check, "history:enabled", "Keep history on this device", false},
      {K::Separator, "", ""},
      {K::Action, "manual", "User manual"},
  };
  EXPECT_EQ(app::tray_entries(platform(), s), expected);

  (void)orvane_core::i18n::set_language("fr", {});
  // The same settings after switching to French give translated labels; index 3 is lang:primary in
  // the list above, and the French label has a no-break space before its colon.
  const auto french = app::tray_entries(platform(), s);
  EXPECT_EQ(french[3].label, "Raccourci\u00a0: Anglais");
  EXPECT_EQ(french[0].label, "Ouvrir Orvane");
}

TEST_F(TrayRows, TheTooltipSaysWhatTheHotkeyDoes) {
  using Phase = app::runtime_state::Phase;
  struct Row {
    const char* name;
    bool live;
    std::optional<Language> secondary;
    bool routed;
    Phase phase;
    const char* tip;
  };
  constexpr const char* kNoModel =
      "Orvane. No speech model is installed yet: open Orvane and download one under Models";
  constexpr const char* kMeasuring =
      "Orvane. Measuring this computer's speed once, this usually takes under a minute";
  // The rows show that a live hotkey overrides the phase (the "measuring" row with live true gives
  // the dictation text). While not live, only the phase decides, and neither the routing flag nor
  // a second language shows.
  const Row rows[] = {
      {"starting", false, std::nullopt, false, Phase::starting,
       "Orvane. Starting, the hotkey is not ready yet"},
      {"starting even when routed", false, Language::Arabic, true, Phase::starting,
       "Orvane. Starting, the hotkey is not ready yet"},
      {"waiting for a model", false, std::nullopt, false, Phase::no_model, kNoModel},
      {"waiting for a model, routed", false, Language::Arabic, true, Phase::no_model, kNoModel},
      {"measuring the machine", false, std::nullopt, false, Phase::measuring, kMeasuring},
      {"live, whatever the phase says", true, std::nullopt, false, Phase::measuring,
       "Orvane. Dictates in English"},
      {"one language", true, std::nullopt, false, Phase::starting, "Orvane. Dictates in English"},
      {"two languages", true, Language::Arabic, false, Phase::starting,
       "Orvane. Hotkey: English, Shift: Arabic"},
      {"one, routed", true, std::nullopt, true, Phase::starting,
       "Orvane. Dictates in English. Sending to your own endpoint, off this device"},
      {"two, routed", true, Language::Urdu, true, Phase::starting,
       "Orvane. Hotkey: English, Shift: Urdu. Sending to your own endpoint, off this device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings s = Settings::defaults();
    s.secondary_language = row.secondary;
    rs::ROUTED_OFF_DEVICE = row.routed;
    EXPECT_EQ(app::tray_tooltip(platform(), s, row.live, row.phase), row.tip);
  }
}

// The menu and the tooltip, in every interface language, name this desktop's keys from its one
// table and none of a Mac's things.
TEST_F(TrayRows, TheMenuAndTheTooltipNameThisDesktopsThingsInEveryLanguage) {
  Settings s = Settings::defaults();
  s.secondary_language = Language::French;
  // For each interface language: the word for the Shift key the labels must contain, and a pattern
  // of words that name another platform's things.
  const struct {
    const char* code;
    const char* shift;
    const char* other;  // what names another platform in this language
  } languages[] = {
      {"en", "Shift",
       R"(\bMac\b|macOS|menu bar|Login Items|System Settings|Finder|Command|Option\b|Keychain)"},
      {"fr", "Maj", R"(\bMac\b|macOS|barre des menus|Réglages Système|Finder|Commande|Trousseau)"},
      {"es", "Mayús", R"(\bMac\b|macOS|barra de menús|Ajustes del Sistema|Finder|Comando|Opción|Llavero)"},
      {"ar", "Shift", R"(Mac|macOS|شريط القوائم|إعدادات النظام|Finder|سلسلة مفاتيح)"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.code);
    // Asserting that the code comes back stops the checks below from passing against a fallback
    // language.
    ASSERT_EQ(orvane_core::i18n::set_language(l.code, {}), l.code);
    std::vector<std::string> shown;
    for (const auto& row : app::tray_entries(platform(), s))
      if (row.kind != app::TrayEntry::Kind::Separator) shown.push_back(row.label);
    // Besides every menu label, this collects the tooltip for both waiting phases and for both
    // live states, so the pattern check covers every text the icon can show.
    for (const auto phase : {app::runtime_state::Phase::no_model, app::runtime_state::Phase::measuring})
      shown.push_back(app::tray_tooltip(platform(), s, false, phase));
    for (const bool live : {false, true}) shown.push_back(app::tray_tooltip(platform(), s, live));
    const std::regex other(l.other);
    for (const auto& text : shown) EXPECT_FALSE(std::regex_search(text, other)) << text;
    // Index 4 is lang:secondary when a second language is set and nothing is routed. Its label
    // must contain both the key table's Shift label and this language's word; for en and ar both
    // are "Shift".
    const std::string secondary = app::tray_entries(platform(), s)[4].label;
    EXPECT_NE(secondary.find(orvane_macshell::keys::vk_label(orvane_macshell::keys::kShiftKey)),
              std::string::npos)
        << secondary;
    EXPECT_NE(secondary.find(l.shift), std::string::npos) << secondary;
    // The last text collected is the live tooltip, which with a second language set names the
    // Shift key too.
    EXPECT_NE(shown.back().find(l.shift), std::string::npos) << shown.back();
  }
  // Puts English back for whatever runs next in this process.
  orvane_core::i18n::set_language("en", {});
}

// The routing row is what the runtime published: the menu never asks the
// keyring, whose unlock question could hold the main thread.
TEST_F(TrayRows, TheMenuAndTooltipAreBuiltWithoutReadingTheKeyring) {
  // Stored credentials and the byo flags would both route off the device, yet only the published
  // flag may decide the routing row and the tooltip's ending.
  store(platform(), credentials::kSttAccount, "https://speech.example.org");
  store(platform(), credentials::kCleanupAccount, "https://api.example.com/v1");
  Settings s = Settings::defaults();
  s.byo.stt = s.byo.cleanup = true;
  // The keychain's read count before building; it is unchanged at the end, so neither the builders
  // nor app::routed read the keyring in either state.
  const std::size_t before = sim->keychain->reads();
  for (const bool published : {false, true}) {
    SCOPED_TRACE(published);
    rs::ROUTED_OFF_DEVICE = published;
    const auto rows = ids(app::tray_entries(platform(), s));
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "routing") != rows.end(), published);
    EXPECT_EQ(app::tray_tooltip(platform(), s, true).ends_with("off this device"), published);
    EXPECT_EQ(app::routed(), published);
  }
  EXPECT_EQ(sim->keychain->reads(), before);
}

// The icon as the setup step makes it, with the settings file in between.
class TrayActions : public AppFixture {
 protected:
  // The icon's current shell state under tray_id; it throws when setup made no icon.
  shell::TrayState state() {
    auto s = app_->tray_state(app::tray_id);
    if (!s) throw std::runtime_error("no icon");
    return *s;
  }
  // Re-parses the settings file, so expectations see what reached the disk rather than any state
  // held in memory.
  Settings saved() {
    auto s = Settings::from_text(read_file(settings_file()));
    if (!s) throw std::runtime_error(s.error());
    return *s;
  }
  void save(const Settings& s) { ASSERT_TRUE(s.save(data_dir())); }
};

// After the swap the file holds Arabic first and English second. Swapping the pair back must give
// the original settings, and both the menu labels and the runtime languages follow the new order.
TEST_F(TrayActions, SwapExchangesTheStoredPairAndTheMenuShowsIt) {
  Settings s = Settings::defaults();
  s.secondary_language = Language::Arabic;
  save(s);
  shell::App& a = build();
  EXPECT_EQ(rs::primary_language(), "en");
  EXPECT_EQ(item(state(), "lang:primary")->label, "Hotkey: English");

  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "lang:swap"));
  const Settings after = saved();
  EXPECT_EQ(after.primary_language, Language::Arabic);
  EXPECT_EQ(after.secondary_language, Language::English);
  Settings rest = after;
  // Dereferencing is sound here: the line above has just checked that the secondary language is
  // English.
  std::swap(rest.primary_language, *rest.secondary_language);
  EXPECT_EQ(rest, s) << "nothing else changed";
  EXPECT_EQ(item(state(), "lang:primary")->label, "Hotkey: Arabic");
  EXPECT_EQ(item(state(), "lang:secondary")->label, "Shift + hotkey: English");
  EXPECT_EQ(rs::primary_language(), "ar") << "the plain hotkey dictates Arabic";
  EXPECT_EQ(rs::secondary_language(), "en");
}

// The shell flips a check item's mark itself when it is clicked. Choosing the mode already stored
// must leave the file byte for byte unchanged and restore the marks; choosing the other mode saves
// it.
TEST_F(TrayActions, ChoosingTheStoredModeSavesNothingAndPutsTheMarksBack) {
  save(Settings::defaults());
  const std::string before = read_file(settings_file());
  shell::App& a = build();
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "mode:hold"));
  EXPECT_EQ(read_file(settings_file()), before);
  EXPECT_TRUE(item(state(), "mode:hold")->checked) << "the shell's flip is undone";
  EXPECT_FALSE(item(state(), "mode:toggle")->checked);

  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "mode:toggle"));
  EXPECT_TRUE(saved().hotkey.toggle);
  EXPECT_FALSE(item(state(), "mode:hold")->checked);
  EXPECT_TRUE(item(state(), "mode:toggle")->checked);
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "mode:hold"));
  EXPECT_FALSE(saved().hotkey.toggle);
  EXPECT_TRUE(item(state(), "mode:hold")->checked);
}

TEST_F(TrayActions, HistoryOffAsksFirstAndOnDoesNot) {
  save(Settings::defaults());
  shell::App& a = build();
  // script_answer picks a button by its index in the alert's button list, so 1 is "No" and 0 is
  // "Yes".
  sim->alerts->script_answer(1);  // No
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "history:enabled"));
  ASSERT_EQ(sim->alerts->shown().size(), 1u);
  EXPECT_EQ(sim->alerts->shown()[0].title, "Orvane history");
  EXPECT_EQ(sim->alerts->shown()[0].body,
            "Stop keeping recent dictations, and delete the ones already saved?");
  EXPECT_EQ(sim->alerts->shown()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_TRUE(saved().history_enabled);
  EXPECT_TRUE(item(state(), "history:enabled")->checked) << "No puts the mark back";

  sim->alerts->script_answer(0);  // Yes
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "history:enabled"));
  EXPECT_FALSE(saved().history_enabled);
  EXPECT_FALSE(item(state(), "history:enabled")->checked);

  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "history:enabled"));
  // The count stays at two: the one alert before was the No, the second the Yes.
  EXPECT_EQ(sim->alerts->shown().size(), 2u) << "switching on asks nothing";
  EXPECT_TRUE(saved().history_enabled);
  EXPECT_TRUE(item(state(), "history:enabled")->checked);
}

// The save_settings part fails on every call. Each of the three actions then writes its own line
// to stderr, and the file is left untouched. The swap still takes effect for this session (French
// primary, English secondary), but the menu is rebuilt from the file and so shows English first.
TEST_F(TrayActions, AFailedSaveSaysSoAndTheMenuStillShowsTheFile) {
  Settings s = Settings::defaults();
  s.secondary_language = Language::French;
  save(s);
  const std::string before = read_file(settings_file());
  int saves = 0;
  app::Parts parts;
  parts.save_settings = [&](Settings) -> std::expected<void, std::string> {
    ++saves;
    return std::unexpected(std::string("settings: write /x: disk full"));
  };
  app::install_parts(std::move(parts));
  shell::App& a = build();
  // A Yes to the history question, so the third action reaches its save.
  sim->alerts->script_answer(0);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "lang:swap"));
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "mode:toggle"));
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "history:enabled"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tray: languages swapped for this session only, not saved: settings: write /x: disk full\n"
            "tray: hotkey mode not saved: settings: write /x: disk full\n"
            "tray: history setting not saved: settings: write /x: disk full\n");
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(read_file(settings_file()), before);
  EXPECT_EQ(rs::primary_language(), "fr") << "swapped for this session";
  EXPECT_EQ(rs::secondary_language(), "en");
  const auto st = state();
  EXPECT_EQ(item(st, "lang:primary")->label, "Hotkey: English") << "the menu shows what is stored";
  EXPECT_TRUE(item(st, "mode:hold")->checked);
  EXPECT_FALSE(item(st, "mode:toggle")->checked);
  EXPECT_TRUE(item(st, "history:enabled")->checked);
}

// An unparseable file gives the default menu without language rows. A later refresh, even with the
// hotkey live, and a mode choice both stop at the failed read: nothing is logged, the tooltip
// stays, and the file keeps its bytes.
TEST_F(TrayActions, AnUnreadableFileGivesTheDefaultMenuAndLaterRefreshesChangeNothing) {
  write_settings("{\"hotkey\": ");
  shell::App& a = build();
  const auto first = state();
  EXPECT_EQ(ids(first.menu), (std::vector<std::string>{"open", "quit", "-", "mode:hold", "mode:toggle",
                                                       "history:enabled", "-", "manual"}));
  rs::HOTKEY_LIVE = true;
  testing::internal::CaptureStderr();
  app::refresh_tray(platform(), a);
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "mode:toggle"));  // the action stops at the read
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(state().tooltip, first.tooltip) << "the tooltip keeps its state too";
  EXPECT_EQ(read_file(settings_file()), "{\"hotkey\": ");
  EXPECT_TRUE(item(state(), "mode:toggle")->checked) << "only the shell's own flip, no rebuild";
}

TEST_F(TrayActions, ARefreshThroughTheHandleRebuildsFromTheFileWithTheLiveTooltip) {
  shell::App& a = build();
  // Building creates the missing settings file with the defaults, which saved() then reads.
  ASSERT_TRUE(std::filesystem::exists(settings_file())) << "a missing file is created with the defaults";
  Settings s = saved();
  s.secondary_language = Language::Spanish;
  save(s);
  rs::ROUTED_OFF_DEVICE = true;
  // Eight items is the default menu; changing the file and the routing flag alone rebuilds
  // nothing.
  EXPECT_EQ(state().menu.size(), 8u) << "nothing is patched until a refresh";

  rs::HOTKEY_LIVE = true;
  // As mark_hotkey_live does it, from the runtime thread.
  std::atomic<bool> refreshed{false};
  // refresh_tray is called from a second thread through the global handle. The main loop keeps
  // turning until that call returns, so a refresh that hands work to the main thread can finish.
  std::thread runtime([&] {
    (*app::APP.get())->refresh_tray();
    refreshed = true;
  });
  // The join waits for the thread even when the wait ran out, and the result is asserted only
  // after that.
  const bool done = orvane_app_tests::pump_until([&] { return refreshed.load(); });
  runtime.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(state().tooltip,
            "Orvane. Hotkey: English, Shift: Spanish. Sending to your own endpoint, off this device");
  EXPECT_EQ(ids(state().menu), (std::vector<std::string>{"open", "quit", "-", "routing", "-", "lang:primary",
                                                         "lang:secondary", "lang:swap", "-", "mode:hold",
                                                         "mode:toggle", "history:enabled", "-", "manual"}));
  // Info rows (routing, lang:primary) are shown disabled, while the swap action stays enabled.
  EXPECT_FALSE(item(state(), "routing")->enabled);
  EXPECT_FALSE(item(state(), "lang:primary")->enabled);
  EXPECT_TRUE(item(state(), "lang:swap")->enabled);
  (void)a;
}

}  // namespace
