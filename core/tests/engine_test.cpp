/*
 * Exercises Core end to end with scripted backends. A shared fake audio host feeds samples between
 * start_capture and stop_capture, and a scripted recogniser and voice detector answer in place of
 * real models. run_pipeline then turns the recording into text or a CoreError. A fixture-held
 * clock lets tests move time for retry expiry. Tests check the results through history, retry and
 * notice accessors, and through the log file and the settings file written under the temporary
 * directory.
 */
#include <orvane/core/engine.hpp>

#include <orvane/core/files.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "cleanup/llm/child.hpp"
#include "support/local_server.hpp"
#include "support/scripted_recogniser.hpp"
#include "support/scripted_voice_detector.hpp"
#include "support/temp_dir.hpp"

using namespace orvane_core;
using ::testing::HasSubstr;

namespace {

using orvane_test::ScriptedRecogniser;
using orvane_test::ScriptedVoiceDetector;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { host = std::make_shared<audio::FakeHost>(); }

  // with_vad false makes opening the voice detector fail with "no model here", the message the
  // tests expect in the log and from vad_error().
  Core make(bool multilingual = false, settings::Settings s = settings::Settings::defaults(),
            bool with_vad = true) {
    CoreBackends b;
    b.load_stt = orvane_test::scripted_loader(multilingual, &stt);
    b.audio_host = host;
    b.open_vad =
        [&, with_vad](
            const std::filesystem::path&) -> std::expected<std::unique_ptr<VoiceDetector>, std::string> {
      if (!with_vad) return std::unexpected("no model here");
      return std::make_unique<ScriptedVoiceDetector>(&vad_speech);
    };
    // monotonic returns the fixture's now by reference, so advancing now moves the engine's clock.
    b.monotonic = [&] { return now; };
    b.unix_secs = [] { return std::uint64_t{1700000000}; };
    b.log_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    // spawn_server is copied when make() runs, so a test must assign it before building the core.
    b.spawn_server = spawn_server;
    auto core = Core::create(CoreConfig{std::move(s), dir, dir / "ggml-test.bin", 4}, std::move(b));
    EXPECT_TRUE(core.has_value());
    return std::move(*core);
  }

  // Records `samples` through the fake microphone.
  void record(Core& core, const std::vector<float>& samples) {
    ASSERT_TRUE(core.start_capture().has_value());
    host->deliver(samples);
    ASSERT_TRUE(core.stop_capture().has_value());
  }

  std::string log() const { return files::read_text(dir / "logs" / "orvane.log").value_or(""); }

  // A square wave whose peak and RMS both equal the amplitude. For example, 0.3 gives
  // 20·log10(0.3) ≈ -10.5 dBFS and 0.003 gives about -50.5 dBFS, the figures the logs show.
  static std::vector<float> tone(std::size_t n, float amplitude = 0.3f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = (i % 2 ? amplitude : -amplitude);
    return v;
  }

  orvane_test::TempDir temp{"orvane-engine"};
  const std::filesystem::path& dir = temp.path();
  std::shared_ptr<audio::FakeHost> host;
  ScriptedRecogniser* stt = nullptr;
  std::atomic<bool> vad_speech{true};
  retry::Instant now{};
  decltype(CoreBackends::spawn_server) spawn_server;
};

}  // namespace

