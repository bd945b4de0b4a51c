/*
 * Checks the settings record against its JSON file in a fresh temp folder per test. load_or_init
 * creates the file with defaults on first use, or reads it and reports whether it created it. save
 * writes a pretty form; body() is compact. from_text and from_command read the same shape with
 * different strictness on repeated keys. The cases pin defaults, enum spellings, the positional
 * array form, migration of an old 'languages' list, error prefixes, and update_file waiting behind
 * lock_file.
 */
#include <orvane/core/files.hpp>
#include <orvane/core/settings.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/thread_wait.hpp"

using namespace orvane_core;
using namespace orvane_core::settings;
namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  // dir_ is only a path; nothing creates the data folder until a write or a load does.
  void SetUp() override { dir_ = root_ / "data"; }

  // Creates the folder first because write_whole is given only the file path. An ASSERT here
  // returns from this helper only, not from the calling test.
  void write_file(std::string_view bytes) {
    fs::create_directories(dir_);
    ASSERT_TRUE(files::write_whole(Settings::path(dir_), bytes));
  }
  // A failed read turns into '<unreadable>', so a comparison fails with a visible value instead of
  // throwing.
  std::string file_bytes() const { return files::read_bytes(Settings::path(dir_)).value_or("<unreadable>"); }

  // Loads `text` as the settings file.
  std::expected<Settings, std::string> load(std::string_view text) {
    // Writing first means a later load must report that it did not create the file.
    write_file(text);
    auto r = Settings::load_or_init(dir_);
    if (!r) return std::unexpected(r.error().display());
    // second is true only when load_or_init made the file; here the file was written just before.
    EXPECT_FALSE(r->second);
    return r->first;
  }

  // temp_ must be declared before root_, since root_ refers to its path and members initialise in
  // declaration order.
  orvane_test::TempDir temp_{"orvane-settings"};
  const fs::path& root_ = temp_.path();
  fs::path dir_;
};

// Exact bytes of a saved default file: two-space indent, keys in field order, null for each empty
// optional.
const char* const kDefaultsPretty = R"({
  "hotkey": {
    "vk": 162,
    "vk2": 91,
    "toggle": false
  },
  "model": null,
  "stt_threads": null,
  "restore_delay_ms": 500,
  "cleanup": {
    "level": "rules",
    "remove_fillers": true,
    "spoken_punctuation": true,
    "format_times": true,
    "strip_typographic_dashes": true
  },
  "primary_language": "English",
  "secondary_language": null,
  "bidi_isolation": true,
  "history_enabled": true,
  "cpu_benchmark_ms": null,
  "gpu_backend": null,
  "byo": {
    "cleanup": false,
    "stt": false,
    "timeout_ms": 30000
  },
  "first_run_done": true,
  "instant_capture": false,
  "pill": {
    "shows": "both",
    "scale_percent": 125
  },
  "theme": "system",
  "ui_language": ""
})";

// Every field away from its default, texts included.
Settings everything_set() {
  // Edge values check the round trip: vk2 absent, a negative thread count, restore_delay_ms at the
  // u64 maximum, and quotes inside gpu_backend that need escaping.
  Settings s;
  s.hotkey = {.vk = 65, .vk2 = std::nullopt, .toggle = true};
  s.model = "ggml-small.bin";
  s.stt_threads = -3;
  s.restore_delay_ms = 18446744073709551615ULL;
  s.cleanup = {CleanupLevel::LocalLlm, false, false, true, false};
  s.primary_language = Language::Urdu;
  s.secondary_language = Language::French;
  s.bidi_isolation = false;
  s.history_enabled = false;
  s.cpu_benchmark_ms = 1234;
  s.gpu_backend = "Metal \"M1\"";
  s.byo = {true, true, 5};
  s.first_run_done = false;
  s.instant_capture = true;
  s.pill = {PillShows::Hidden, 255};
  s.theme = Theme::Dark;
  s.ui_language = "ar";
  return s;
}

}  // namespace

