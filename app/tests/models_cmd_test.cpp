/*
 * Exercises the model commands: the small text and rule helpers, the model list, the language-pair
 * advice, the status report, and select, auto, remove and verify. Each fixture test first saves
 * settings, then places catalog-sized sparse files in the models folder or in a starter folder,
 * and sets the fixture's machine and loaded-engine values. It then calls the command with
 * `context()` and checks the returned fields, the error text, or the key order of the JSON.
 * Settings saves and wakeups are counted by the fixture, so tests can tell when a command wrote
 * settings or woke the engine. Interface-language changes are global, so the test that makes them
 * restores English itself.
 */
#include <orvane/app/models_cmd.hpp>

#include <chrono>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <orvane/core/accuracy.hpp>
#include <orvane/core/download.hpp>
#include <orvane/core/stt.hpp>

#include "local_server.hpp"
#include "support/model_context.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = orvane_app_lib::models_cmd;
namespace models = orvane_core::models;
namespace download = orvane_core::download;
using orvane_core::Language;
using orvane_core::json::Dom;
using orvane_core::models::ModelEntry;
using orvane_core::settings::Settings;
using orvane_test::keys;
using orvane_test::ModelFixture;

// Linear search by file name. A missing row throws, so the test fails with a message instead of
// reading through an invalid reference.
const mc::CatalogModel& row_of(const std::vector<mc::CatalogModel>& rows, std::string_view file) {
  for (const auto& r : rows)
    if (r.file == file) return r;
  throw std::runtime_error("no row " + std::string(file));
}

// ---- pair helpers ----

TEST(PairHelpers, SettingsWithPairReadsEnglishNamesExactly) {
  // The saved pair is French/Arabic with a pinned model. This lets each case show whether the
  // saved pair or the arguments won, and that the pin is carried over.
  Settings base;
  base.primary_language = Language::French;
  base.secondary_language = Language::Arabic;
  base.model = "ggml-base.en.bin";
  struct Case {
    std::optional<std::string> primary, secondary;
    std::string outcome;  // "primary/secondary" or the error
  };
  // Names are matched case-sensitively and without trimming. An empty secondary means none. A
  // known language that is not offered is refused in either slot, and the same language in both
  // slots is an error.
  const Case cases[] = {
      {std::nullopt, "Klingon", "French/Arabic"},  // no primary: secondary is not looked at
      {"English", std::nullopt, "English/-"},
      {"English", "", "English/-"},
      {"Spanish", "Urdu", "Spanish/Urdu"},
      {"english", std::nullopt, "unknown language: english"},
      {"Bengali", std::nullopt, "Bengali is not a language Orvane offers"},
      {"English", "Bengali", "Bengali is not a language Orvane offers"},
      {"English", " Urdu", "unknown language:  Urdu"},
      {"Urdu", "Urdu", "Urdu cannot be in both slots"},
  };
  for (const auto& c : cases) {
    auto got = mc::settings_with_pair(base, c.primary, c.secondary);
    std::string outcome;
    if (got) {
      outcome = std::string(orvane_core::language::english_name(got->primary_language)) + "/" +
                (got->secondary_language
                     ? std::string(orvane_core::language::english_name(*got->secondary_language))
                     : "-");
      EXPECT_EQ(got->model, base.model);  // the pin stays
    } else {
      outcome = got.error();
    }
    EXPECT_EQ(outcome, c.outcome) << c.primary.value_or("(none)") << " / " << c.secondary.value_or("(none)");
  }
}