// The first core logs its start-up. The log is then deleted, so the checks that follow see only
// the Urdu core's lines.
TEST_F(EngineTest, StartUpLogsAndSeedsTheDictionary) {
  auto core = make();
  const std::string l = log();
  EXPECT_THAT(l, HasSubstr("] dictionary: entries=1 seeded=true\n"));
  EXPECT_THAT(l, HasSubstr("] core up: model=ggml-test.bin threads=4 device=16000Hz x1ch cleanup=Rules\n"));
  EXPECT_THAT(l, HasSubstr("] history: enabled=true entries=0\n"));
  EXPECT_THAT(
      l, HasSubstr(
             "] vad: loaded silero ggml-silero-v6.2.0.bin (885098 bytes) threshold=0.5 min_speech_ms=250\n"));
  auto s = settings::Settings::defaults();
  s.primary_language = Language::Urdu;
  std::filesystem::remove(dir / "logs" / "orvane.log");
  auto urdu = make(false, s, false);
  EXPECT_THAT(log(), HasSubstr("stt: WARNING configured language 'ur' needs a multilingual model"));
  EXPECT_THAT(log(), HasSubstr("vad: UNAVAILABLE, no model here"));
  EXPECT_EQ(urdu.vad_error(), "no model here");
}

// The English-only model refuses Urdu, but an unrecognised code such as "xx" is let through. A
// multilingual model accepts Urdu.
TEST_F(EngineTest, PressRefusal) {
  auto english_only = make(false);
  EXPECT_TRUE(english_only.press_refusal().has_value());
  english_only.set_active_language("ur");
  auto r = english_only.press_refusal();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), CoreError::needs_multilingual_model(Language::Urdu));
  english_only.set_active_language("xx");
  EXPECT_TRUE(english_only.press_refusal().has_value());
  auto multi = make(true);
  multi.set_active_language("ur");
  EXPECT_TRUE(multi.press_refusal().has_value());
}

TEST_F(EngineTest, ADictationIsCleanedRecordedAndForgettable) {
  auto core = make();
  record(core, tone(16000));
  auto text = core.run_pipeline();
  ASSERT_TRUE(text.has_value()) << text.error().display();
  EXPECT_EQ(*text, "Hello there");  // leading blank gone, first letter capitalised
  const auto calls = stt->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].samples, 16000u);
  EXPECT_EQ(calls[0].language, "en");
  EXPECT_FALSE(calls[0].prompt.has_value());  // the seed entry alone makes no prompt
  EXPECT_THAT(
      log(),
      HasSubstr(
          "capture: 1.0s peak=-10.5 rms=-10.5 threshold=-47.0 dBFS verdict=normal vad=speech max_prob=0.900 segments=1 speech_ms=800 took=0ms\n"));
  EXPECT_THAT(log(), HasSubstr("stt: no-speech min=0.010 max=0.020 language=en\n"));
  // raw_chars=12 becomes chars=11 once the leading blank is dropped.
  EXPECT_THAT(log(), HasSubstr("pipeline: audio=1.0s raw_chars=12 chars=11 stage=rules cleanup_ms=0\n"));
  ASSERT_EQ(core.history().items.size(), 1u);
  EXPECT_TRUE(core.forget_last_dictation());
  EXPECT_TRUE(core.history().items.empty());
  // Removes the entry made above, which the log records as removed=true.
  EXPECT_FALSE(core.forget_last_dictation());  // second call: nothing to forget, no line
  EXPECT_THAT(log(), HasSubstr("history: refused entry removed=true\n"));
}

// A run recorded Nowhere must neither add an entry nor let forget_last_dictation remove the
// earlier one.
TEST_F(EngineTest, ARunKeptNowhereLeavesTheHistoryAndItsLastEntryAlone) {
  auto core = make();
  record(core, tone(16000));
  ASSERT_TRUE(core.run_pipeline().has_value());
  ASSERT_EQ(core.history().items.size(), 1u);

  record(core, tone(16000));
  auto text = core.run_pipeline(orvane_core::Core::Record::Nowhere);
  ASSERT_TRUE(text.has_value()) << text.error().display();
  EXPECT_EQ(*text, "Hello there");
  EXPECT_EQ(core.history().items.size(), 1u);
  EXPECT_FALSE(core.forget_last_dictation()) << "the earlier dictation is not this run's to forget";
  EXPECT_EQ(core.history().items.size(), 1u);
  EXPECT_THAT(log(), HasSubstr("history: not recorded, as asked\n"));
}