// The first load writes defaults with first_run_done false and reports creation. The second load
// reads that same file back and reports no creation.
TEST_F(SettingsFile, MissingFileIsCreatedOnceWithFirstRunPending) {
  auto first = Settings::load_or_init(dir_);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_TRUE(first->second);
  EXPECT_FALSE(first->first.first_run_done);
  Settings fresh = Settings::defaults();
  fresh.first_run_done = false;
  EXPECT_EQ(first->first, fresh);

  std::string expected = kDefaultsPretty;
  // 22 is the length of '"first_run_done": true', so only that value is swapped.
  expected.replace(expected.find("\"first_run_done\": true"), 22, "\"first_run_done\": false");
  EXPECT_EQ(file_bytes(), expected);

  auto second = Settings::load_or_init(dir_);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->second);
  EXPECT_EQ(second->first, fresh);
}

// save writes the pretty form, while body() is one line with no spaces or newlines anywhere,
// between keys included.
TEST_F(SettingsFile, DefaultsSaveToExactBytesAndCompactBody) {
  ASSERT_TRUE(Settings::defaults().save(dir_));
  EXPECT_EQ(file_bytes(), kDefaultsPretty);
  EXPECT_TRUE(Settings::defaults().body().starts_with(
      R"({"hotkey":{"vk":162,"vk2":91,"toggle":false},"model":null,"stt_threads":null,)"));
  EXPECT_EQ(Settings::defaults().body().find_first_of(" \n"), std::string::npos);
  // Only the data folder's own file remains: the replacement left no temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Each value must survive three readers: the saved file, from_text on the compact body, and
// from_command on the parsed file. clone must carry the string fields too.
TEST_F(SettingsFile, EveryFieldRoundTripsThroughFileTextAndCommand) {
  const Settings s = everything_set();
  ASSERT_TRUE(s.save(dir_));
  auto loaded = Settings::load_or_init(dir_);
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(loaded->first, s);
  EXPECT_EQ(Settings::from_text(s.body()).value(), s);
  EXPECT_EQ(Settings::from_command(json::parse(file_bytes()).value()).value(), s);
  const Settings copy = s.clone();
  EXPECT_EQ(copy, s);
  EXPECT_EQ(*copy.gpu_backend, "Metal \"M1\"");
}

TEST_F(SettingsFile, FileReaderRules) {
  struct Case {
    const char* label;
    const char* text;
    std::function<void(const Settings&)> check;  // null when the load must fail
    const char* error_part = "";
  };
  // Missing keys take defaults. A missing hotkey is the two-key chord, but a present one without
  // vk2 is one key. scale_percent loads any u8 and scale() bounds it to 50..150 on use. Enum names
  // are exact-case, given as a string or a one-key object, and languages use English names.
  // Repeated keys keep the last and unknown keys are ignored. An array fills fields by position,
  // up to seventeen.
  const Case cases[] = {
      {"empty object gives record defaults", "{}",
       [](const Settings& s) { EXPECT_EQ(s, Settings::defaults()); }},
      {"absent hotkey is the chord", R"({"model": "m.bin"})",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkey, (HotkeySetting{162, 91, false}));
       }},
      {"present hotkey without vk2 is one key", R"({"hotkey": {"toggle": true}})",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkey, (HotkeySetting{162, std::nullopt, true}));
       }},
      {"vk2 null is one key", R"({"hotkey": {"vk": 1, "vk2": null}})",
       [](const Settings& s) { EXPECT_FALSE(s.hotkey.vk2); }},
      {"pill shows only keeps scale default", R"({"pill": {"shows": "wave"}})",
       [](const Settings& s) {
         EXPECT_EQ(s.pill, (PillSetting{PillShows::Wave, 125}));
       }},
      {"scale 10 loads and is bounded on use", R"({"pill": {"scale_percent": 10}})",
       [](const Settings& s) {
         EXPECT_EQ(s.pill.scale_percent, 10);
         // 10 is below the lower bound, so scale() returns 50.
         EXPECT_EQ(s.pill.scale(), 50);
       }},
      {"scale 255 is bounded to 150", R"({"pill": {"scale_percent": 255}})",
       [](const Settings& s) { EXPECT_EQ(s.pill.scale(), 150); }},
      {"scale 300 fails", R"({"pill": {"scale_percent": 300}})", nullptr, "expected u8"},
      {"negative threads kept", R"({"stt_threads": -3})",
       [](const Settings& s) { EXPECT_EQ(s.stt_threads, -3); }},
      {"model null is none", R"({"model": null})", [](const Settings& s) { EXPECT_FALSE(s.model); }},
      {"null on a required number fails", R"({"restore_delay_ms": null})", nullptr, "invalid type: null"},
      {"fraction fails", R"({"restore_delay_ms": 500.0})", nullptr, "floating point `500.0`"},
      {"negative unsigned fails", R"({"byo": {"timeout_ms": -1}})", nullptr, "expected u64"},
      {"theme as one-key object", R"({"theme": {"dark": null}})",
       [](const Settings& s) { EXPECT_EQ(s.theme, Theme::Dark); }},
      {"theme in capitals fails", R"({"theme": "Dark"})", nullptr, "unknown variant `Dark`"},
      {"level in capitals fails", R"({"cleanup": {"level": "Rules"}})", nullptr, "unknown variant `Rules`"},
      {"level local_llm", R"({"cleanup": {"level": "local_llm", "format_times": false}})",
       [](const Settings& s) {
         EXPECT_EQ(s.cleanup, (CleanupSetting{CleanupLevel::LocalLlm, true, true, false, true}));
       }},
      {"language by English name", R"({"primary_language": "Arabic", "secondary_language": {"Hindi": null}})",
       [](const Settings& s) {
         EXPECT_EQ(s.primary_language, Language::Arabic);
         EXPECT_EQ(s.secondary_language, Language::Hindi);
       }},
      {"language code fails", R"({"primary_language": "ar"})", nullptr, "unknown variant `ar`"},
      {"repeated key keeps the last", R"({"restore_delay_ms": 1, "restore_delay_ms": 2})",
       [](const Settings& s) { EXPECT_EQ(s.restore_delay_ms, 2u); }},
      {"repeated nested key keeps the last", R"({"hotkey": {"vk": 1, "vk": 2}})",
       [](const Settings& s) { EXPECT_EQ(s.hotkey.vk, 2u); }},
      {"unknown keys ignored", R"({"zzz": {"deep": [1]}, "byo": {"new": 1, "stt": true}})",
       [](const Settings& s) { EXPECT_TRUE(s.byo.stt); }},
      {"array form by position", R"([{"vk": 7}, "m.bin", 4, 600])",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkey, (HotkeySetting{7, std::nullopt, false}));
         EXPECT_EQ(s.model, "m.bin");
         EXPECT_EQ(s.stt_threads, 4);
         EXPECT_EQ(s.restore_delay_ms, 600u);
         // Fields after the fourth position keep their defaults, first_run_done among them.
         EXPECT_TRUE(s.first_run_done);
       }},
      {"nested array form", R"({"pill": ["language"], "byo": [true]})",
       [](const Settings& s) {
         EXPECT_EQ(s.pill, (PillSetting{PillShows::Language, 125}));
         EXPECT_EQ(s.byo, (ByoSetting{true, false, 30000}));
       }},
      {"array of seventeen values",
       R"([{}, null, null, 500, {}, "English", null, true, true, null, null, {}, false, false, {}, "light", "fr"])",
       [](const Settings& s) {
         // Position 13 is first_run_done, 16 is theme and 17 is ui_language, matching the field
         // order of the pretty file.
         EXPECT_FALSE(s.first_run_done);
         EXPECT_EQ(s.theme, Theme::Light);
         EXPECT_EQ(s.ui_language, "fr");
       }},
      {"array of eighteen values fails",
       R"([{}, null, null, 500, {}, "English", null, true, true, null, null, {}, false, false, {}, "light", "fr", 1])",
       nullptr, "invalid length 18, expected struct Settings with 17 elements"},
      {"top level string fails", R"("settings")", nullptr, "expected struct Settings"},
      {"nested wrong type names its record", R"({"hotkey": 3})", nullptr, "expected struct HotkeySetting"},
      {"nested cleanup record named", R"({"cleanup": true})", nullptr, "expected struct CleanupSetting"},
      {"nested pill record named", R"({"pill": "big"})", nullptr, "expected struct PillSetting"},
      {"nested byo record named", R"({"byo": null})", nullptr, "expected struct ByoSetting"},
      {"position is reported", "{\n  \"bidi_isolation\": 1\n}", nullptr, "at line 2 column 21"},
      {"empty file fails to parse", "", nullptr, "EOF while parsing a value"},
      {"broken JSON fails", R"({"model": )", nullptr, "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = load(c.text);
    if (c.check) {
      ASSERT_TRUE(got) << got.error();
      c.check(*got);
    } else {
      ASSERT_FALSE(got);
      // Every parse failure reads 'settings: parse ', then the file path, then the reader's
      // message, which includes line and column.
      EXPECT_TRUE(got.error().starts_with("settings: parse " + Settings::path(dir_).string() + ": "))
          << got.error();
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
      EXPECT_EQ(file_bytes(), c.text);  // a failed load leaves the file alone
    }
  }
}

