// Every control of the settings cards in the real web view: loaded from the
// files, changed as the user changes it, saved the way its card saves, and
// then exactly its own field changed in what Orvane keeps, and shown after a
// reload. A control on the page that no row names fails the table.

#include <orvane/app/commands.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/credentials.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/wired_page.hpp"

namespace {

namespace creds = orvane_macshell::credentials;
using nlohmann::json;
using orvane_app_tests::pump_until;

// A start unlike the defaults, with neighbouring switches apart, so a control that
// shows or writes its neighbour's field is seen.
constexpr std::string_view kStart = R"({
  "hotkey": {"vk": 116, "vk2": null, "toggle": false},
  "cleanup": {"level": "byo", "remove_fillers": true, "spoken_punctuation": false,
              "format_times": true, "strip_typographic_dashes": false},
  "primary_language": "French", "secondary_language": "Arabic", "history_enabled": true,
  "byo": {"cleanup": true, "stt": true, "timeout_ms": 30000}, "first_run_done": true,
  "instant_capture": false, "pill": {"shows": "wave", "scale_percent": 100},
  "theme": "dark", "ui_language": "en"})";

// Two dictionary entries: the tests wait for exactly two `.drow` rows as the sign that the page
// has drawn from the files, and the dictionary rows below edit the second entry through
// `nth-child(2)`.
constexpr std::string_view kWords =
    R"({"entries": [{"canonical": "Orvane", "heard": ["or vane"]},
                    {"canonical": "Feldgrain", "heard": ["field grain"]}]})";
// One kept entry, so the history file is not empty and `kept()` would show a change to it. The
// history switch rows expect only the settings flag to change, because no dictation loop runs
// here.
constexpr std::string_view kHistory = R"([{"at_unix_secs": 1700000000, "text": "kept"}])";

// How `act()` drives the element. Toggle clicks it. Select and Type set its value, then fire input
// and change.
enum class Act { Select, Toggle, Type };
// Save means the page's `#save` becomes enabled and is clicked. AtOnce means the change is kept
// with no click while Save stays disabled. Button means the card's own button, named in `button`,
// is clicked. Nothing means nothing may change.
enum class Commit { Save, AtOnce, Button, Nothing };

// One row of the table. The loop test acts on `target`, or on `names` when `target` is empty. The
// coverage test matches every page control against `names` with `el.matches`, so `names` can be a
// selector that covers rows the page makes itself, such as the dictionary ones.
struct Control {
  const char* names;    // every element of the page this row stands for
  // When empty, `names` is passed to `querySelector`, which takes its first match.
  const char* target;   // the one it changes (empty: the first of `names`)
  const char* section;  // empty: the first-run guide
  Act act;
  // Ignored for Toggle.
  std::string value;  // chosen or typed
  Commit commit;
  const char* button;                                 // with Commit::Button
  // Compared with `shown()`: "true" or "false" for a checkbox, otherwise the element's value.
  std::string before;                                 // shown after loading the start
  // JSON pointers into `kept()`. They are laid over the snapshot taken before acting, so every
  // field not listed here must stay exactly as it was.
  std::vector<std::pair<std::string, json>> changes;  // in what Orvane keeps
  std::string after;                                  // shown after a reload
  // Settings text that `arrange()` writes before this row runs.
  std::string start = std::string(kStart);
};

// Merge-patches `kStart`, so `{"first_run_done": false}` gives the same start with only the guide
// flag changed.
std::string with(std::string_view patch) {
  json s = json::parse(kStart);
  s.merge_patch(json::parse(patch));
  return s.dump();
}