TEST_F(EngineTest, SilentAndShortRecordingsAreRefused) {
  auto core = make();
  struct Case {
    const char* label;
    std::vector<float> samples;
    bool vad_speech;
    bool device_silent;
    const char* line;
  };
  std::vector<float> sparse(16000, 0.0f);
  // The 16000 samples form 100 chunks of 160, and only 14 chunks hold a non-zero sample. That
  // counts as a dead device even though the voice detector reports speech.
  for (std::size_t c = 0; c < 14; ++c) sparse[c * 160] = 0.5f;  // signal in 14 chunks only
  const Case cases[] = {
      {"exact zeros even with speech", std::vector<float>(16000, 0.0f), true, true,
       "(exact zeros) device_silent=true"},
      {"dead device", sparse, true, true, "(dead device) device_silent=true"},
      {"loud, no speech", tone(16000), false, false, "(no speech) device_silent=false"},
      {"faint, no speech", tone(16000, 0.00005f), false, true, "(no speech) device_silent=true"},
  };
  // One core serves all cases, and only vad_speech changes between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vad_speech = c.vad_speech;
    record(core, c.samples);
    auto r = core.run_pipeline();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), CoreError::silent_device(c.device_silent));
    EXPECT_THAT(log(), HasSubstr(c.line));
  }
  EXPECT_TRUE(stt->calls().empty());  // none reached the speech model
  vad_speech = true;
  // The minimum length lies between 4799 and 4800 samples; 4800 is 0.3 s at 16000 Hz.
  record(core, tone(4799));
  EXPECT_EQ(core.run_pipeline().error(), CoreError::too_short());
  record(core, tone(4800));
  EXPECT_TRUE(core.run_pipeline().has_value());
}

// With no voice detector, a -50.5 dBFS tone is below the -47.0 threshold. When the recogniser
// returns only a blank-audio marker, the result is too_quiet rather than silent_device.
TEST_F(EngineTest, QuietRecordingWithNoWordsIsTooQuiet) {
  auto core = make(false, settings::Settings::defaults(), false);
  ASSERT_TRUE(stt);
  stt->script(stt::Measured{" [BLANK_AUDIO]", 0.9f, 0.9f});
  record(core, tone(16000, 0.003f));  // about -50 dBFS
  auto r = core.run_pipeline();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), CoreError::too_quiet());
  EXPECT_THAT(log(), HasSubstr("vad=unavailable:no model here"));
  EXPECT_THAT(log(), HasSubstr("pipeline: nothing heard audio=1.0s"));
  EXPECT_THAT(log(), HasSubstr("pipeline: quiet-capture peak=-50.5 rms=-50.5 threshold=-47.0 dBFS"));
}

// The first failure keeps the 16000 samples. The 100-sample tap, below the 4800-sample minimum,
// replays them instead of being refused as too short. The second failure disarms the retry.
TEST_F(EngineTest, RecognitionFailureArmsAudioRetryOnce) {
  auto core = make();
  stt->script(std::unexpected(CoreError::stt("full: boom")));
  record(core, tone(16000));
  EXPECT_EQ(core.run_pipeline().error(), CoreError::stt("full: boom"));
  EXPECT_TRUE(core.retry_armed());
  EXPECT_THAT(log(), HasSubstr("retry: armed kind=audio samples=16000"));
  // A short tap replays the kept audio; failing again keeps nothing.
  stt->script(std::unexpected(CoreError::stt("full: boom")));
  record(core, tone(100));
  EXPECT_EQ(core.run_pipeline().error(), CoreError::stt("full: boom"));
  EXPECT_FALSE(core.retry_armed());
  EXPECT_THAT(log(), HasSubstr("retry: replaying audio"));
}