// from_text refuses a repeated known field, nested ones included, while from_command keeps the
// last. from_command still refuses anything that is not a record.
TEST_F(SettingsFile, TextAndCommandReadersDifferOnRepeatsOnly) {
  auto text = Settings::from_text(R"({"restore_delay_ms": 1, "restore_delay_ms": 2})");
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().find("duplicate field `restore_delay_ms`"), std::string::npos) << text.error();
  auto nested = Settings::from_text(R"({"pill": {"shows": "wave", "shows": "both"}})");
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().find("duplicate field `shows`"), std::string::npos);
  // Unknown keys are not fields, so repeating them is no fault.
  EXPECT_TRUE(Settings::from_text(R"({"x": 1, "x": 2})"));
  // Content after the object is refused.
  EXPECT_FALSE(Settings::from_text(R"({} {})"));

  auto cmd = Settings::from_command(json::parse(R"({"restore_delay_ms": 1, "restore_delay_ms": 2})").value());
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->restore_delay_ms, 2u);
  auto not_record = Settings::from_command(json::parse(R"("x")").value());
  ASSERT_FALSE(not_record);
  EXPECT_NE(not_record.error().find("struct Settings"), std::string::npos);
  // Neither the text nor the command reader migrates.
  EXPECT_EQ(Settings::from_text(R"({"languages": ["Urdu"]})")->primary_language, Language::English);
  EXPECT_EQ(Settings::from_command(json::parse(R"({"languages": ["Urdu"]})").value())->primary_language,
            Language::English);
}

