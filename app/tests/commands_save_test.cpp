// The settings save path: the restart question and its answers, the restart
// and English-only flags, the live applies, the signal and the wake-up.

#include "support/commands_support.hpp"

#include <orvane/app/save.hpp>
#include <orvane/core/language.hpp>

#include <gmock/gmock.h>

namespace {

using namespace commands_test;
using orvane_app_lib::persist_and_signal;
using orvane_core::Language;
using orvane_core::settings::Settings;
namespace rs = orvane_app_lib::runtime_state;

// Fixture for persist_and_signal. Each test sets up a saved record and a loaded engine, then
// checks the questions shown, the answer flags and what reached the disk.
class SaveTest : public CommandsTest {
 protected:
  // The saved record `s` and an engine made with `engine`.
  void running(const Settings& s, const Settings& engine) {
    // running saves `s` as the record on disk and writes `engine` into LOADED. The save compares
    // the new settings against the record to decide what to ask, and against the engine to decide
    // whether a restart is owed.
    ASSERT_TRUE(s.save(data).has_value());
    rs::LOADED.write(engine);
  }

  // The simulator keeps every alert it showed, in order, across calls.
  std::vector<orvane_macshell::platform::AlertRequest> questions() { return sim->alerts->shown(); }
  // Index 0 picks the first button, "Yes"; index 1 picks "No".
  void answer(bool yes) { sim->alerts->script_answer(yes ? 0 : 1); }
};

// Defaults with only the model pin and the thread count replaced. A nullopt model is what the
// question calls "the automatic choice".
Settings with_model(std::optional<std::string> model, std::optional<std::int32_t> threads = std::nullopt) {
  Settings s = Settings::defaults();
  s.model = std::move(model);
  s.stt_threads = threads;
  return s;
}

TEST_F(SaveTest, BeforeTheEngineRunsNoQuestionAndTheModelWaitersAreWoken) {
  // With the loop not running there is no engine to compare against, so no question is asked and
  // nothing is owed.
  loop_running = false;
  Settings next = with_model("ggml-small.bin", 6);
  next.primary_language = Language::Arabic;
  const auto out = persist_and_signal(platform(), next, links);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_TRUE(questions().empty());
  // Even though the signal was counted below, it is not applied live while the loop is down.
  EXPECT_EQ(orvane_core::json::compact(out->to_json()),
            R"({"applied_live":false,"needs_restart":false,"warning":null,"restart_requested":false})");
  EXPECT_EQ(signals, 1);
  // The model waiters are woken whenever the save is not applied live, here and with empty links
  // below.
  EXPECT_TRUE(model_waiters_woken());
  EXPECT_EQ(saved(), next);
}

TEST_F(SaveTest, WithTheRuntimesOwnSignalAndNoLoopTheWaitersAreWoken) {
  // Empty links drop the fixture's handlers. The save still succeeds on the runtime's own signal.
  links = {};
  const auto out = persist_and_signal(platform(), Settings::defaults(), links);
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->applied_live);
  EXPECT_TRUE(model_waiters_woken());
}

// When the signal is delivered and no restart is owed, the change counts as applied live and the
// model waiters are left asleep.
TEST_F(SaveTest, ADeliveredSignalWithNothingOwedIsAppliedLiveAndWakesNobody) {
  running(Settings::defaults(), Settings::defaults());
  Settings next = Settings::defaults();
  next.history_enabled = false;
  const auto out = persist_and_signal(platform(), next, links);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->applied_live);
  EXPECT_FALSE(out->needs_restart);
  EXPECT_TRUE(questions().empty());
  EXPECT_FALSE(model_waiters_woken());
}