TEST_F(EngineTest, TextRetryExpiresAtSixtySeconds) {
  auto core = make();
  // Empty text arms nothing.
  core.keep_text_for_retry("");
  EXPECT_FALSE(core.retry_armed());
  core.keep_text_for_retry("kept text");
  // At 59.9 s the kept text is still armed, and the 10-sample tap returns it unrecorded.
  now += std::chrono::milliseconds(59900);
  EXPECT_TRUE(core.retry_armed());
  record(core, tone(10));
  EXPECT_EQ(core.run_pipeline().value(), "kept text");
  EXPECT_TRUE(core.history().items.empty());  // a replayed text is not recorded again
  core.keep_text_for_retry("late");
  // Another 60 s expires "late", so the tap falls through to too_short.
  now += std::chrono::seconds(60);
  EXPECT_FALSE(core.retry_armed());
  record(core, tone(10));
  EXPECT_EQ(core.run_pipeline().error(), CoreError::too_short());
}

// The refusal also discards the pending text retry.
TEST_F(EngineTest, EnglishOnlyModelRefusesOtherLanguagesAfterClearingRetry) {
  auto core = make(false);
  core.keep_text_for_retry("pending");
  core.set_active_language("fr");
  record(core, tone(16000));
  EXPECT_EQ(core.run_pipeline().error(), CoreError::needs_multilingual_model(Language::French));
  EXPECT_FALSE(core.retry_armed());
  EXPECT_THAT(log(), HasSubstr("pipeline: refused:english-only-model language=fr"));
}

TEST_F(EngineTest, SettingsChangesAndMeasurements) {
  auto core = make();
  auto next = core.settings.clone();
  next.pill.scale_percent = 90;
  const auto before = log();
  // A pill-scale change returns false and logs nothing, while a model change returns true.
  EXPECT_FALSE(core.apply_settings(next));
  EXPECT_EQ(log(), before);
  next.model = "ggml-small.bin";
  EXPECT_TRUE(core.apply_settings(next));

  // The default GpuStatus is Unknown and writes no settings file. A new backend is saved once, and
  // reporting the same backend again writes nothing.
  EXPECT_TRUE(core.record_gpu_status({}).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));  // Unknown saves nothing
  ASSERT_TRUE(core.record_gpu_status({stt::GpuStatus::Kind::Backend, "Metal"}).has_value());
  EXPECT_EQ(core.settings.gpu_backend, "Metal");
  std::filesystem::remove(dir / "settings.json");
  ASSERT_TRUE(core.record_gpu_status({stt::GpuStatus::Kind::Backend, "Metal"}).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));  // unchanged: not saved again
  ASSERT_TRUE(core.record_cpu_benchmark(812).has_value());
  EXPECT_EQ(settings::Settings::load_or_init(dir).value().first.cpu_benchmark_ms, 812u);
}

// Measurements are merged into the settings file on disk, keeping a page's saved changes there.
// The engine's own record takes only the measurements until that save is applied.
TEST_F(EngineTest, MeasurementsKeepASaveTheLoopHasNotAppliedYet) {
  auto core = make();
  // A page save during the first-run benchmark: the engine still holds the old record.
  auto page = core.settings.clone();
  page.history_enabled = false;
  page.restore_delay_ms = 900;
  ASSERT_TRUE(page.save(dir).has_value());

  ASSERT_TRUE(core.record_cpu_benchmark(812).has_value());
  ASSERT_TRUE(core.record_gpu_status({stt::GpuStatus::Kind::Backend, "Metal"}).has_value());
  const auto file = settings::Settings::load_or_init(dir).value().first;
  EXPECT_FALSE(file.history_enabled);
  EXPECT_EQ(file.restore_delay_ms, 900u);
  EXPECT_EQ(file.cpu_benchmark_ms, 812u);
  EXPECT_EQ(file.gpu_backend, "Metal");
  // The engine takes the measurements; the rest still arrives as a change to apply.
  EXPECT_EQ(core.settings.cpu_benchmark_ms, 812u);
  EXPECT_TRUE(core.settings.history_enabled);
}