// The old 'languages' list is used only by load_or_init, and only when primary_language is absent.
// Non-English names, sorted by enumeration order without repeats, come first and English after
// them. The first two become primary and secondary, replacing any secondary_language read, and the
// rest are dropped. An empty list changes nothing. An unknown name, a null or a non-list skips the
// migration whole, and a repeated list counts only its last copy.
TEST_F(SettingsFile, LanguagesListMigration) {
  struct Case {
    const char* label;
    const char* text;
    Language primary;
    std::optional<Language> secondary;
  };
  const Case cases[] = {
      {"two non-English sorted by enumeration", R"({"languages": ["Urdu", "Spanish"]})", Language::Spanish,
       Language::Urdu},
      {"English becomes the second", R"({"languages": ["Spanish", "English"]})", Language::Spanish,
       Language::English},
      {"only English", R"({"languages": ["English"], "secondary_language": "Arabic"})", Language::English,
       std::nullopt},
      {"extras dropped after sort and de-dup",
       R"({"languages": ["Urdu", "Hindi", "Hindi", "Arabic", "English"]})", Language::Arabic,
       Language::Hindi},
      {"one language without English", R"({"languages": ["French"], "secondary_language": "Arabic"})",
       Language::French, std::nullopt},
      {"empty list keeps what was read", R"({"languages": [], "secondary_language": "French"})",
       Language::English, Language::French},
      {"unknown name skips", R"({"languages": ["Urdu", "Klingon"], "secondary_language": "Hindi"})",
       Language::English, Language::Hindi},
      {"null element skips", R"({"languages": ["Urdu", null]})", Language::English, std::nullopt},
      {"not a list skips", R"({"languages": "Urdu"})", Language::English, std::nullopt},
      {"present primary wins", R"({"primary_language": "French", "languages": ["Urdu", "Spanish"]})",
       Language::French, std::nullopt},
      {"last repeated list counts", R"({"languages": ["Urdu"], "languages": ["Hindi"]})", Language::Hindi,
       std::nullopt},
      {"array form has no keys to migrate", R"([{}, null, null, 500, {}, "French"])", Language::French,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = load(c.text);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->primary_language, c.primary);
    EXPECT_EQ(got->secondary_language, c.secondary);
    EXPECT_EQ(file_bytes(), c.text);  // the load writes nothing back
  }
}