// The model is unchanged, so only the thread count owes a restart, and the thread-count question
// is asked.
TEST_F(SaveTest, OnlyTheThreadCountChangedAndNoKeepsTheOldCountButSavesTheRest) {
  running(with_model(std::nullopt, 4), with_model(std::nullopt, 4));
  Settings next = with_model(std::nullopt, 8);
  next.history_enabled = false;
  answer(false);
  // The answer is No: the old count of 4 is written back while the history change is kept. Nothing
  // is owed afterwards, so the save counts as applied live.
  const auto out = persist_and_signal(platform(), next, links);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_EQ(questions()[0].title, "Orvane needs to restart");
  EXPECT_THAT(questions()[0].body,
              testing::StartsWith("Orvane is still using the thread count it started with.\n\n"));
  EXPECT_EQ(questions()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_FALSE(out->restart_requested);
  EXPECT_FALSE(out->needs_restart);
  EXPECT_TRUE(out->applied_live);
  EXPECT_EQ(saved().stt_threads, 4);
  EXPECT_FALSE(saved().history_enabled);
}

TEST_F(SaveTest, TheModelQuestionNamesTheAutomaticChoiceAndNoRestoresModelAndThreads) {
  struct Row {
    std::optional<std::string> from, to;
    std::string from_text, to_text;
  };
  for (const Row& r : {Row{"ggml-base.bin", std::nullopt, "ggml-base.bin", "the automatic choice"},
                       Row{std::nullopt, "ggml-small.bin", "the automatic choice", "ggml-small.bin"}}) {
    // Each row starts without a record file, so the previous row's record cannot leak in.
    std::filesystem::remove(Settings::path(data));
    running(with_model(r.from, 4), with_model(r.from, 4));
    answer(false);
    // Alerts accumulate across rows, so the count is taken before each save.
    const std::size_t before = questions().size();
    // The threads also change here, from 4 to 8, but only one question is added. The model
    // question covers both, and No restores the model and the thread count together.
    const auto out = persist_and_signal(platform(), with_model(r.to, 8),
                                        links);  // threads change too: the model question alone
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(questions().size(), before + 1);
    EXPECT_EQ(
        questions().back().body,
        "Orvane is still using " + r.from_text +
            " and will keep using it until it restarts.\n\nThe speech model is loaded once, when Orvane "
            "starts, so switching to " +
            r.to_text + " cannot take effect while it is running.\n\nRestart now and use " + r.to_text +
            "?\nChoose No to keep using " + r.from_text + ". Your other changes are saved either way.");
    EXPECT_EQ(saved().model, r.from);
    EXPECT_EQ(saved().stt_threads, 4);
    EXPECT_FALSE(out->restart_requested);
  }
}

TEST_F(SaveTest, YesSavesTheNewModelAndLeavesTheRestartToTheCaller) {
  running(with_model("ggml-base.bin"), with_model("ggml-base.bin"));
  answer(true);
  // Yes saves the new model and reports restart_requested. persist_and_signal does not restart
  // anything itself.
  const auto out = persist_and_signal(platform(), with_model("ggml-small.bin"), links);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->restart_requested);
  EXPECT_TRUE(out->needs_restart);
  // The signal was delivered (signals is 1), but a restart is owed, so the save is not applied
  // live.
  EXPECT_FALSE(out->applied_live) << "the signal was delivered, but a restart is owed";
  EXPECT_EQ(saved().model, "ggml-small.bin");
  EXPECT_EQ(signals, 1);
}

TEST_F(SaveTest, ASavedChangeKeepsNeedingARestartWithoutAskingAgain) {
  // The saved record already names the new model; the engine still runs the old one.
  running(with_model("ggml-small.bin"), with_model("ggml-base.bin"));
  // The new settings equal the record, so there is nothing to ask. The engine still differs, so a
  // restart stays owed.
  const auto out = persist_and_signal(platform(), with_model("ggml-small.bin"), links);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(questions().empty());
  EXPECT_TRUE(out->needs_restart);
  EXPECT_FALSE(out->applied_live);
}

TEST_F(SaveTest, AnUnreadablePreviousRecordMeansNoQuestion) {
  running(Settings::defaults(), with_model("ggml-base.bin"));
  // Broken JSON in the record leaves no previous record to compare against. No question is asked,
  // the new model is saved, and the engine difference still owes a restart.
  std::ofstream(Settings::path(data)) << "{ not json";
  const auto out = persist_and_signal(platform(), with_model("ggml-small.bin"), links);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_TRUE(questions().empty());
  EXPECT_TRUE(out->needs_restart);
  EXPECT_EQ(saved().model, "ggml-small.bin");
}

TEST_F(SaveTest, TheEnginesFieldsWrittenAfterThePageReadTheRecordSurviveItsSave) {
  // The page reads the record when its window opens, before the first benchmark lands.
  Settings page = orvane_app_lib::get_settings(platform()).value();
  ASSERT_FALSE(page.cpu_benchmark_ms.has_value());
  // The engine writes its benchmark and backend after the page read the record.
  ASSERT_TRUE(orvane_core::settings::update_file(data, [](Settings& s) {
                s.cpu_benchmark_ms = 987;
                s.gpu_backend = "vulkan";
              }).has_value());
  page.history_enabled = false;
  // Saving the page's older copy keeps 987 and "vulkan". The save takes these engine fields from
  // the file rather than writing the page's copy over them.
  ASSERT_TRUE(persist_and_signal(platform(), page, links).has_value());
  EXPECT_EQ(saved().cpu_benchmark_ms, 987u);
  EXPECT_EQ(saved().gpu_backend, "vulkan");
  EXPECT_FALSE(saved().history_enabled);
}