TEST(PairHelpers, AndListAndSizeText) {
  using V = std::vector<std::string>;
  // No names give an empty string. The last two names are joined with `and`, and earlier ones with
  // commas.
  EXPECT_EQ(mc::and_list(V{}), "");
  EXPECT_EQ(mc::and_list(V{"Urdu"}), "Urdu");
  EXPECT_EQ(mc::and_list(V{"Spanish", "Urdu"}), "Spanish and Urdu");
  EXPECT_EQ(mc::and_list(V{"Spanish", "Urdu", "Arabic"}), "Spanish, Urdu and Arabic");

  // Below 1,000,000,000 bytes, whole MB with 1 MB = 1,000,000 rounded half up: 499,999 → 0 MB and
  // 500,000 → 1 MB, while 999,999,999 stays 1000 MB. From 10⁹, GB with two decimals: 2,497,280,640
  // → 2.50 GB.
  const std::pair<std::uint64_t, std::string> sizes[] = {
      {0, "0 MB"},
      {499'999, "0 MB"},
      {500'000, "1 MB"},
      {147'964'211, "148 MB"},
      {999'999'999, "1000 MB"},
      {1'000'000'000, "1.00 GB"},
      {1'282'439'264, "1.28 GB"},
      {2'497'280'640, "2.50 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(mc::size_text(bytes), text) << bytes;
}

TEST(PairHelpers, RemovalRefusals) {
  // `order` stands for Auto's list of models, the set that the Auto rule protects.
  const ModelEntry& base_en = *models::find("whisper-base-en");
  const ModelEntry& small = *models::find("whisper-small");
  const std::vector<const ModelEntry*> order = {&base_en, &small};
  Settings pinned;
  pinned.model = "ggml-base.en.bin";
  Settings automatic;
  using V = std::vector<std::string>;

  // A pinned file is refused whatever else is installed.
  EXPECT_EQ(mc::removal_refused(pinned, base_en, V{"ggml-base.en.bin", "ggml-small.bin"}, order),
            "ggml-base.en.bin is the model Orvane is set to use. Choose a different one first");
  // Another model while one is pinned: allowed even when it is the only other one.
  EXPECT_EQ(mc::removal_refused(pinned, small, V{"ggml-small.bin"}, order), std::nullopt);
  EXPECT_EQ(mc::removal_refused(automatic, small, V{"ggml-base.en.bin", "ggml-small.bin"}, order),
            std::nullopt);
  // Only files that name one of the models in `order` count. The manifest and the `.part` file do
  // not, so `small` is the last usable Auto model and is refused.
  EXPECT_EQ(
      mc::removal_refused(automatic, small, V{"ggml-small.bin", "installed.json", "ggml-small.bin.part"},
                          order),
      "ggml-small.bin is the only model Orvane can still use on Auto. Download another one first, or dictation "
      "would stop working with nothing on screen to say why");
  // None of Auto's models present: nothing to protect.
  EXPECT_EQ(mc::removal_refused(automatic, small, V{"ggml-tiny.bin"}, order), std::nullopt);
}

// ---- the model list ----

class ListModels : public ModelFixture {};

TEST_F(ListModels, EnglishAloneGivesNineRowsWithOneLineEach) {
  save(Settings{});
  // With default settings and no pair given, the saved pair (English alone) is used. The ids come
  // back in this fixed order.
  auto rows = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> ids;
  for (const auto& r : *rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "whisper-base-en", "whisper-tiny", "whisper-tiny-q5", "whisper-base", "whisper-base-q5",
                     "whisper-small", "whisper-small-q5", "whisper-medium-q5", "whisper-large-v3-turbo-q5"}));
  for (const auto& r : *rows) {
    const ModelEntry& e = *models::find(r.id);
    // Rows have one accuracy line and one next-step line per dictated language, so English alone
    // gives exactly one of each.
    ASSERT_EQ(r.accuracy.size(), 1u) << r.id;
    ASSERT_EQ(r.next_step.size(), 1u) << r.id;
    EXPECT_EQ(r.accuracy[0],
              orvane_core::accuracy::expected(Language::English, *e.stt_class).label(Language::English));
    EXPECT_EQ(r.next_step[0], orvane_core::accuracy::upgrade_from(Language::English, *e.stt_class, machine)
                                  .label(Language::English, *e.stt_class));
    // Nothing is installed, so every row reports `Missing`, none is selected, and none is bundled.
    EXPECT_EQ(r.integrity, "Missing");
    EXPECT_FALSE(r.selected);
    EXPECT_FALSE(r.bundled);
  }
  const auto& base_en = row_of(*rows, "ggml-base.en.bin");
  EXPECT_FALSE(base_en.multilingual);
  // With default settings and the fixture's CPU-only machine, `base.en` is on Auto's ladder and is
  // the model Auto would pick itself. The smallest file is judged too slow here, and the largest
  // needs a GPU.
  EXPECT_EQ(base_en.fit, "ladder");  // Auto's English ladder on a CPU machine
  EXPECT_TRUE(base_en.own_pick);
  EXPECT_EQ(row_of(*rows, "ggml-tiny.bin").fit, "slow-here");
  EXPECT_FALSE(row_of(*rows, "ggml-tiny.bin").own_pick);
  EXPECT_EQ(row_of(*rows, "ggml-large-v3-turbo-q5_0.bin").fit, "needs-gpu");
  EXPECT_EQ(
      row_of(*rows, "ggml-large-v3-turbo-q5_0.bin").fit_reason,
      "the largest model runs on graphics hardware; on this processor it would take longer than the sentence "
      "is worth");

  // JSON keys come out in this exact order, and the class is serialized as the string `"Base"`.
  EXPECT_EQ(keys(rows->front().to_json()),
            (std::vector<std::string>{"id", "file", "bytes", "class", "multilingual", "integrity", "selected",
                                      "accuracy", "next_step", "fit", "fit_reason", "own_pick", "bundled"}));
  EXPECT_EQ(orvane_core::json::compact(rows->front().to_json()["class"]), "\"Base\"");
}

TEST_F(ListModels, EnglishOnlyRowSaysItCannotTypeUrdu) {
  save(Settings{});
  // Naming a second language adds a second accuracy line and next-step line to every row.
  auto rows = mc::list_models(context(), "English", "Urdu");
  ASSERT_TRUE(rows) << rows.error();
  const auto& base_en = row_of(*rows, "ggml-base.en.bin");
  ASSERT_EQ(base_en.accuracy.size(), 2u);
  EXPECT_EQ(
      base_en.accuracy[0],
      orvane_core::accuracy::expected(Language::English, models::SttClass::Base).label(Language::English));
  EXPECT_EQ(base_en.accuracy[1], "Urdu: this model cannot type it at all, because it is English-only.");
  EXPECT_EQ(base_en.next_step[1], "Urdu: choose a model marked All languages.");
  // An English-only model is rated `wrong-language` for a pair that includes another language,
  // whatever its size.
  EXPECT_EQ(base_en.fit, "wrong-language");
  EXPECT_EQ(base_en.fit_reason,
            "English-only. It cannot produce the other language you dictate in: not badly, at all");
  const auto& small = row_of(*rows, "ggml-small.bin");
  ASSERT_EQ(small.accuracy.size(), 2u);
  EXPECT_EQ(small.accuracy[1],
            orvane_core::accuracy::expected(Language::Urdu, models::SttClass::Small).label(Language::Urdu));
  EXPECT_EQ(row_of(*rows, "ggml-base.bin").fit, "ladder");
  // Nothing was saved: the stored pair is still English alone.
  EXPECT_EQ(saved().secondary_language, std::nullopt);
}

TEST_F(ListModels, PinnedFileIsAutoAndSelectedButAbsolutePinIsNotSelected) {
  install("ggml-medium-q5_0.bin");
  Settings s;
  s.model = "ggml-medium-q5_0.bin";
  save(s);
  auto rows = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(rows) << rows.error();
  // A pin by bare file name marks that row as selected and as the one the runtime loads (`auto`),
  // even though Auto's own rule would not choose it.
  const auto& medium = row_of(*rows, "ggml-medium-q5_0.bin");
  EXPECT_EQ(medium.fit, "auto");
  EXPECT_TRUE(medium.selected);
  EXPECT_EQ(medium.integrity, "Ok");
  EXPECT_FALSE(medium.own_pick);  // Auto would never choose it here

  // A pin given as a full path is not matched to the row's file name for `selected`, yet the fit
  // still reports that the runtime loads it.
  s.model = (models() / "ggml-medium-q5_0.bin").string();
  save(s);
  rows = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(rows);
  EXPECT_FALSE(row_of(*rows, "ggml-medium-q5_0.bin").selected);
  EXPECT_EQ(row_of(*rows, "ggml-medium-q5_0.bin").fit, "auto");
}

TEST_F(ListModels, MemoryBudgetComesBeforeTheGpuTest) {
  save(Settings{});
  // The existing comment states 1250 MB for a speech model. The large model exceeds that, so it is
  // rated `too-big` before any GPU rule can call it `needs-gpu`.
  machine = {4096, 4, 2, false};  // 1250 MB for a speech model
  auto rows = mc::list_models(context(), "Spanish", std::nullopt);
  ASSERT_TRUE(rows);
  EXPECT_EQ(row_of(*rows, "ggml-large-v3-turbo-q5_0.bin").fit, "too-big");
  EXPECT_EQ(row_of(*rows, "ggml-medium-q5_0.bin").fit, "slow-here");
  // Spanish alone makes the English-only model `wrong-language`.
  EXPECT_EQ(row_of(*rows, "ggml-base.en.bin").fit, "wrong-language");
}

TEST_F(ListModels, StarterBesideTheExecutableIsBundledAndRuntimeLoadsIt) {
  starter = root / "exe" / "models";
  // The starter copy sits in a folder next to the executable and has the catalog's byte count for
  // that model.
  orvane_test::sparse_file(*starter / "ggml-base.en.bin", models::find("whisper-base-en")->bytes);
  install("ggml-base.en.bin");
  save(Settings{});
  auto rows = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(rows);
  const auto& base_en = row_of(*rows, "ggml-base.en.bin");
  EXPECT_TRUE(base_en.bundled);
  EXPECT_EQ(base_en.integrity, "Ok");
  EXPECT_EQ(base_en.fit, "auto");
  EXPECT_FALSE(row_of(*rows, "ggml-base.bin").bundled);

  // The starter alone (nothing downloaded) is what the runtime loads.
  fs::remove(models() / "ggml-base.en.bin");
  rows = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(rows);
  EXPECT_EQ(row_of(*rows, "ggml-base.en.bin").fit, "auto");
  EXPECT_EQ(row_of(*rows, "ggml-base.en.bin").integrity, "Missing");
}

TEST_F(ListModels, AbsentPrimaryKeepsTheSavedPairAndErrorsPassThrough) {
  Settings s;
  s.primary_language = Language::Spanish;
  s.secondary_language = Language::Arabic;
  save(s);
  // With no primary given, the secondary argument is ignored. The saved Spanish/Arabic pair is
  // used, so the second line names Arabic.
  auto rows = mc::list_models(context(), std::nullopt, "Urdu");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->front().accuracy.size(), 2u);
  EXPECT_EQ(rows->front().accuracy[1],
            "Arabic: this model cannot type it at all, because it is English-only.");

  // Errors from the pair check and from reading settings pass through unchanged. A corrupt
  // settings file gives an error starting `settings: parse `.
  EXPECT_EQ(mc::list_models(context(), "Spanish", "Spanish").error(), "Spanish cannot be in both slots");
  orvane_test::write_text(Settings::path(data), "{not json");
  auto broken = mc::list_models(context(), std::nullopt, std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("settings: parse ")) << broken.error();
}

// ---- the pair advice ----

class PairAdvice : public ModelFixture {};

TEST_F(PairAdvice, EnglishAloneWithNothingAnywhereAsksForTheDownload) {
  save(Settings{});
  // With nothing installed, no starter and no engine, the advice is to download the model Auto
  // recommends for English.
  auto a = mc::get_pair_advice(context(), std::nullopt, std::nullopt);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->fix, "download");
  EXPECT_EQ(
      a->message,
      "No speech model is on this computer yet, so the hotkey cannot dictate. Download ggml-base.en.bin below. When "
      "it finishes, Orvane starts using it.");
  // 148 MB is `size_text` of the catalog size of `ggml-base.en.bin`.
  EXPECT_EQ(a->action, "Download ggml-base.en.bin (148 MB)");
  EXPECT_EQ(a->serving, std::nullopt);
  EXPECT_EQ(a->select_first, std::nullopt);
  EXPECT_EQ(a->languages, std::vector<std::string>{"English"});
  EXPECT_EQ(a->recommended.id, "whisper-base-en");
  EXPECT_FALSE(a->recommended.present);
  EXPECT_EQ(keys(a->to_json()), (std::vector<std::string>{"fix", "message", "action", "select_first",
                                                          "serving", "languages", "recommended"}));
  EXPECT_EQ(keys(a->to_json()["recommended"]),
            (std::vector<std::string>{"id", "file", "bytes", "reason", "quality", "present"}));
}

TEST_F(PairAdvice, EnglishOnlyEngineThenMultilingualDownloadThenRestart) {
  save(Settings{});
  install("ggml-base.en.bin");
  // The engine is up with the English-only file and reports itself as not multilingual, matching
  // case 1 in `FixTable`.
  loaded = {true, "ggml-base.en.bin", false};

  auto a = mc::get_pair_advice(context(), "English", "Urdu");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->fix, "download");
  EXPECT_EQ(
      a->message,
      "ggml-base.en.bin is English-only, so it cannot type Urdu. Until a multilingual model is on this computer, "
      "the hotkey refuses Urdu and English keeps working. Download ggml-base.bin below. When it finishes, a Restart "
      "button appears here, and restarting switches Orvane to it.");
  EXPECT_EQ(a->action, "Download ggml-base.bin (148 MB)");
  EXPECT_EQ(a->serving, std::nullopt);  // the English-only file does not serve Urdu

  // Once a multilingual file is on disk, the advice becomes a restart, and `serving` names the
  // file that covers Urdu.
  install("ggml-small.bin");
  a = mc::get_pair_advice(context(), "English", "Urdu");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fix, "restart");
  EXPECT_EQ(a->serving, "ggml-small.bin");
  EXPECT_EQ(a->select_first, std::nullopt);
  EXPECT_EQ(
      a->message,
      "Orvane is still using ggml-base.en.bin, which is English-only, so the hotkey refuses Urdu for now. "
      "ggml-small.bin is on this computer and serves Urdu. Restart Orvane to start using it.");
  EXPECT_EQ(a->action, "Restart Orvane now");

  Settings pinned;
  pinned.model = "ggml-base.en.bin";
  save(pinned);
  a = mc::get_pair_advice(context(), "English", "Urdu");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fix, "restart");
  // With `base.en` pinned, a restart would load the pin again, so `select_first` names the model
  // to choose before restarting.
  EXPECT_EQ(a->select_first, "whisper-small");

  // Without a model name from the engine, the message falls back to the generic wording.
  loaded.model_name.reset();  // engine up, name unknown
  a = mc::get_pair_advice(context(), "English", "Urdu");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->message.starts_with("Orvane is still using an English-only model, which")) << a->message;
}