// Saving writes only known fields, so the unknown key and the old list disappear and the migrated
// pair is written in their place.
TEST_F(SettingsFile, NextSaveDropsUnknownAndOldKeys) {
  auto got = load(R"({"zzz": 1, "languages": ["Urdu", "Spanish"]})");
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->save(dir_));
  const std::string saved = file_bytes();
  EXPECT_EQ(saved.find("zzz"), std::string::npos);
  EXPECT_EQ(saved.find("\"languages\""), std::string::npos);
  EXPECT_NE(saved.find("\"primary_language\": \"Spanish\",\n  \"secondary_language\": \"Urdu\""),
            std::string::npos);
}

// Storage failures carry the Settings kind, and the message starts with the operation and the
// path: 'read', 'write' or 'create'. display() adds the 'settings: ' prefix.
TEST_F(SettingsFile, StorageErrorsCarryTheirPrefixes) {
  // A folder where the file should be: unreadable, and not replaceable by a file.
  fs::create_directories(Settings::path(dir_) / "inner");
  auto read = Settings::load_or_init(dir_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), CoreError::Kind::Settings);
  EXPECT_TRUE(read.error().message().starts_with("read " + Settings::path(dir_).string() + ": "))
      << read.error().message();
  auto write = Settings::defaults().save(dir_);
  ASSERT_FALSE(write);
  EXPECT_TRUE(write.error().message().starts_with("write " + Settings::path(dir_).string() + ": "))
      << write.error().message();

  // A data folder below a plain file cannot be created, so the first load fails too.
  const fs::path blocked = root_ / "plain" / "data";
  ASSERT_TRUE(files::write_whole(root_ / "plain", "x"));
  auto create = Settings::load_or_init(blocked);
  ASSERT_FALSE(create);
  EXPECT_TRUE(create.error().message().starts_with("create " + blocked.string() + ": "))
      << create.error().message();
  EXPECT_TRUE(create.error().display().starts_with("settings: create "));

  // Removing the blocking folder lets write_file put a real file there.
  fs::remove_all(Settings::path(dir_));
  // \xff is not valid UTF-8, and the load reports it under the 'read' prefix.
  write_file("{\"model\": \"\xff\"}");
  auto bad_utf8 = Settings::load_or_init(dir_);
  ASSERT_FALSE(bad_utf8);
  EXPECT_TRUE(bad_utf8.error().message().starts_with("read ")) << bad_utf8.error().message();
}