TEST_F(SaveTest, WhileTheQuestionIsOpenOtherWritersNeitherWaitNorGetOverwritten) {
  running(with_model("ggml-base.bin"), with_model("ggml-base.bin"));
  Settings page = with_model("ggml-small.bin");
  page.history_enabled = false;
  bool engine_wrote = false;
  // Outside the question, so that a write that waits for the lock ends after the save.
  std::future<bool> engine;
  // The callback runs while the alert is showing.
  sim->alerts->while_open([&] {
    // A tray action in the dialog's nested loop, on this thread.
    ASSERT_TRUE(
        orvane_core::settings::update_file(data, [](Settings& s) { s.hotkey.toggle = true; }).has_value());
    // The engine's measurement, on its own thread.
    engine = std::async(std::launch::async, [&] {
      // This write runs on another thread. It must finish while the question is still open, so the
      // save cannot be holding the settings file locked across the alert.
      return orvane_core::settings::update_file(data, [](Settings& s) { s.cpu_benchmark_ms = 555; })
          .has_value();
    });
    // The 20-second limit keeps the test from hanging if that write were blocked. A timeout leaves
    // engine_wrote false.
    engine_wrote = engine.wait_for(std::chrono::seconds(20)) == std::future_status::ready && engine.get();
  });
  answer(false);
  const auto out = persist_and_signal(platform(), page, links);
  // Join the async write before reading the file, even if the wait inside the callback timed out.
  if (engine.valid()) engine.wait();
  ASSERT_TRUE(out.has_value()) << out.error();
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_TRUE(engine_wrote) << "the engine's write waited for the question";
  // After No, the tray's toggle, the engine's benchmark and the page's history change all survive.
  // Only the model pin is restored.
  const Settings after = saved();
  EXPECT_TRUE(after.hotkey.toggle) << "the tray's change was overwritten";
  EXPECT_EQ(after.cpu_benchmark_ms, 555u);
  EXPECT_FALSE(after.history_enabled);
  EXPECT_EQ(after.model, "ggml-base.bin") << "No keeps the saved model";
}

TEST_F(SaveTest, EnglishOnlyModelWithAnotherLanguageWarnsWithTheNextStep) {
  running(Settings::defaults(), Settings::defaults());
  // The engine is English-only and running ggml-base.en.bin, while the new primary language is
  // Urdu.
  rs::STT_MULTILINGUAL = false;
  const std::string name = "ggml-base.en.bin";
  ASSERT_TRUE(rs::MODEL_NAME.set(name));
  Settings next = Settings::defaults();
  next.primary_language = Language::Urdu;

  // A different multilingual file resolves, so the warning names it as the model a restart would
  // load.
  resolved = data / "models" / "ggml-small.bin";
  auto out = persist_and_signal(platform(), next, links);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->warning,
            name +
                " is English-only, so the languages you selected will be mistranscribed. Restart "
                "Orvane to load ggml-small.bin.");

  // When the same English-only file resolves, or nothing resolves, the warning asks for a
  // multilingual model to be installed instead.
  for (const std::optional<std::filesystem::path>& same_or_none :
       {std::optional<std::filesystem::path>(data / "models" / name),
        std::optional<std::filesystem::path>()}) {
    resolved = same_or_none;
    out = persist_and_signal(platform(), next, links);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->warning, name +
                                " is English-only, so the languages you selected will be mistranscribed. "
                                "Install a multilingual model to dictate in them.");
  }

  rs::STT_MULTILINGUAL = true;
  // A multilingual engine needs no warning, and neither does an English-only one with English
  // alone.
  EXPECT_EQ(persist_and_signal(platform(), next, links)->warning, std::nullopt);
  rs::STT_MULTILINGUAL = false;
  EXPECT_EQ(persist_and_signal(platform(), Settings::defaults(), links)->warning, std::nullopt)
      << "English alone needs no warning";
}