TEST_F(PairAdvice, TheMachineIsNamedForTheDesktopInTheInterfaceLanguage) {
  save(Settings{});
  struct Case {
    const char* platform;
    const char* ui;
    const char* none;     // no model anywhere
    const char* restart;  // a multilingual file waits for a restart
  };
  const Case cases[] = {
      {"linux", "en", "is on this computer yet", "is on this computer and serves"},
      {"mac", "en", "is on this Mac yet", "is on this Mac and serves"},
      {"linux", "fr", "présent sur ce système", "présent sur ce système et"},
      {"mac", "fr", "présent sur ce Mac", "présent sur ce Mac et"},
      {"linux", "es", "en este equipo", "está en este equipo y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.ui);
    // `set_language` returns the code it applied; the test stops unless it took exactly the
    // requested one.
    ASSERT_EQ(orvane_core::i18n::set_language(c.ui, {}), c.ui);
    auto ctx = context();
    ctx.platform = c.platform;
    // Each round starts with no engine loaded, so the first call sees nothing anywhere.
    loaded = {false, std::nullopt, false};
    auto a = mc::get_pair_advice(ctx, std::nullopt, std::nullopt);
    ASSERT_TRUE(a) << a.error();
    EXPECT_NE(a->message.find(c.none), std::string::npos) << a->message;

    install("ggml-base.en.bin");
    install("ggml-small.bin");
    loaded = {true, "ggml-base.en.bin", false};
    a = mc::get_pair_advice(ctx, "English", "Urdu");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->fix, "restart");
    EXPECT_NE(a->message.find(c.restart), std::string::npos) << a->message;
    EXPECT_EQ(a->message.find("PC"), std::string::npos) << a->message;
    // The models folder is cleared so the next case again starts with nothing installed.
    fs::remove_all(models());
  }
  // The interface language is global, so it is set back to English for the tests that follow.
  orvane_core::i18n::set_language("en", {});
}