// EnglishOnly only when the primary is English and the second language is English or absent. Any
// other language makes multilingual STT necessary.
TEST(SettingsRecord, LanguageNeedAndNames) {
  struct Case {
    Language primary;
    std::optional<Language> secondary;
    models::LanguageNeed need;
  };
  const Case cases[] = {
      {Language::English, std::nullopt, models::LanguageNeed::EnglishOnly},
      {Language::English, Language::English, models::LanguageNeed::EnglishOnly},
      {Language::English, Language::Arabic, models::LanguageNeed::Multilingual},
      {Language::Spanish, std::nullopt, models::LanguageNeed::Multilingual},
      {Language::Hindi, Language::English, models::LanguageNeed::Multilingual},
  };
  for (const Case& c : cases) {
    Settings s;
    s.primary_language = c.primary;
    s.secondary_language = c.secondary;
    EXPECT_EQ(s.stt_language_need(), c.need);
    EXPECT_EQ(s.needs_multilingual_stt(), c.need == models::LanguageNeed::Multilingual);
  }
  Settings two;
  two.primary_language = Language::Urdu;
  two.secondary_language = Language::Spanish;
  // language_profile lists the languages in enumeration order, Spanish before Urdu, whichever one
  // is primary.
  EXPECT_EQ(two.language_profile().languages(), (std::vector<Language>{Language::Spanish, Language::Urdu}));
  // to_string gives enumerator names as written, unlike the file's snake_case 'local_llm'.
  EXPECT_EQ(to_string(CleanupLevel::Rules), "Rules");
  EXPECT_EQ(to_string(CleanupLevel::LocalLlm), "LocalLlm");
  EXPECT_EQ(to_string(CleanupLevel::Byo), "Byo");
}

namespace {

// Reuses the temp-folder fixture under its own suite name for the locking cases.
class SettingsWriters : public SettingsFile {};

// lock_file holds the settings lock for the inner block. update_file must wait for it, then read,
// change and save. The holder's save in the meantime is what the writer reads, so both changes
// survive.
TEST_F(SettingsWriters, UpdateRewritesOnlyWhatItChangesAndWaitsForAHolder) {
  Settings page = Settings::defaults();
  page.history_enabled = false;
  ASSERT_TRUE(page.save(dir_));

  std::thread writer;
  // writer_id lets until_waiting find the writer thread and see that it is blocked.
  std::atomic<pid_t> writer_id{0};
  {
    auto held = lock_file();
    writer = std::thread([&] {
      writer_id = orvane_test::thread_id();
      auto r = update_file(dir_, [](Settings& s) { s.cpu_benchmark_ms = 812; });
      EXPECT_TRUE(r.has_value());
    });
    // The writer cannot read until the holder is done; its read then sees the holder's save.
    EXPECT_TRUE(orvane_test::until_waiting(writer_id)) << "the writer never waited for the holder";
    // While the lock is held the writer's change is not yet in the file.
    EXPECT_FALSE(Settings::load_or_init(dir_).value().first.cpu_benchmark_ms.has_value());
    page.theme = Theme::Dark;
    ASSERT_TRUE(page.save(dir_));
  }
  // Joining only after the block ends releases the lock first; joining inside it would leave the
  // writer waiting forever.
  writer.join();
  const Settings file = Settings::load_or_init(dir_).value().first;
  // Each value comes from a different save: history from the first, theme from the holder,
  // benchmark from the writer. None of them overwrote another.
  EXPECT_FALSE(file.history_enabled);
  EXPECT_EQ(file.theme, Theme::Dark);
  EXPECT_EQ(file.cpu_benchmark_ms, 812u);
}

TEST_F(SettingsWriters, UpdateOfAnUnreadableFileFailsAndLeavesItAlone) {
  write_file("{ not json");
  // update_file refuses to apply a change to a file it cannot parse and writes nothing back.
  auto r = update_file(dir_, [](Settings& s) { s.cpu_benchmark_ms = 1; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(file_bytes(), "{ not json");
}

}  // namespace