// Turning history off empties it, and later runs are not recorded, so there is nothing to forget.
TEST_F(EngineTest, HistoryOffWipesAndLeavesNothingToForget) {
  auto core = make();
  record(core, tone(16000));
  ASSERT_TRUE(core.run_pipeline().has_value());
  auto off = core.settings.clone();
  off.history_enabled = false;
  core.apply_settings(off);
  EXPECT_TRUE(core.history().items.empty());
  record(core, tone(16000));
  ASSERT_TRUE(core.run_pipeline().has_value());
  EXPECT_FALSE(core.forget_last_dictation());
}

TEST_F(EngineTest, ByoCleanupAndLocalServerSwitches) {
  auto core = make();
  ASSERT_TRUE(core.set_byo_cleanup(std::nullopt).has_value());
  EXPECT_THAT(log(), HasSubstr("byo: cleanup endpoint cleared\n"));
  byo::Endpoint e;
  e.base_url = "http://127.0.0.1:9";
  e.model = "m";
  e.kind = byo::EndpointKind::External;
  ASSERT_TRUE(core.set_byo_cleanup(e).has_value());
  EXPECT_TRUE(core.byo_cleanup.has_value());
  EXPECT_THAT(log(), HasSubstr("byo: cleanup endpoint set kind=External external=true\n"));
  llm::LlmPaths missing;
  missing.server = dir / "nope";
  missing.model = dir / "nope.gguf";
  // The paths do not exist, so enabling returns false rather than an error.
  EXPECT_FALSE(core.enable_local_llm(missing, 2048, 30000).value());
  EXPECT_THAT(log(), HasSubstr("llm: not enabled (server binary or model missing)\n"));
}