TEST_F(PairAdvice, TwoLanguagesWithNothingUseThePluralForm) {
  save(Settings{});
  // Two non-English languages get the plural wording, and a multilingual download is proposed even
  // though no English is involved.
  auto a = mc::get_pair_advice(context(), "Spanish", "Urdu");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fix, "download");
  EXPECT_EQ(
      a->message,
      "Spanish and Urdu need a multilingual model, and none is on this computer yet. Download ggml-base.bin below. "
      "When it finishes, Orvane starts using it.");
  // With English and Arabic, only Arabic is named as needing a multilingual model, while
  // `languages` lists both.
  a = mc::get_pair_advice(context(), "English", "Arabic");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->message.starts_with("Arabic needs a multilingual model")) << a->message;
  EXPECT_EQ(a->languages, (std::vector<std::string>{"English", "Arabic"}));
}

TEST_F(PairAdvice, FixTable) {
  save(Settings{});
  struct Case {
    bool multi_pair;
    int engine;  // 0 nothing loaded, 1 English-only, 2 multilingual
    bool serving;
    std::string fix;
  };
  // A `multi_pair` case dictates French, which needs a multilingual model; `serving` puts a
  // matching file on disk. For example, {true, 1, true} means an English-only engine with a
  // multilingual file waiting, which gives a restart. {true, 2, false} is fine because the running
  // engine already handles French.
  const Case cases[] = {
      {false, 0, false, "download"}, {false, 0, true, "fine"},   {false, 1, false, "fine"},
      {false, 2, true, "fine"},      {true, 2, false, "fine"},   {true, 0, true, "fine"},
      {true, 0, false, "download"},  {true, 1, true, "restart"}, {true, 1, false, "download"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // The error-code overload keeps a missing folder in the first round from throwing.
    fs::remove_all(models(), ec);
    if (c.serving) install(c.multi_pair ? "ggml-base.bin" : "ggml-base.en.bin");
    loaded = c.engine == 0 ? mc::Loaded{} : mc::Loaded{true, "x.bin", c.engine == 2};
    auto a = mc::get_pair_advice(context(), c.multi_pair ? "French" : "English", std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fix, c.fix) << c.multi_pair << c.engine << c.serving;
    // `fine` always comes with an empty message and no action.
    if (a->fix == "fine") {
      EXPECT_EQ(a->message, "");
      EXPECT_EQ(a->action, std::nullopt);
    }
  }
}

TEST_F(PairAdvice, StarterServesWhenNothingIsDownloaded) {
  save(Settings{});
  starter = root / "exe" / "models";
  // The starter holds a multilingual file, so Hindi is served with nothing downloaded and no
  // advice is needed.
  orvane_test::sparse_file(*starter / "ggml-tiny.bin", models::find("whisper-tiny")->bytes);
  auto a = mc::get_pair_advice(context(), "English", "Hindi");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fix, "fine");
  EXPECT_EQ(a->serving, "ggml-tiny.bin");
  EXPECT_EQ(mc::get_pair_advice(context(), "English", "English").error(), "English cannot be in both slots");
}