TEST_F(SaveTest, TheLiveStepsFollowTheSavedRecord) {
  running(Settings::defaults(), Settings::defaults());
  Settings next = Settings::defaults();
  next.ui_language = "fr";
  next.primary_language = Language::Spanish;
  next.secondary_language = Language::Hindi;
  // The interface language is applied once with "fr", the runtime languages become "es" and "hi",
  // and there is exactly one refresh.
  ASSERT_TRUE(persist_and_signal(platform(), next, links).has_value());
  EXPECT_EQ(applied_ui, (std::vector<std::string>{"fr"}));
  EXPECT_EQ(rs::primary_language(), "es");
  EXPECT_EQ(rs::secondary_language(), "hi");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(SaveTest, AFailedWriteAnswersTheErrorAndAppliesNothing) {
  // The data directory's place is taken by a file.
  std::filesystem::create_directories(data.parent_path());
  // A plain file sits where the data directory should be, so writing the record fails.
  std::ofstream(data) << "not a folder";
  rs::set_languages("en", std::nullopt);
  Settings next = Settings::defaults();
  next.primary_language = Language::French;
  // The failure is answered with a "settings: " prefix before any live step. Languages, interface,
  // refresh, signal and waiters all stay untouched.
  const auto out = persist_and_signal(platform(), next, links);
  ASSERT_FALSE(out.has_value());
  EXPECT_THAT(out.error(), testing::StartsWith("settings: "));
  EXPECT_EQ(rs::primary_language(), "en");
  EXPECT_TRUE(applied_ui.empty());
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(signals, 0);
  EXPECT_FALSE(model_waiters_woken());
}

TEST_F(SaveTest, ANewPinMustStayInTheModelsFolderUnlessItIsAbsolute) {
  using std::string_literals::operator""s;
  const std::string outside = "the model must be a file name in the models folder";
  const std::string control = "the model's name holds a control character";
  const std::string not_utf8 = "the model's name is not valid UTF-8 text";
  // A relative pin must be a bare file name; ".", ".." and an empty name are refused. An absolute
  // path is allowed. NUL, newline and the C1 and separator characters noted in the rows are
  // refused as control characters, in relative and absolute pins alike. Invalid UTF-8 is refused
  // separately.
  const struct {
    std::string pin, error_start;
  } refused[] = {
      {"../../../../outside/evil.bin", outside},
      {"sub/ggml-small.bin", outside},
      {"..", outside},
      {".", outside},
      {"", outside},
      {"ggml\0small.bin"s, control},
      {"/opt/ggml\0small.bin"s, control},
      {"ggml-small.bin\n", control},
      {"/opt/models/ggml\xc2\x85small.bin", control},  // next line (C1)
      {"ggml\xc2\x9fsmall.bin", control},
      {"ggml\xe2\x80\xa8small.bin", control},  // line separator
      {"/opt/ggml\xe2\x80\xa9small.bin", control},
      {"ggml-\xff.bin", not_utf8},
      {"/opt/models/ggml-\xc3.bin", not_utf8},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(testing::PrintToString(r.pin));
    const auto out = persist_and_signal(platform(), with_model(r.pin), links);
    ASSERT_FALSE(out.has_value());
    EXPECT_THAT(out.error(), testing::StartsWith(r.error_start));
  }
  // Refused pins send no signal, and no model reaches the record.
  EXPECT_EQ(signals, 0);
  EXPECT_FALSE(std::filesystem::exists(Settings::path(data)) && saved().model.has_value());

  // "model..bin" is accepted because ".." inside a name is not a path step. Valid non-ASCII names
  // and no pin are accepted too.
  const std::optional<std::string> accepted[] = {"ggml-small.bin", "/opt/models/ggml-small.bin", "model..bin",
                                                 "modèle-ggml.bin", std::nullopt};
  for (const auto& pin : accepted) {
    const auto out = persist_and_signal(platform(), with_model(pin), links);
    ASSERT_TRUE(out.has_value()) << pin.value_or("none") << ": " << out.error();
    EXPECT_EQ(saved().model, pin);
  }

  // One put in the file by hand does not block saving the other settings.
  ASSERT_TRUE(with_model("../by-hand.bin").save(data).has_value());
  Settings next = with_model("../by-hand.bin");
  next.history_enabled = false;
  ASSERT_TRUE(persist_and_signal(platform(), next, links).has_value());
  EXPECT_FALSE(saved().history_enabled);
}

TEST_F(SaveTest, GetSettingsCreatesTheFileOrAnswersTheLoadError) {
  // The first call creates the record with defaults, where first_run_done is false.
  const auto first = orvane_app_lib::get_settings(platform());
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->first_run_done);
  EXPECT_TRUE(std::filesystem::exists(Settings::path(data)));
  std::ofstream(Settings::path(data)) << "[";
  const auto broken = orvane_app_lib::get_settings(platform());
  ASSERT_FALSE(broken.has_value());
  // Once the record is broken, get_settings answers the parse error instead of falling back to
  // defaults.
  EXPECT_THAT(broken.error(), testing::StartsWith("settings: parse "));
}

}  // namespace