// A function-local static, so it is built once on the first call; the loop runs the rows in this
// order.
const std::vector<Control>& controls() {
  using enum Act;
  using enum Commit;
  // An empty Select value clears the second language, which is kept as null. Choosing rules or
  // local_llm for cleanup also turns `byo/cleanup` off, so those rows expect two changes. The key
  // fields show "" both before and after, even though the key is kept.
  static const std::vector<Control> rows = {
      {"#primary",
       "",
       "languages",
       Select,
       "Spanish",
       Save,
       "",
       "French",
       {{"/settings/primary_language", "Spanish"}},
       "Spanish"},
      {"#secondary",
       "",
       "languages",
       Select,
       "Spanish",
       Save,
       "",
       "Arabic",
       {{"/settings/secondary_language", "Spanish"}},
       "Spanish"},
      {"#secondary",
       "",
       "languages",
       Select,
       "",
       Save,
       "",
       "Arabic",
       {{"/settings/secondary_language", nullptr}},
       ""},
      {"#stt-mode", "", "model", Select, "local", Save, "", "byo", {{"/settings/byo/stt", false}}, "local"},
      {"#stt-url",
       "",
       "model",
       Type,
       "https://stt.example.test/api",
       Button,
       "#stt-save",
       "https://stt.example.test",
       {{"/stt/base_url", "https://stt.example.test/api"}},
       "https://stt.example.test/api"},
      {"#stt-model",
       "",
       "model",
       Type,
       "whisper-2",
       Button,
       "#stt-save",
       "whisper",
       {{"/stt/model", "whisper-2"}},
       "whisper-2"},
      {"#stt-key", "", "model", Type, "k-stt-2", Button, "#stt-save", "", {{"/stt/api_key", "k-stt-2"}}, ""},
      {"#hk-toggle",
       "",
       "hotkey",
       Toggle,
       "",
       Save,
       "",
       "false",
       {{"/settings/hotkey/toggle", true}},
       "true"},
      {"#hk-instant",
       "",
       "hotkey",
       Toggle,
       "",
       Save,
       "",
       "false",
       {{"/settings/instant_capture", true}},
       "true"},
      {"#as-box", "", "hotkey", Toggle, "", AtOnce, "", "false", {{"/autostart", "on"}}, "true"},
      {"#theme",
       "",
       "appearance",
       Select,
       "light",
       AtOnce,
       "",
       "dark",
       {{"/settings/theme", "light"}},
       "light"},
      {"#ui-lang", "", "appearance", Select, "fr", AtOnce, "", "en", {{"/settings/ui_language", "fr"}}, "fr"},
      {"#pill-shows",
       "",
       "appearance",
       Select,
       "language",
       Save,
       "",
       "wave",
       {{"/settings/pill/shows", "language"}},
       "language"},
      {"#pill-size",
       "",
       "appearance",
       Select,
       "75",
       Save,
       "",
       "100",
       {{"/settings/pill/scale_percent", 75}},
       "75"},
      {"#cleanup-level",
       "",
       "cleanup",
       Select,
       "rules",
       Save,
       "",
       "byo",
       {{"/settings/cleanup/level", "rules"}, {"/settings/byo/cleanup", false}},
       "rules"},
      {"#cleanup-level",
       "",
       "cleanup",
       Select,
       "local_llm",
       Save,
       "",
       "byo",
       {{"/settings/cleanup/level", "local_llm"}, {"/settings/byo/cleanup", false}},
       "local_llm"},
      {"#byo-url",
       "",
       "cleanup",
       Type,
       "http://127.0.0.1:11434/api",
       Button,
       "#byo-save",
       "http://127.0.0.1:11434",
       {{"/byo/base_url", "http://127.0.0.1:11434/api"}},
       "http://127.0.0.1:11434/api"},
      {"#byo-model",
       "",
       "cleanup",
       Type,
       "qwen-2",
       Button,
       "#byo-save",
       "qwen",
       {{"/byo/model", "qwen-2"}},
       "qwen-2"},
      {"#byo-key",
       "",
       "cleanup",
       Type,
       "k-byo-2",
       Button,
       "#byo-save",
       "",
       {{"/byo/api_key", "k-byo-2"}},
       ""},
      {"#cl-fillers",
       "",
       "cleanup",
       Toggle,
       "",
       Save,
       "",
       "true",
       {{"/settings/cleanup/remove_fillers", false}},
       "false"},
      {"#cl-punct",
       "",
       "cleanup",
       Toggle,
       "",
       Save,
       "",
       "false",
       {{"/settings/cleanup/spoken_punctuation", true}},
       "true"},
      {"#cl-times",
       "",
       "cleanup",
       Toggle,
       "",
       Save,
       "",
       "true",
       {{"/settings/cleanup/format_times", false}},
       "false"},
      {"#cl-dashes",
       "",
       "cleanup",
       Toggle,
       "",
       Save,
       "",
       "false",
       {{"/settings/cleanup/strip_typographic_dashes", true}},
       "true"},
      {"#dict-list .dict-canon",
       "#dict-list .drow:nth-child(2) .dict-canon",
       "cleanup",
       Type,
       "Feldgrane",
       Save,
       "",
       "Feldgrain",
       {{"/dictionary/entries/1/canonical", "Feldgrane"}},
       "Feldgrane"},
      {"#dict-list .dict-heard",
       "#dict-list .drow:nth-child(2) .dict-heard",
       "cleanup",
       Type,
       "field grain, feld grain",
       Save,
       "",
       "field grain",
       {{"/dictionary/entries/1/heard", json::array({"field grain", "feld grain"})}},
       "field grain, feld grain"},
      // Only read when a note is dropped; nothing to keep.
      {"#vn-slot", "", "history", Select, "1", Nothing, "", "0", {}, "0"},
      // Off asks first, and the simulated question answers Yes; the dictation loop, not
      // running here, deletes the kept ones when it applies the switch.
      {"#hist-box",
       "",
       "history",
       Toggle,
       "",
       AtOnce,
       "",
       "true",
       {{"/settings/history_enabled", false}},
       "false"},
      {"#fr-primary",
       "",
       "",
       Select,
       "Spanish",
       AtOnce,
       "",
       "French",
       {{"/settings/primary_language", "Spanish"}},
       "Spanish",
       with(R"({"first_run_done": false})")},
      {"#fr-secondary",
       "",
       "",
       Select,
       "",
       AtOnce,
       "",
       "Arabic",
       {{"/settings/secondary_language", nullptr}},
       "",
       with(R"({"first_run_done": false})")},
      {"#fr-hist-box",
       "",
       "",
       Toggle,
       "",
       AtOnce,
       "",
       "true",
       {{"/settings/history_enabled", false}},
       "false",
       with(R"({"first_run_done": false})")},
  };
  // Read by both tests: the loop takes each row's `target`, the coverage check takes each row's
  // `names`.
  return rows;
}

