// What the cards keep outside the settings file, in the real web view: an
// endpoint's key survives a save with the key field left empty and goes only
// with Remove, in both slots; removing one custom word removes that one only.

#include <orvane/core/dictionary.hpp>
#include <orvane/macshell/credentials.hpp>

#include <string>
#include <vector>

#include "support/wired_page.hpp"

namespace {

namespace creds = orvane_macshell::credentials;
using nlohmann::json;
using orvane_app_tests::pump_until;
using orvane_app_tests::WiredPage;

struct Slot {
  const char* name;  // the prefix of the card's ids
  std::string_view account;
  const char* section;
  const char* url;         // as typed
  const char* stored_url;  // as kept: the API's version part is the client's to add
};
constexpr Slot kSlots[] = {
    {"byo", creds::kCleanupAccount, "cleanup", "https://llm.example.test/v1", "https://llm.example.test"},
    {"stt", creds::kSttAccount, "model", "https://stt.example.test/v1", "https://stt.example.test"},
};

TEST_F(WiredPage, AnEndpointKeepsItsKeyWhenSavedWithAnEmptyKeyFieldAndLosesItOnlyWithRemove) {
  open(R"({"first_run_done": true, "cleanup": {"level": "byo"}, "byo": {"cleanup": true, "stt": true}})");
  for (const Slot& s : kSlots) {
    SCOPED_TRACE(s.name);
    const std::string id = std::string("document.getElementById('") + s.name;
    auto stored = [&] { return creds::load(platform(), s.account); };
    auto type = [&](const char* field, const std::string& value) {
      page("const el = " + id + "-" + field + "'); el.value = " + json(value).dump() +
           "; el.dispatchEvent(new Event('input', {bubbles: true}));");
    };
    section(s.section);
    type("url", s.url);
    type("model", "first");
    type("key", "sk-kept");
    click(std::string("#") + s.name + "-save");
    ASSERT_TRUE(pump_until([&] { return stored() && stored()->model == "first"; }));
    EXPECT_EQ(stored()->api_key, std::optional<std::string>("sk-kept"));

    // Later, the card drawn afresh: the key field is empty, and the user changes the model only.
    reload();
    section(s.section);
    ASSERT_TRUE(until(id + "-model').value === 'first'"));
    EXPECT_EQ(page("return " + id + "-key').value;"), "");
    EXPECT_EQ(text_of(std::string(s.name) + "-keynote").rfind("A key is stored.", 0), 0u);
    type("model", "second");
    click(std::string("#") + s.name + "-save");
    ASSERT_TRUE(pump_until([&] { return stored() && stored()->model == "second"; }));
    EXPECT_EQ(stored()->api_key, std::optional<std::string>("sk-kept")) << "the empty field erased the key";
    EXPECT_EQ(stored()->base_url, s.stored_url);

    // Remove asks first (the simulated question answers Yes) and clears the slot.
    click(std::string("#") + s.name + "-remove");
    EXPECT_TRUE(pump_until([&] { return !stored(); })) << "still stored after Remove";
    ASSERT_TRUE(until(id + "-msg').textContent === 'Removed'"));
    EXPECT_EQ(page("return " + id + "-url').value + " + id + "-model').value;"), "");
    EXPECT_EQ(text_of(std::string(s.name) + "-keynote").find("A key is stored."), std::string::npos);
  }
  // Each slot kept to itself: removing one left nothing of the other behind, nor took it early.
  EXPECT_EQ(sim->keychain->item_count(), 0u);
}

TEST_F(WiredPage, RemovingOneOfSeveralCustomWordsRemovesThatWordOnly) {
  const std::vector<std::string> words = {"Orvane", "Feldgrain", "Quillon"};
  auto saved = [&] {
    auto d = orvane_core::dictionary::Dictionary::parse(read_file(data_dir() / "dictionary.json"));
    std::vector<std::string> out;
    if (d)
      for (const auto& e : d->entries) out.push_back(e.canonical);
    return out;
  };
  open(R"({"first_run_done": true})");
  for (std::size_t gone = 0; gone < words.size(); ++gone) {
    SCOPED_TRACE(words[gone]);
    json entries = json::array();
    for (const auto& w : words) entries.push_back({{"canonical", w}, {"heard", json::array({w + " heard"})}});
    ASSERT_TRUE(
        orvane_core::files::write_whole(data_dir() / "dictionary.json", json{{"entries", entries}}.dump()));
    reload();
    section("cleanup");
    ASSERT_TRUE(until("document.querySelectorAll('#dict-list .drow').length === 3"));
    click("#dict-list .drow:nth-child(" + std::to_string(gone + 1) + ") button");
    click("#save");
    std::vector<std::string> left = words;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(gone));
    EXPECT_TRUE(pump_until([&] { return saved() == left; })) << json(saved()).dump();
    // The heard forms stayed with their own words.
    const std::string file = read_file(data_dir() / "dictionary.json");
    EXPECT_EQ(file.find(words[gone] + " heard"), std::string::npos) << file;
    reload();
    section("cleanup");
    EXPECT_TRUE(
        until("JSON.stringify(Array.from(document.querySelectorAll('#dict-list .dict-canon'))"
              ".map((i) => i.value)) === " +
              json(json(left).dump()).dump()));
  }
}

}  // namespace