// Every start_capture prepares one decoding state on the configured 4 threads. Whatever
// run_pipeline returns, nothing is left pending afterwards.
TEST_F(EngineTest, TheDecodingStateIsPreparedAtPressAndGoneAfterEveryOutcome) {
  auto core = make();
  struct Case {
    const char* label;
    std::vector<float> samples;
    bool vad_speech;
    bool text;
  };
  const Case cases[] = {
      {"a dictation", tone(16000), true, true},
      {"too short", tone(100), true, false},
      {"no speech", tone(16000), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vad_speech = c.vad_speech;
    const int before = stt->prepared();
    ASSERT_TRUE(core.start_capture().has_value());
    EXPECT_EQ(stt->prepared(), before + 1);
    EXPECT_EQ(stt->prepare_threads(), 4);  // warmed up on the threads it will decode with
    EXPECT_TRUE(stt->pending());
    host->deliver(c.samples);
    ASSERT_TRUE(core.stop_capture().has_value());
    EXPECT_EQ(core.run_pipeline().has_value(), c.text);
    EXPECT_FALSE(stt->pending());
  }
  // A capture that cannot start prepares nothing.
  host->controls().build_error = "no stream";
  host->controls().play_error = "no play";
  const int before = stt->prepared();
  EXPECT_FALSE(core.start_capture().has_value());
  EXPECT_EQ(stt->prepared(), before);
}

// Levels are measured in chunks of 160 samples with a -120 dB floor. Negative zeros count as exact
// zeros, and empty input gives the floor. With 161 samples the single 1.0 in the second,
// one-sample chunk makes one live chunk and a 0 dB peak.
TEST(EngineLevels, Figures) {
  const auto zeros = measure_levels(std::vector<float>(320, -0.0f));
  EXPECT_TRUE(zeros.exact_zeros);
  EXPECT_EQ(zeros.peak_db, -120.0f);
  EXPECT_EQ(zeros.rms_db, -120.0f);
  EXPECT_EQ(zeros.live_chunks, 0u);
  std::vector<float> v(161, 0.0f);
  v[160] = 1.0f;  // one sample in a short last chunk
  const auto l = measure_levels(v);
  EXPECT_EQ(l.live_chunks, 1u);
  EXPECT_FLOAT_EQ(l.peak_db, 0.0f);
  const auto empty = measure_levels({});
  EXPECT_EQ(empty.rms_db, -120.0f);
}

TEST_F(EngineTest, ALocalServerThatDiesIsReapedAndStartedAgainAtMostThreeTimesAMinute) {
  // Stand-ins for the server: real children of ours, on a port nobody serves.
  std::vector<pid_t> children;
  spawn_server = [&](const llm::LlmPaths&, std::int32_t, std::uint32_t ctx, std::uint64_t timeout,
                     std::string prompt) -> std::expected<llm::LlamaServer, CoreError> {
    // Each start launches a real child that sleeps, and attaches it to a port nothing serves. This
    // lets the test kill it and check reaping by pid.
    const auto pid = llm::child::start({"/bin/sleep", "600"}, {});
    if (!pid) return std::unexpected(CoreError::stt("the stand-in did not start"));
    children.push_back(*pid);
    return llm::LlamaServer::attach(orvane_test::closed_port(), ctx, timeout, std::move(prompt), 10, {},
                                    *pid);
  };
  const llm::LlmPaths paths{dir / "server", dir / "model.gguf"};
  // Both paths must exist for enable_local_llm to start anything.
  ASSERT_TRUE(files::write_whole(paths.server, "x").has_value());
  ASSERT_TRUE(files::write_whole(paths.model, "x").has_value());
  settings::Settings s = settings::Settings::defaults();
  s.cleanup.level = settings::CleanupLevel::LocalLlm;
  auto core = make(false, s);
  ASSERT_TRUE(core.enable_local_llm(paths, 2048, 1000).value());
  // Killed, and waited for until it is a zombie (without reaping it).
  const auto die = [&] {
    ASSERT_EQ(::kill(children.back(), SIGKILL), 0);
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping, leaving the zombie for the core to collect.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(children.back()), &info, WEXITED | WNOWAIT), 0);
  };
  const auto dictate = [&] {
    record(core, tone(16000));
    ASSERT_TRUE(core.run_pipeline().has_value());
  };
  const auto count = [&](std::string_view line) {
    const std::string all = log();
    std::size_t n = 0;
    // Counts every occurrence, searching again from one past each match.
    for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  };

  die();
  core.watch_local_llm();
  // kill(pid, 0) failing with ESRCH shows the core reaped the child.
  EXPECT_EQ(::kill(children.back(), 0), -1) << "still a zombie";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(core.local_llm_running());
  EXPECT_EQ(count("llm: the local server stopped (killed by signal 9)"), 1u);
  EXPECT_EQ(core.take_local_llm_notice(), "Smart-fix stopped, rules only for now");
  EXPECT_EQ(core.take_local_llm_notice(), std::nullopt) << "shown once";

  dictate();
  // now never advances in this test, so every start falls within the same minute. The first start
  // plus two restarts make the three allowed.
  EXPECT_EQ(children.size(), 2u);
  EXPECT_TRUE(core.local_llm_running());
  // A death the dictation itself finds is handled the same way.
  die();
  dictate();
  EXPECT_EQ(children.size(), 3u);
  EXPECT_EQ(count("llm: started again"), 2u);

  // The fourth start within the minute is not made: rules only, said once.
  die();
  // The first dictation finds the death and declines a fourth start. The second finds nothing
  // running, and the rules-only line is still logged once.
  dictate();
  dictate();
  EXPECT_EQ(children.size(), 3u);
  EXPECT_FALSE(core.local_llm_running());
  EXPECT_EQ(count("cleanup stays rules-only until the settings change"), 1u);
  EXPECT_EQ(core.take_local_llm_notice(), "Smart-fix keeps stopping, rules only until settings change");
  EXPECT_EQ(core.take_local_llm_notice(), std::nullopt);

  // A changed record lets it start again.
  s.restore_delay_ms += 1;
  core.apply_settings(s);
  dictate();
  EXPECT_EQ(children.size(), 4u);
  EXPECT_TRUE(core.local_llm_running());
}