// Builds the start files for each row, reads everything a control may change, and drives the page
// the way a user would.
class PageControls : public orvane_app_tests::WiredPage {
 protected:
  // Writes the files the start holds, in the form Orvane itself writes them.
  std::string arrange(const std::string& start) {
    // The data directory must exist before any save writes into it.
    std::filesystem::create_directories(data_dir());
    auto s = orvane_core::settings::Settings::from_text(start);
    auto d = orvane_core::dictionary::Dictionary::parse(kWords);
    // The chain stops at the first failure, and each `s`/`d` is tested before it is dereferenced.
    // Any failed write throws, so no row runs against a partial start.
    const bool written =
        s && s->save(data_dir()) && d && d->save(data_dir()) &&
        orvane_core::files::write_whole(data_dir() / "history.json", kHistory) &&
        creds::save(platform(), creds::kCleanupAccount, {"http://127.0.0.1:11434", "qwen", "k-byo"}) &&
        creds::save(platform(), creds::kSttAccount, {"https://stt.example.test", "whisper", "k-stt"});
    if (!written) throw std::runtime_error("could not write the start");
    // Resets the simulated login-item status on every row, so the `#as-box` row, which turns
    // autostart on, finds it off again.
    sim->login_items->set_status(0);
    // The settings text as saved; the first row opens the page with it.
    return read_file(settings_file());
  }

  // Everything a control may change, in one value.
  json kept() {
    // A missing or empty file gives null. Unparsable text gives a discarded value instead of
    // throwing, so the comparison fails rather than the test aborting.
    auto file = [this](const char* name) {
      const std::string text = read_file(data_dir() / name);
      return text.empty() ? json(nullptr) : json::parse(text, nullptr, false);
    };
    // An account with no stored endpoint is null, and an absent API key is null.
    auto endpoint = [this](std::string_view account) {
      const auto e = creds::load(platform(), account);
      if (!e) return json(nullptr);
      return json{{"base_url", e->base_url},
                  {"model", e->model},
                  {"api_key", e->api_key ? json(*e->api_key) : json(nullptr)}};
    };
    // One value, so a single `==` checks all of it and `json::diff` names exactly the fields that
    // moved.
    return {{"settings", file("settings.json")},
            {"dictionary", file("dictionary.json")},
            {"history", file("history.json")},
            {"byo", endpoint(creds::kCleanupAccount)},
            {"stt", endpoint(creds::kSttAccount)},
            {"autostart", orvane_app_lib::get_autostart(platform()).state}};
  }

  // A missing element yields a message that no expected value can equal, so the mismatch names the
  // selector.
  std::string shown(const std::string& selector) {
    const auto r = page("const el = document.querySelector(" + json(selector).dump() +
                        "); if (!el) return null;"
                        " return el.type === 'checkbox' ? String(el.checked) : el.value;");
    return r.is_string() ? r.get<std::string>() : "(no element " + selector + ")";
  }