// ---- status ----

class ModelStatus : public ModelFixture {
 protected:
  // The GPU status is reset to its default so that later tests do not see what the cases here set.
  void TearDown() override {
    orvane_core::stt::set_gpu_status({});
    ModelFixture::TearDown();
  }
};

TEST_F(ModelStatus, InstalledRowsHardwareAndRecommendation) {
  Settings s;
  // A stored benchmark makes the CPU count as measured; this one classifies as `mid`.
  s.cpu_benchmark_ms = 1500;
  save(s);
  install("ggml-base.en.bin");
  // A sparse file much shorter than the catalog size is reported as `Partial`.
  orvane_test::sparse_file(models() / "ggml-small.bin", 1000);  // short: Partial
  install("ggml-tiny.bin");                                     // on disk, not in the manifest
  auto manifest = models::Installed::load(models());
  manifest.record(*models::find("whisper-base-en"));
  manifest.record(*models::find("whisper-small"));
  // A manifest row for an id the catalog lacks is still listed, with its stored file name, and
  // reported as `Unknown`.
  manifest.models["zz-retired"] = {"zz-retired", "old.bin", "00", 5};
  ASSERT_TRUE(manifest.save(models()));

  auto st = mc::get_model_status(context());
  ASSERT_TRUE(st) << st.error();
  // Installed rows come from the manifest: tiny is on disk but has no manifest row, so it is
  // absent, leaving three rows in this order.
  ASSERT_EQ(st->installed.size(), 3u);
  EXPECT_EQ(st->installed[0].id, "whisper-base-en");
  EXPECT_EQ(st->installed[0].integrity, "Ok");
  EXPECT_EQ(st->installed[1].integrity, "Partial");
  EXPECT_EQ(st->installed[2].integrity, "Unknown");
  EXPECT_EQ(st->installed[2].file, "old.bin");
  EXPECT_TRUE(st->has_stt_model);
  EXPECT_EQ(st->recommended.id, "whisper-base-en");
  EXPECT_TRUE(st->recommended.present);
  EXPECT_EQ(st->recommended.quality, "recommended for your machine");
  // These hardware values come from the fixture's `machine`, not from the real computer.
  EXPECT_EQ(st->hardware.total_ram_mb, 16384u);
  EXPECT_EQ(st->hardware.cpu_class, "mid");
  EXPECT_TRUE(st->hardware.cpu_measured);
  EXPECT_EQ(st->models_dir, models().string());

  const Dom j = st->to_json();
  EXPECT_EQ(keys(j), (std::vector<std::string>{"has_stt_model", "installed", "recommended", "hardware",
                                               "models_dir"}));
  EXPECT_EQ(keys(j["hardware"]),
            (std::vector<std::string>{"total_ram_mb", "logical_cores", "cpu_class", "cpu_measured",
                                      "cpu_measuring", "gpu_backend", "gpu_observed"}));
  EXPECT_EQ(keys(j["installed"][0]), (std::vector<std::string>{"id", "file", "bytes", "integrity"}));
}

