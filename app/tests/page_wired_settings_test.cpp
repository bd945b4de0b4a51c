// The settings cards in the real web view: each change reaches the settings
// file through Save and is what the card shows after a reload; hostile text
// in the history and the custom words is shown as text.

#include <orvane/core/files.hpp>

#include <string>

#include "support/wired_page.hpp"

namespace {

using orvane_app_tests::WiredPage;

// Unlike the markup in the outside-text test, this one closes its b element.
constexpr const char* kHostile = "<img src=x onerror=\"window.hostile=1\"><b>bold</b>";

// Sets a control the way the user does: its value, then the event the page listens to.
std::string set_select(std::string_view id, std::string_view value) {
  // id and value go unescaped inside single quotes, so neither may hold a quote.
  return "const s = document.getElementById('" + std::string(id) + "'); s.value = '" + std::string(value) +
         "'; s.dispatchEvent(new Event('change'));";
}
// Flips the box and sends change, so the page sees the edit as the user's.
std::string toggle(std::string_view id) {
  return "const b = document.getElementById('" + std::string(id) +
         "'); b.checked = !b.checked;"
         " b.dispatchEvent(new Event('change'));";
}

// The cards run one after another on one page, and each reloads at its end. So each saved text
// must still be absent from the file when its card starts, which the first check guards.
TEST_F(WiredPage, EachSettingsCardSavesItsChangeWhichSurvivesAReload) {
  struct Card {
    const char* section;
    std::string change;  // script that makes the change
    const char* saved;   // text the settings file then holds
    std::string shown;   // expression true after a reload
  };
  const Card cards[] = {
      {"languages", set_select("secondary", "Spanish"), R"("secondary_language": "Spanish")",
       "document.getElementById('secondary').value === 'Spanish'"},
      {"hotkey", toggle("hk-toggle"), R"("toggle": true)", "document.getElementById('hk-toggle').checked"},
      {"hotkey", toggle("hk-instant"), R"("instant_capture": true)",
       "document.getElementById('hk-instant').checked"},
      {"appearance", set_select("pill-shows", "language"), R"("shows": "language")",
       "document.getElementById('pill-shows').value === 'language'"},
      {"appearance", set_select("pill-size", "75"), R"("scale_percent": 75)",
       "document.getElementById('pill-size').value === '75'"},
      {"cleanup", toggle("cl-fillers"), R"("remove_fillers": false)",
       "!document.getElementById('cl-fillers').checked"},
      {"cleanup", toggle("cl-dashes"), R"("strip_typographic_dashes": false)",
       "!document.getElementById('cl-dashes').checked"},
  };
  open(R"({"first_run_done": true})");
  for (const Card& c : cards) {
    SCOPED_TRACE(c.saved);
    section(c.section);
    ASSERT_EQ(page("return document.getElementById('save').disabled;"), true)
        << "Save is on before any change";
    EXPECT_EQ(read_file(settings_file()).find(c.saved), std::string::npos) << "already saved";
    page(c.change);
    ASSERT_EQ(page("return document.getElementById('save').disabled;"), false)
        << "the change did not enable Save";
    click("#save");
    // Save turning disabled again marks the page's save as done; the file is then polled until it
    // holds the text.
    ASSERT_TRUE(until("document.getElementById('save').disabled"));
    ASSERT_TRUE(orvane_app_tests::pump_until([&] {
      return read_file(settings_file()).find(c.saved) != std::string::npos;
    })) << read_file(settings_file());
    reload();
    section(c.section);
    EXPECT_TRUE(until(c.shown)) << "not shown after the reload";
  }
}

TEST_F(WiredPage, ACustomWordIsSavedWithSaveAndComesBackAfterAReload) {
  open(R"({"first_run_done": true})");
  section("cleanup");
  click("#dict-add");
  // A freshly added empty row must not enable Save.
  EXPECT_EQ(page("return document.getElementById('save').disabled;"), true) << "an empty row is no edit";
  // Fills the last row's canonical word and its other input, sending input events so the page sees
  // the edit.
  page(
      "const i = document.querySelector('#dict-list .drow:last-child .dict-canon'); i.value = 'Orvane';"
      " i.dispatchEvent(new Event('input'));"
      "const h = document.querySelector('#dict-list .drow:last-child input:not(.dict-canon)');"
      " h.value = 'or vane, orvain'; h.dispatchEvent(new Event('input'));");
  ASSERT_EQ(page("return document.getElementById('save').disabled;"), false);
  click("#save");
  // Waits until dictionary.json holds "orvain", one of the heard forms typed above.
  ASSERT_TRUE(orvane_app_tests::pump_until([&] {
    return read_file(data_dir() / "dictionary.json").find("orvain") != std::string::npos;
  })) << read_file(data_dir() / "dictionary.json");
  reload();
  section("cleanup");
  EXPECT_TRUE(until(
      "Array.from(document.querySelectorAll('#dict-list .dict-canon')).some((i) => i.value === 'Orvane')"));
}

TEST_F(WiredPage, HostileTextInTheHistoryAndTheCustomWordsIsShownAsText) {
  write_settings(R"({"first_run_done": true, "history_enabled": true})");
  const std::string quoted = nlohmann::json(kHostile).dump();
  ASSERT_TRUE(orvane_core::files::write_whole(data_dir() / "history.json",
                                              R"([{"at_unix_secs": 1700000000, "text": )" + quoted + "}]"));
  ASSERT_TRUE(orvane_core::files::write_whole(
      data_dir() / "dictionary.json",
      R"({"entries": [{"canonical": )" + quoted + R"(, "heard": [)" + quoted + "]}]}"));
  open(R"({"first_run_done": true, "history_enabled": true})");

  section("history");
  ASSERT_TRUE(until("document.querySelectorAll('#hist-list .htext').length === 1"));
  click("#hist-toggle");
  // textContent must equal the whole markup exactly, closing tag included, so none of it was
  // parsed.
  EXPECT_EQ(page("return document.querySelector('#hist-list .htext').textContent;"), kHostile);
  section("cleanup");
  ASSERT_TRUE(until("document.querySelectorAll('#dict-list .dict-canon').length > 0"));
  // The canonical input's value must hold the markup as given.
  EXPECT_EQ(page("return Array.from(document.querySelectorAll('#dict-list .dict-canon')).map((i) => i.value)"
                 ".includes(" +
                 quoted + ");"),
            true);
  expect_hostile_markup_inert();
}

}  // namespace