  // The user's change: a choice, a click or typing, with the events these give.
  void act(const std::string& selector, Act how, const std::string& value) {
    // Dumping the selector as JSON makes it a quoted, escaped JavaScript string literal.
    const std::string el = "const el = document.querySelector(" + json(selector).dump() + ");";
    switch (how) {
      // A real click flips the checkbox and fires the page's own handlers.
      case Act::Toggle: page(el + " el.click();"); break;
      case Act::Select:
      case Act::Type:
        // Both input and change are fired, bubbling, so a handler listening for either one sees
        // the edit.
        page(el + " el.focus(); el.value = " + json(value).dump() +
             "; el.dispatchEvent(new Event('input', {bubbles: true}));"
             " el.dispatchEvent(new Event('change', {bubbles: true}));");
        break;
    }
  }

  // An empty section is the first-run guide, which needs no navigation.
  void go_to(const char* section) {
    if (*section) this->section(section);
  }
};

TEST_F(PageControls, EachControlChangesOnlyItsOwnFieldAndShowsItAfterAReload) {
  // The first row opens the page; later rows reload it after `arrange()` has rewritten the files.
  bool opened = false;
  for (const Control& c : controls()) {
    const std::string target = *c.target ? c.target : c.names;
    SCOPED_TRACE(target + " <- '" + c.value + "'");
    // Every row starts from its own fresh files, so no earlier row's change carries over.
    const std::string settings = arrange(c.start);
    if (opened)
      reload();
    else
      open(settings);
    opened = true;
    go_to(c.section);
    // Until the page has drawn its cards from the files.
    ASSERT_TRUE(until("document.querySelectorAll('#dict-list .drow').length === 2"));
    EXPECT_EQ(shown(target), c.before) << "not what the files hold";

    // The snapshot is taken after loading and before acting, so files written in Orvane's own form
    // are the baseline.
    json expected = kept();
    // Assigning through a `json_pointer` overwrites the value at that path, or creates it.
    for (const auto& [pointer, value] : c.changes) expected[json::json_pointer(pointer)] = value;

    act(target, c.act, c.value);
    // Save must be enabled exactly for rows that commit with Save; an AtOnce or Button control
    // that marks the page dirty fails here.
    const bool dirty = page("return !document.getElementById('save').disabled;") == true;
    EXPECT_EQ(dirty, c.commit == Commit::Save) << "Save is offered only for what Save keeps";
    if (c.commit == Commit::Save) click("#save");
    if (c.commit == Commit::Button) click(c.button);
    // A predicate that never holds pumps for the full 300 ms, giving any stray write time to land
    // before the comparison.
    if (c.commit == Commit::Nothing) pump_until([] { return false; }, std::chrono::milliseconds(300));
    // Polled, because AtOnce and Button saves finish asynchronously.
    EXPECT_TRUE(pump_until([&] { return kept() == expected; }))
        << "what changed: " << json::diff(expected, kept()).dump();

    // Reload to prove the change was kept and is read back, not only shown by the page that made
    // it.
    reload();
    go_to(c.section);
    ASSERT_TRUE(until("document.querySelectorAll('#dict-list .drow').length === 2"));
    // Polled like the wait above, because the reloaded page draws asynchronously.
    EXPECT_TRUE(until("(() => { const el = document.querySelector(" + json(target).dump() +
                      "); return (el.type === 'checkbox' ? String(el.checked) : el.value) === " +
                      json(c.after).dump() + "; })()"))
        << "shown after the reload: " << shown(target);
  }
}

// Every control on the page, the made ones included, is a row above.
TEST_F(PageControls, EveryControlOfThePageHasARow) {
  // Opening with the start files means the dictionary rows exist and are checked too.
  open(arrange(std::string(kStart)));
  ASSERT_TRUE(until("document.querySelectorAll('#dict-list .drow').length === 2"));
  json names = json::array();
  for (const Control& c : controls()) names.push_back(c.names);
  // Collects every input, select, textarea, switch and editable element that no row's selector
  // matches, reporting its id or, failing that, its HTML.
  const auto unnamed = page("const names = " + names.dump() +
                            ";"
                            "return Array.from(document.querySelectorAll("
                            "'input, select, textarea, [role=\"switch\"], [contenteditable]'))"
                            ".filter((el) => !names.some((n) => el.matches(n)))"
                            ".map((el) => el.id || el.outerHTML);");
  // An empty list means every control on the page has a row.
  EXPECT_EQ(unnamed, json::array());
}

}  // namespace