// With nothing installed, a loaded engine alone is enough for `has_stt_model` to be true.
TEST_F(ModelStatus, LoadedModelCountsEvenWhenItsFileIsGone) {
  save(Settings{});
  auto st = mc::get_model_status(context());
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->has_stt_model);
  EXPECT_EQ(st->hardware.cpu_class, "mid");
  loaded = {true, "ggml-base.en.bin", false};
  st = mc::get_model_status(context());
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->has_stt_model);
}

TEST_F(ModelStatus, GpuFieldsFollowTheLibraryThenTheCache) {
  using Kind = orvane_core::stt::GpuStatus::Kind;
  struct Case {
    orvane_core::stt::GpuStatus status;
    std::optional<std::string> cached;
    std::optional<std::string> backend;
    bool observed;
  };
  // A reported backend wins over the cache. `NoGpu` clears the cached backend but still counts as
  // observed. `Unknown` falls back to the cache, and is observed only when a cached value exists.
  const Case cases[] = {
      {{Kind::Unknown, ""}, std::nullopt, std::nullopt, false},
      {{Kind::Unknown, ""}, "Metal", "Metal", true},
      {{Kind::NoGpu, ""}, "Metal", std::nullopt, true},
      {{Kind::Backend, "Vulkan"}, "Metal", "Vulkan", true},
  };
  for (const auto& c : cases) {
    Settings s;
    s.gpu_backend = c.cached;
    save(s);
    orvane_core::stt::set_gpu_status(c.status);
    auto st = mc::get_model_status(context());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->hardware.gpu_backend, c.backend);
    EXPECT_EQ(st->hardware.gpu_observed, c.observed);
  }
}

