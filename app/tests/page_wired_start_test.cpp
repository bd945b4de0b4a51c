// The page over settings files that this version did not write: an older
// one without the first-run mark or with its languages as a list, one with
// fields it does not know, and one that cannot be read at all.

#include <orvane/core/settings.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/wired_page.hpp"

namespace {

using nlohmann::json;
using orvane_app_tests::pump_until;
using orvane_app_tests::WiredPage;

// The file's bytes as they are, whatever they hold; "(folder)" for a folder.
std::string bytes_of(const std::filesystem::path& path) {
  if (std::filesystem::is_directory(path)) return "(folder)";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WiredPage, AnOlderOrLargerSettingsFileOpensAsItSaysAndTheNextSaveWritesTheCurrentForm) {
  struct Case {
    const char* name;
    const char* file;
    const char* primary;  // shown on the Languages card
    const char* secondary;
    json kept;  // fields that the next save writes as they were read
  };
  const Case cases[] = {
      // Written before there was a guide: the user has set up already.
      {"no first-run mark",
       R"({"primary_language": "French", "history_enabled": false})",
       "French",
       "",
       {{"first_run_done", true}, {"history_enabled", false}}},
      {"languages as a list",
       R"({"first_run_done": true, "languages": ["French", "English"]})",
       "French",
       "English",
       {{"primary_language", "French"}, {"secondary_language", "English"}}},
      {"fields it does not know",
       R"({"first_run_done": true, "primary_language": "Spanish", "glow": 3, "pill": {"shows": "wave", "tint": "red"}})",
       "Spanish",
       "",
       {{"primary_language", "Spanish"}, {"pill", {{"shows", "wave"}, {"scale_percent", 125}}}}},
  };
  bool opened = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings(c.file);
    if (opened)
      reload();
    else
      open(c.file);
    opened = true;
    EXPECT_TRUE(until("document.getElementById('fr').classList.contains('hidden')")) << "the guide opened";
    EXPECT_EQ(page("return document.getElementById('rail').classList.contains('hidden');"), false);
    section("languages");
    EXPECT_EQ(page("return document.getElementById('primary').value;"), c.primary);
    EXPECT_EQ(page("return document.getElementById('secondary').value;"), c.secondary);
    EXPECT_EQ(read_file(settings_file()), c.file) << "opening rewrote the file";

    page("document.querySelector('#hk-instant').click();");
    click("#save");
    ASSERT_TRUE(
        pump_until([&] { return read_file(settings_file()).find("instant_capture") != std::string::npos; }));
    const json saved = json::parse(read_file(settings_file()));
    EXPECT_EQ(saved["instant_capture"], true);
    for (const auto& [key, value] : c.kept.items()) EXPECT_EQ(saved[key], value) << key;
    // What only an older version knew is gone with this save.
    for (const char* gone : {"languages", "glow"}) EXPECT_FALSE(saved.contains(gone)) << gone;
    EXPECT_FALSE(saved["pill"].contains("tint"));
  }
}

TEST_F(WiredPage, AnUnreadableSettingsFileIsToldInTheFooterAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* said;  // how the footer's reason starts
  };
  const Case cases[] = {
      {"a folder in its place", [&] { std::filesystem::create_directories(settings_file()); },
       "settings: read "},
      {"not JSON", [&] { write_settings("{\"first_run_done\": tru"); }, "settings: parse "},
      {"not UTF-8 text", [&] { write_settings("{\"ui_language\": \"\xff\xfe\"}"); }, "settings: read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(settings_file());
    c.make();
    const std::string before = bytes_of(settings_file());
    start();
    ASSERT_TRUE(
        until("document.getElementById('footer-text').textContent.startsWith('Failed to load settings: ')"))
        << text_of("footer-text");
    EXPECT_EQ(text_of("footer-text").rfind(std::string("Failed to load settings: ") + c.said, 0), 0u)
        << text_of("footer-text");
    // Nothing offers to save over it, and the guide does not start over it either.
    EXPECT_EQ(page("return document.getElementById('save').disabled;"), true);
    EXPECT_EQ(page("return document.getElementById('fr').classList.contains('hidden');"), true);
    EXPECT_EQ(bytes_of(settings_file()), before) << "the file was changed";
    drop_app();
  }
}

}  // namespace