// ---- select, auto, remove, verify ----

class ModelManagement : public ModelFixture {};

TEST_F(ModelManagement, SelectNeedsACompleteFileAndAlwaysWakes) {
  save(Settings{});
  auto ctx = context();
  EXPECT_EQ(mc::select_model(ctx, "whisper-huge").error(), "unknown model id: whisper-huge");
  // A sparse file that the check reports as not fully downloaded is refused, with no save and no
  // wakeup.
  orvane_test::sparse_file(models() / "ggml-small.bin", 487601966);
  EXPECT_EQ(mc::select_model(ctx, "whisper-small").error(),
            "ggml-small.bin is not fully downloaded yet. Download it before selecting it");
  EXPECT_EQ(saved().model, std::nullopt);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(wakeup_count(), 0);

  install("ggml-small.bin");
  auto ok = mc::select_model(ctx, "whisper-small");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, (Dom{{"saved", true}}));
  EXPECT_EQ(saved().model, "ggml-small.bin");
  EXPECT_EQ(wakeup_count(), 1);

  // When the settings save fails, its error is returned, but the wakeup has already happened, as
  // the count of 2 shows.
  save_error = "write /x: denied";
  EXPECT_EQ(mc::select_model(ctx, "whisper-small").error(), "write /x: denied");
  EXPECT_EQ(wakeup_count(), 2);  // woken whatever the save said

  save_error.reset();
  ASSERT_TRUE(mc::use_auto_model(ctx));
  EXPECT_EQ(saved().model, std::nullopt);
  EXPECT_EQ(wakeup_count(), 2);  // the save path does its own waking
}

TEST_F(ModelManagement, RemovalKeepsAutoAlive) {
  save(Settings{});
  install("ggml-base.en.bin");
  install("ggml-small.bin");
  auto manifest = models::Installed::load(models());
  manifest.record(*models::find("whisper-base-en"));
  manifest.record(*models::find("whisper-small"));
  ASSERT_TRUE(manifest.save(models()));
  // The `.part` file belongs to an unfinished download; removing the model leaves it in place.
  orvane_test::write_text(models() / "ggml-small.bin.part", "partial");
  auto ctx = context();

  ASSERT_TRUE(mc::remove_model(ctx, "whisper-small"));
  EXPECT_FALSE(fs::exists(models() / "ggml-small.bin"));
  EXPECT_TRUE(fs::exists(models() / "ggml-small.bin.part"));
  EXPECT_EQ(models::Installed::load(models()).models.count("whisper-small"), 0u);

  // With `small` gone, `base.en` is the last of Auto's models present, so removal is refused and
  // both the file and its manifest row stay.
  EXPECT_EQ(mc::remove_model(ctx, "whisper-base-en").error(),
            "ggml-base.en.bin is the only model Orvane can still use on Auto. Download another one first, or "
            "dictation would stop working with nothing on screen to say why");
  EXPECT_TRUE(fs::exists(models() / "ggml-base.en.bin"));
  EXPECT_EQ(models::Installed::load(models()).models.count("whisper-base-en"), 1u);

  // A model outside Auto's order goes freely.
  install("ggml-medium-q5_0.bin");
  EXPECT_TRUE(mc::remove_model(ctx, "whisper-medium-q5"));
  EXPECT_EQ(mc::remove_model(ctx, "nope").error(), "unknown model id: nope");
}

TEST_F(ModelManagement, RemovalOfPinnedAndOfMissingFiles) {
  Settings s;
  s.model = "ggml-tiny.bin";
  save(s);
  install("ggml-tiny.bin");
  install("ggml-base.en.bin");
  auto ctx = context();
  // While this file is pinned, it cannot be removed.
  EXPECT_EQ(mc::remove_model(ctx, "whisper-tiny").error(),
            "ggml-tiny.bin is the model Orvane is set to use. Choose a different one first");
  // While a pin is set, the only other model may go.
  EXPECT_TRUE(mc::remove_model(ctx, "whisper-base-en"));

  // A manifest row whose file is already gone: the row goes, no error.
  auto manifest = models::Installed::load(models());
  // The manifest row is recorded without a file behind it; removal drops the row and reports
  // success.
  manifest.record(*models::find("whisper-small"));
  ASSERT_TRUE(manifest.save(models()));
  EXPECT_TRUE(mc::remove_model(ctx, "whisper-small"));
  EXPECT_TRUE(models::Installed::load(models()).models.empty());
  EXPECT_EQ(saved().model, "ggml-tiny.bin");  // removal never touches the settings
}

TEST_F(ModelManagement, VerifyHashesTheWholeFile) {
  auto ctx = context();
  // A missing file is a successful result with `Missing`, not an error.
  auto v = mc::verify_model(ctx, "whisper-tiny-q5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->integrity, "Missing");
  install("ggml-tiny-q5_1.bin");  // right size, zeros: only the deep check can tell
  EXPECT_EQ(models::verify(models(), *models::find("whisper-tiny-q5"), false), models::Integrity::Ok);
  v = mc::verify_model(ctx, "whisper-tiny-q5");
  ASSERT_TRUE(v);
  // `verify_model` hashes the whole file, so the zero-filled copy is reported as a mismatch where
  // the quick check passed.
  EXPECT_EQ(v->integrity, "ChecksumMismatch");
  EXPECT_EQ(orvane_core::json::compact(v->to_json()),
            R"({"id":"whisper-tiny-q5","integrity":"ChecksumMismatch"})");
  // Ids are matched case-sensitively.
  EXPECT_EQ(mc::verify_model(ctx, "Whisper-tiny").error(), "unknown model id: Whisper-tiny");
}

}  // namespace
