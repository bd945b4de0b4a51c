/*
 * Runs the real event loop, runtime_mac::event_loop, on its own thread against the simulated
 * platform, a fake engine, a recording app and a recording pill, and checks what the loop does for
 * each key press, clock move and settings signal. LoopTest::start() saves the settings, builds the
 * core, hands the loop its services and waits until the hotkey is live and one step has run. Each
 * helper that injects a key, moves virtual time or signals a change then waits for the after_step
 * counter to rise, so an assertion that follows sees the loop's finished work. The two SignalTest
 * cases check on their own the slot and channel through which the loop is signalled.
 */
#include <orvane/app/runtime.hpp>
#include <orvane/app/runtime_mac.hpp>
#include <orvane/core/files.hpp>
#include <orvane/macshell/keys.hpp>

#include "local_server.hpp"
#include "transcription_server.hpp"
#include "support/runtime_support.hpp"

#include <gmock/gmock.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvane_core::settings::Settings;
using runtime_test::eventually;
using ::testing::HasSubstr;
using ::testing::Not;
namespace rs = orvane_app_lib::runtime_state;
namespace rm = orvane_app_lib::runtime_mac;
namespace platform = orvane_macshell::platform;

// Virtual key codes, turned into this desktop's codes by keys::mac_key in key(); kF5 is the hotkey
// set in SetUp, and kF6 is the one a live settings change moves it to.
constexpr std::uint32_t kF5 = 0x74, kF6 = 0x75;
// Flag bits that press(true) puts on the key-down to mark Shift as held.
constexpr std::uint64_t kShift = 0x20000;

using runtime_test::RecordingPill;

// Owns the loop thread; TearDown stops and joins it before the base fixture tears down the
// simulation the loop uses.
class LoopTest : public runtime_test::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // Tests below treat any key that reaches the tap as the user typing, which ends a seam, so the
    // paste's own keystrokes must not reach it.
    sim->synthetic_keys->forward_to_tap(false);  // our own paste is not the user typing
    settings = Settings::defaults();
    // F5 alone, held to talk; the third field is the toggle flag that
    // ToggleModeRecordsOnTheTapAfterARefusedOne sets to true.
    settings.hotkey = {kF5, std::nullopt, false};
  }
  void TearDown() override {
    // The loop runs until its stop token fires, so the stop must come before the join or TearDown
    // would wait forever.
    stop.request_stop();
    if (loop.joinable()) loop.join();
    RuntimeFixture::TearDown();
  }

  void start() {
    // Saved first, because the loop rereads settings from dir on each signal.
    ASSERT_TRUE(settings.save(dir).has_value());
    auto core = orvane_core::Core::create(
        orvane_core::CoreConfig{settings.clone(), dir, dir / "ggml-test.bin", 4}, engine.backends(platform));
    ASSERT_TRUE(core.has_value()) << core.error().display();
    // before_loop can change the core, for example by switching on the local model server, before
    // the loop takes ownership of it.
    if (before_loop) before_loop(*core);
    // Saved after the core was built from the older settings, so the file and the core disagree
    // when the loop starts.
    if (saved_meanwhile) {
      ASSERT_TRUE(saved_meanwhile->save(dir).has_value());
    }
    rm::LoopConfig config{dir,
                          settings.hotkey,
                          {settings.restore_delay_ms, 20, 1},
                          settings.bidi_isolation,
                          settings.first_run_done};
    rm::LoopServices services;
    services.platform = platform;
    services.pill = pill;
    // The stores are read through lambdas at call time, so a test can change stored or stored_stt
    // and then call signal().
    services.cleanup_store = [this] { return stored; };
    services.stt_store = [this] { return stored_stt; };
    services.signal = &slot;
    services.stop = stop.get_token();
    // The loop hands over a wake-up callback and the virtual clock calls it when advanced; this is
    // how advance() and the level meter reach the loop without real time passing.
    services.on_time_moved = [clock = sim->clock](std::function<void()> wake) {
      clock->add_waker(std::move(wake));
    };
    // Counts each step the loop finishes; every helper below waits on this count.
    services.after_step = [this] { ++steps; };
    loop = std::thread(
        [this, core = std::make_shared<orvane_core::Core>(std::move(*core)), config, services]() mutable {
          rm::event_loop(app, std::move(*core), std::move(config), std::move(services));
        });
    // Four waits in turn: the hotkey-live event, the simulated keyboard's live tap, the tap's
    // first log line being handled, and at least one step; only after all four are no start-up
    // events still pending.
    ASSERT_TRUE(eventually([&] { return !app.events("hotkey-live").empty(); }));
    ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
    // The tap thread's first line, once handled, leaves nothing else queued.
    ASSERT_TRUE(eventually([&] { return log().find("hotkey: event tap live") != std::string::npos; }));
    ASSERT_TRUE(eventually([&] { return steps > 0; }));
    // Drops the pill calls made at start-up, so each test sees only its own.
    pill->take();
  }

  // Hands one key event to the tap and waits until the loop has handled it.
  void key(std::uint32_t type, std::uint32_t vk, std::uint64_t flags = 0) {
    // Read before injecting, so the wait below needs a step that came after this key.
    const int before = steps;
    const auto code = orvane_macshell::keys::mac_key(vk).code;
    ASSERT_TRUE(sim->keyboard->inject_and_wait({type, code, flags, false}));
    ASSERT_TRUE(eventually([&] { return steps > before; }));
  }
  void press(bool shift = false, std::uint32_t vk = kF5) {
    // kShift is set only for a shifted press; a release never carries it.
    key(platform::kEventKeyDown, vk, shift ? kShift : 0);
  }
  void release(std::uint32_t vk = kF5) { key(platform::kEventKeyUp, vk); }
  void dictate(bool shift = false) {
    press(shift);
    // The fake host delivers audio between press and release; the recognised text is "Hello there"
    // unless say() scripted another.
    engine.host->deliver(runtime_test::speech());
    release();
  }
  // Moves virtual time and waits for the wake-up it causes.
  void advance(std::chrono::nanoseconds d) {
    const int before = steps;
    sim->clock->advance(d);
    ASSERT_TRUE(eventually([&] { return steps > before; }));
  }
  // Signals a settings change and waits until the loop has handled it.
  void signal() {
    const int before = steps;
    // The assertion fails if the loop is gone, because send() then returns false.
    ASSERT_TRUE(slot.send(rm::Event::settings_changed()));
    ASSERT_TRUE(eventually([&] { return steps > before; }));
  }
  std::size_t count(std::string_view line) const {
    const std::string l = log();
    std::size_t n = 0;
    // Searches again from one past each hit, so every occurrence in the log file is counted.
    for (auto at = l.find(line); at != std::string::npos; at = l.find(line, at + 1)) ++n;
    return n;
  }
  // Scripts the next recognised text; the seam tests show how the loop keeps or drops a leading
  // space in it.
  void say(std::string text) {
    (*engine.stt)->script(orvane_core::stt::Measured{std::move(text), 0.01f, 0.02f});
  }
  // Reads the log file whole on each call, so log() and count() see everything written so far.
  std::string log() const { return orvane_core::files::read_text(dir / "logs" / "orvane.log").value_or(""); }
  std::string pasted() { return sim->synthetic_keys->received_text(); }

  Settings settings;
  // Written after the engine was made, before the loop runs: a save no loop could hear of.
  std::optional<Settings> saved_meanwhile;
  // Runs on the engine before the loop takes it.
  std::function<void(orvane_core::Core&)> before_loop;
  runtime_test::FakeEngine engine;
  runtime_test::RecordingApp app;
  std::shared_ptr<RecordingPill> pill = std::make_shared<RecordingPill>();
  // Returned by cleanup_store and stt_store; an empty value means no endpoint is stored.
  std::optional<orvane_macshell::credentials::StoredEndpoint> stored;
  std::optional<orvane_macshell::credentials::StoredEndpoint> stored_stt;
  rm::SignalSlot slot;
  std::stop_source stop;
  // Atomic because the loop thread increments it while the test thread reads it.
  std::atomic<int> steps{0};
  std::thread loop;
};

TEST_F(LoopTest, StartMarksTheHotkeyLiveAndAsksForAccessOnlyAfterTheFirstRun) {
  // With first_run_done off, the loop must not ask for Accessibility or Input Monitoring, yet the
  // hotkey still goes live.
  settings.first_run_done = false;
  start();
  EXPECT_TRUE(rs::HOTKEY_LIVE.load());
  EXPECT_EQ(app.tray_refreshes, 1);
  EXPECT_EQ(app.startup_marks, std::vector<std::string>{"hotkey live"});
  EXPECT_EQ(sim->accessibility->prompt_count(), 0u);
  EXPECT_FALSE(orvane_macshell::hotkey::ASK_FOR_INPUT_MONITORING.load());
  EXPECT_THAT(log(), HasSubstr("] linux: typing into other apps open = true (injection needs it)\n"));
}

TEST_F(LoopTest, ADictationIsPastedIntoTheFocusedApplication) {
  start();
  press();
  // On the press the pill gets its language, an empty shift hint and the on-device mark, and is
  // then shown.
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "on-device", "show"}));
  engine.host->deliver(runtime_test::speech());
  release();
  EXPECT_EQ(pasted(), "Hello there");
  EXPECT_EQ(pill->take(), std::vector<std::string>{"hide"});
  const std::string l = log();
  EXPECT_THAT(l, HasSubstr("] hotkey: start\n"));
  EXPECT_THAT(l, HasSubstr("] hotkey: stop\n"));
  // 11 characters is the length of "Hello there"; the paste goes through the clipboard, which is
  // then restored.
  EXPECT_THAT(l, ::testing::ContainsRegex(
                     "inject: [0-9]+ ms end-to-end; 11 chars via Paste into com.example.editor ok=true "
                     "\\[cmd\\+v posted; clipboard restored\\]\n"));
}

TEST_F(LoopTest, LevelMeterWakesEvery40msOnlyWhileRecording) {
  start();
  const int idle = steps;
  // Moved without waiting for a step: the assertion below shows that this first 40 ms wakes
  // nothing while the loop is idle.
  sim->clock->advance(40ms);
  advance(460ms);
  EXPECT_EQ(steps, idle + 1);  // one idle wake in 500 ms
  press();
  const int levels = pill->levels;
  // While recording, each 40 ms brings at least one level reading to the pill.
  advance(40ms);
  advance(40ms);
  EXPECT_GE(pill->levels, levels + 2);
}

TEST_F(LoopTest, SeamAddsOneSpaceOnlyWhenTheTextContinuesTheLastOne) {
  start();
  dictate();  // "Hello there"
  say(" and more");
  dictate();  // continues: same app, no key typed, within 30 s
  // The continuing text gains one space and a capital letter: " and more" is pasted as " And
  // more".
  EXPECT_EQ(pasted(), "Hello there And more");
  advance(30s);
  say(" later");
  dictate();  // 30 whole seconds passed
  // After 30 s the seam is gone: " later" loses its leading space and is pasted as "Later".
  EXPECT_EQ(pasted(), "Hello there And moreLater");
  const auto a = orvane_macshell::keys::mac_key('A').code;
  // A key typed into the tap between two dictations.
  ASSERT_TRUE(sim->keyboard->inject_and_wait({platform::kEventKeyDown, a, 0, false}));
  say(" typed");
  dictate();  // another key was typed in between
  EXPECT_EQ(pasted(), "Hello there And moreLaterTyped");
  sim->workspace->set_frontmost(
      platform::FrontApp{777, std::string("com.example.other"), std::string("Other")});
  say(" elsewhere");
  dictate();  // another application
  EXPECT_EQ(pasted(), "Hello there And moreLaterTypedElsewhere");
}

TEST_F(LoopTest, SecureInputAtThePressRefusesAndSwallowsTheRelease) {
  start();
  // Secure input is on before the press, so the press is refused at once.
  sim->secure_input->set_enabled(true);
  press();
  EXPECT_EQ(pill->take(), std::vector<std::string>{"notice:Password field, nothing inserted"});
  release();
  EXPECT_THAT(log(), HasSubstr("] b5.4: hotkey while secure input is on - nothing recorded\n"));
  EXPECT_THAT(log(), Not(HasSubstr("hotkey: stop")));
  // The recogniser was never asked for a language, so nothing was recorded.
  EXPECT_TRUE((*engine.stt)->languages().empty());
  // The refusal notice is hidden four seconds later.
  advance(4s);
  EXPECT_EQ(pill->take(), std::vector<std::string>{"hide"});
}

TEST_F(LoopTest, ToggleModeRecordsOnTheTapAfterARefusedOne) {
  settings.hotkey.toggle = true;
  start();
  const auto up =
      platform::TapEvent{platform::kEventKeyUp, orvane_macshell::keys::mac_key(kF5).code, 0, false};
  // A press that is waited on, followed by the key-up injected directly.
  const auto tap = [&] {
    press();
    ASSERT_TRUE(sim->keyboard->inject_and_wait(up));
  };
  for (const bool by_engine : {false, true}) {
    SCOPED_TRACE(by_engine ? "refused by the engine" : "refused for secure input");
    // An English-only engine refuses Urdu before capture; otherwise secure input causes the
    // refusal.
    if (by_engine)
      rs::set_languages("ur", std::nullopt);
    else
      sim->secure_input->set_enabled(true);
    tap();
    EXPECT_THAT(pill->take(), ::testing::ElementsAre(::testing::StartsWith("notice:")));
    // Both causes are undone before the next tap, which must start a recording at once.
    rs::set_languages("en", std::nullopt);
    sim->secure_input->set_enabled(false);
    tap();
    EXPECT_THAT(pill->take(), ::testing::Contains("show"));
    engine.host->deliver(runtime_test::speech());
    tap();
    pill->take();
  }
  // One dictation per round, joined by the seam's space.
  EXPECT_EQ(pasted(), "Hello there Hello there");
}

TEST_F(LoopTest, ASaveMadeWhileTheEngineWasMadeIsAppliedWhenTheLoopStarts) {
  // History is turned off in a save the loop never hears of, yet the change must still reach the
  // loop when it starts.
  saved_meanwhile = settings.clone();
  saved_meanwhile->history_enabled = false;
  start();
  // Exactly one live apply: the one made at start.
  ASSERT_TRUE(eventually([&] { return count("] settings: applied live (") == 1; }));
  dictate();
  EXPECT_EQ(pasted(), "Hello there");
  EXPECT_FALSE(std::filesystem::exists(dir / "history.json"));
}

TEST_F(LoopTest, InsertionRefusedForSecureInputForgetsTheDictationAndTheSeam) {
  start();
  dictate();
  press();
  engine.host->deliver(runtime_test::speech());
  // Secure input comes on after the audio but before the release, so the refusal happens at
  // insertion.
  sim->secure_input->set_enabled(true);
  release();
  EXPECT_THAT(log(),
              HasSubstr("] b5.4: injection refused into com.example.editor; history entry removed=true\n"));
  EXPECT_THAT(pill->take(), ::testing::Contains("notice:Password field, nothing inserted"));
  sim->secure_input->set_enabled(false);
  dictate();
  // The second paste has no leading space, because the refused dictation ended the seam.
  EXPECT_EQ(pasted(), "Hello thereHello there");  // no leading space after the refusal
}

TEST_F(LoopTest, AFailedInsertionIsRetriedByATapWithinSixtySeconds) {
  start();
  // Untrusted, so typing into other apps is not open and the insertion fails.
  sim->accessibility->set_trusted(false);
  dictate();
  EXPECT_THAT(pill->take(), ::testing::Contains("notice:Not inserted, tap the hotkey to retry"));
  EXPECT_THAT(log(), HasSubstr("ok=false [the keyboard is not open to Orvane yet"));
  EXPECT_EQ(pasted(), "");
  sim->accessibility->set_trusted(true);
  // At 59 s the text is still inside the 60 s during which it is kept for a retry.
  advance(59s);
  press();
  release();  // a short tap replays the kept text
  EXPECT_EQ(pasted(), "Hello there");
}

TEST_F(LoopTest, AKeptRetryIsDroppedAfterSixtySeconds) {
  start();
  sim->accessibility->set_trusted(false);
  dictate();
  sim->accessibility->set_trusted(true);
  // At exactly 60 s the kept text is gone, so the tap goes through the pipeline instead and
  // nothing is pasted.
  advance(60s);
  press();
  release();
  EXPECT_EQ(pasted(), "");
  EXPECT_THAT(log(), HasSubstr("] pipeline: "));
}

TEST_F(LoopTest, TryItBoxTakesOneDictationWhileOrvaneIsInFront) {
  start();
  sim->workspace->set_frontmost(
      platform::FrontApp{::getpid(), std::string("com.orvane.app"), std::string("Orvane")});
  rs::TRY_IT = true;
  dictate();
  auto results = app.events("try-it-result");
  ASSERT_EQ(results.size(), 1u);
  // The single result carries the text and its language.
  EXPECT_EQ(results[0].payload.dump(), R"({"text":"Hello there","language":"EN"})");
  EXPECT_FALSE(rs::TRY_IT.load());
  EXPECT_THAT(log(), HasSubstr("] pipeline: 11 chars to the try-it box\n"));
  // A second dictation after the box is used up: Orvane is in front, so nothing is typed anywhere.
  dictate();
  EXPECT_EQ(app.events("try-it-result").size(), 1u);
  EXPECT_THAT(log(), HasSubstr("] pipeline: foreground is orvane itself - not injecting\n"));
  EXPECT_THAT(pill->take(), ::testing::Contains("notice:Orvane was in front, nothing inserted"));
  EXPECT_EQ(pasted(), "");
}

TEST_F(LoopTest, TryItBoxHearsARefusalNotice) {
  start();
  rs::TRY_IT = true;
  // An empty recognised text is refused as nothing heard.
  say("");
  dictate();  // nothing heard
  auto results = app.events("try-it-result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].payload.dump(),
            R"({"text":"","notice":"Nothing was heard, check your mic","no_speech":false,"language":"EN"})");
  EXPECT_THAT(log(), HasSubstr("] pipeline: refusal notice to the try-it box sent=true\n"));
  EXPECT_TRUE(rs::TRY_IT.load());  // a refusal does not use the box up
}

TEST_F(LoopTest, HotkeyTestPressOnlyReportsToThePage) {
  start();
  rs::HOTKEY_TEST = true;
  // With HOTKEY_TEST set, a shifted press and a plain press each send one event to the page and
  // start no recording.
  press(true);
  release();
  press(false);
  release();
  auto fired = app.events("hotkey-test-fired");
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].payload.dump(), R"({"shifted":true})");
  EXPECT_EQ(fired[1].payload.dump(), R"({"shifted":false})");
  EXPECT_TRUE(pill->take().empty());
  EXPECT_THAT(log(), HasSubstr("] hotkey: test press for the first-run hotkey step\n"));
  EXPECT_THAT(log(), Not(HasSubstr("hotkey: stop")));
  EXPECT_TRUE(rs::HOTKEY_TEST.load());
}

TEST_F(LoopTest, ShiftPicksTheSecondLanguageAndTheHintNamesIt) {
  engine.multilingual = true;
  start();
  rs::set_languages("en", "ar");
  press(false);
  // A plain press on a multilingual engine uses the first language and hints Shift for the second.
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:\u21e7AR", "on-device", "show"}));
  release();
  pill->take();
  press(true);
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:AR", "hint:", "on-device", "show"}));
  engine.host->deliver(runtime_test::speech());
  release();
  rs::set_languages("en", std::nullopt);
  pill->take();
  press(true);  // no second language: the engine's primary one, no hint
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "on-device", "show"}));
  engine.host->deliver(runtime_test::speech());
  release();
  // The recogniser saw two recordings: first the Arabic one, then the English one from the shifted
  // press with no second language set.
  EXPECT_EQ((*engine.stt)->languages(), (std::vector<std::string>{"ar", "en"}));
}

TEST_F(LoopTest, AnEnglishOnlyModelRefusesAnotherLanguageAtThePress) {
  start();
  // The default fake engine is not multilingual, so Urdu is refused before any capture.
  rs::set_languages("ur", std::nullopt);
  press();
  release();
  EXPECT_THAT(log(), HasSubstr("] press: refused before capture ("));
  EXPECT_THAT(log(), Not(HasSubstr("hotkey: stop")));
  const auto calls = pill->take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0], ::testing::StartsWith("notice:"));
}

TEST_F(LoopTest, ACaptureThatDoesNotStartStillRunsTheRelease) {
  start();
  // Makes the capture device fail to start.
  engine.host->controls().play_error = "device busy";
  press();
  EXPECT_THAT(log(), HasSubstr("] hotkey: capture start FAILED: "));
  EXPECT_THAT(pill->take(), ::testing::Contains("notice:Microphone did not start"));
  release();
  // The release is still handled after a failed start.
  EXPECT_THAT(log(), HasSubstr("] hotkey: stop\n"));
}

TEST_F(LoopTest, ARecordingPressCancelsThePendingNoticeHide) {
  start();
  sim->secure_input->set_enabled(true);
  press();
  release();
  sim->secure_input->set_enabled(false);
  advance(2s);
  press();  // recording now; the notice's hide must not fire
  pill->take();
  // Five seconds after the notice, past the four after which a notice is hidden in
  // SecureInputAtThePressRefusesAndSwallowsTheRelease, and still no hide.
  advance(3s);
  EXPECT_THAT(pill->take(), Not(::testing::Contains("hide")));
}

TEST_F(LoopTest, ALocalServerThatDiesIsReapedAtTheNextWakeUpAndNoticedOnce) {
  // The stand-in server: a real child of ours, on a port nobody serves.
  pid_t child = -1;
  // Spawns /bin/sleep as a real child and attaches it as the local server, so the loop has a
  // process it can reap.
  engine.spawn_server =
      [&](const orvane_core::llm::LlmPaths&, std::int32_t, std::uint32_t ctx, std::uint64_t timeout,
          std::string prompt) -> std::expected<orvane_core::llm::LlamaServer, orvane_core::CoreError> {
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
      return std::unexpected(orvane_core::CoreError::stt("the stand-in did not start"));
    return orvane_core::llm::LlamaServer::attach(1, ctx, timeout, std::move(prompt), 10, {}, child);
  };
  const orvane_core::llm::LlmPaths paths{dir / "server", dir / "model.gguf"};
  ASSERT_TRUE(orvane_core::files::write_whole(paths.server, "x").has_value());
  ASSERT_TRUE(orvane_core::files::write_whole(paths.model, "x").has_value());
  // Turns the local model on in the core before the loop takes the core.
  before_loop = [&](orvane_core::Core& core) {
    ASSERT_TRUE(core.enable_local_llm(paths, 2048, 1000).value());
  };
  settings.cleanup.level = orvane_core::settings::CleanupLevel::LocalLlm;
  start();
  ASSERT_GT(child, 0);
  // Killed from outside, as if the server had died.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so only the loop's own reaping can make kill(child, 0) fail
  // with ESRCH below.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  // The next wake-up is where the loop notices the server has stopped.
  advance(500ms);
  EXPECT_TRUE(eventually([&] { return ::kill(child, 0) == -1 && errno == ESRCH; })) << "never reaped";
  // Noted once, with the signal number read from the child's status.
  EXPECT_EQ(count("llm: the local server stopped (killed by signal 9)"), 1u);
  EXPECT_THAT(pill->take(), ::testing::Contains("notice:Smart-fix stopped, rules only for now"));
  // A later wake-up brings no second notice.
  advance(500ms);
  EXPECT_THAT(pill->take(), Not(::testing::Contains(::testing::StartsWith("notice:"))));
}

TEST_F(LoopTest, SettingsChangesApplyLive) {
  start();
  Settings next = settings.clone();
  next.hotkey = {kF6, std::nullopt, false};
  next.bidi_isolation = false;
  next.model = "ggml-small.bin";
  // Hotkey, bidi and model all changed in the saved file; the first two apply live, and the model
  // change is logged as needing a restart.
  ASSERT_TRUE(next.save(dir).has_value());
  signal();
  EXPECT_THAT(
      log(),
      HasSubstr(
          "] settings: applied live (hotkey = F6, bidi = false); model/threads changed - restart owed\n"));
  const auto f5 = orvane_macshell::keys::mac_key(kF5).code;
  ASSERT_TRUE(
      sim->keyboard->inject_and_wait({platform::kEventKeyDown, f5, 0, false}));  // no longer the hotkey
  ASSERT_TRUE(sim->keyboard->inject_and_wait({platform::kEventKeyUp, f5, 0, false}));
  press(false, kF6);
  engine.host->deliver(runtime_test::speech());
  release(kF6);
  EXPECT_EQ(pasted(), "Hello there");
  // Only the F6 press started a recording.
  EXPECT_EQ(count("] hotkey: start\n"), 1u);

  // An unparsable file: the reload fails and the failure is logged.
  ASSERT_TRUE(orvane_core::files::write_whole(dir / "settings.json", "{ not json").has_value());
  signal();
  EXPECT_THAT(log(), HasSubstr("] settings: reload FAILED (settings: parse "));
}

TEST_F(LoopTest, SettingsChangeInstallsOrClearsTheCleanupEndpoint) {
  start();
  Settings next = settings.clone();
  next.byo.cleanup = true;
  ASSERT_TRUE(next.save(dir).has_value());
  // An https endpoint with a key, so cleanup runs off the device.
  stored = orvane_macshell::credentials::StoredEndpoint{"https://api.example.com/v1/", "m", "k"};
  signal();
  press();
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "off-device", "show"}));
  release();
  // A loopback endpoint with no key counts as on this device.
  stored = orvane_macshell::credentials::StoredEndpoint{"http://127.0.0.1:8080", "m", std::nullopt};
  signal();
  pill->take();
  press();
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "on-device", "show"}));
  release();
  // No restart note, because endpoint changes apply live.
  EXPECT_THAT(log(), HasSubstr("] settings: applied live (hotkey = F5, bidi = true)\n"));
}

TEST_F(LoopTest, AKeyStoredForPlainHttpElsewhereIsNeverSent) {
  std::mutex mutex;
  std::vector<std::string> keys;  // the Authorization of each chat request
  // Records the Authorization header of each chat request it answers.
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Post("/v1/chat/completions", [&](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mutex);
      keys.push_back(q.get_header_value("Authorization"));
      r.set_content(R"({"choices":[{"message":{"content":"Hello there."}}]})", "application/json");
    });
  });
  start();
  Settings next = settings.clone();
  next.byo.cleanup = true;
  next.cleanup.level = orvane_core::settings::CleanupLevel::Byo;
  ASSERT_TRUE(next.save(dir).has_value());
  // 0.0.0.0 reaches this machine but is not taken for it: here it stands for any other host,
  // as an older or hand-written record may hold it.
  stored = orvane_macshell::credentials::StoredEndpoint{"http://0.0.0.0:" + std::to_string(server.port()),
                                                        "m", "sk-stored"};
  signal();
  signal();  // the same record again: nothing new to say
  dictate();
  EXPECT_FALSE(pasted().empty());
  std::lock_guard lock(mutex);
  // One request arrived, with an empty Authorization header: the key was withheld.
  EXPECT_EQ(keys, std::vector<std::string>{""});
  EXPECT_EQ(count("] byo: the stored key is not sent: a key is sent only over https"), 1u);
}

// The speech endpoint is re-read on every settings change; the pill's mark and
// the menu's routing follow where recognition then runs.
TEST_F(LoopTest, SettingsChangeRoutesRecognitionThroughTheSpeechEndpoint) {
  orvane_test::TranscriptionServer server;
  start();
  const int refreshes = app.tray_refreshes;
  Settings next = settings.clone();
  next.byo.stt = true;
  ASSERT_TRUE(next.save(dir).has_value());
  stored_stt = orvane_macshell::credentials::StoredEndpoint{server.base() + "/v1", "whisper-1", "sk-stt"};
  signal();
  // An endpoint on this machine routes recognition as LocalEndpoint.
  EXPECT_THAT(log(), HasSubstr("] byo: speech routing LocalEndpoint\n"));
  dictate();
  EXPECT_EQ(pasted(), "Hello from the endpoint");
  // The local recogniser was not called, and the endpoint's own text was pasted.
  EXPECT_TRUE((*engine.stt)->calls().empty());
  ASSERT_EQ(server.heard().size(), 1u);
  EXPECT_EQ(server.heard()[0].authorization, "Bearer sk-stt");
  EXPECT_FALSE(rs::ROUTED_OFF_DEVICE.load());
  EXPECT_EQ(app.tray_refreshes, refreshes) << "still on this machine: nothing to redraw";

  // 0.0.0.0 reaches this machine but is not taken for it: here it stands for any other host.
  stored_stt->base_url = "http://0.0.0.0:" + server.base().substr(server.base().rfind(':') + 1);
  signal();
  // The endpoint is now on another host, so routing counts as off the device and the tray is
  // redrawn once.
  EXPECT_TRUE(rs::ROUTED_OFF_DEVICE.load());
  EXPECT_EQ(app.tray_refreshes, refreshes + 1);
  pill->take();
  press();
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "off-device", "show"}));
  engine.host->deliver(runtime_test::speech());
  release();
  ASSERT_EQ(server.heard().size(), 2u);
  EXPECT_EQ(server.heard()[1].authorization, "") << "no key over plain http to another host";

  // Turning the speech endpoint off returns routing to the local model and redraws the tray again.
  next.byo.stt = false;
  ASSERT_TRUE(next.save(dir).has_value());
  signal();
  EXPECT_FALSE(rs::ROUTED_OFF_DEVICE.load());
  EXPECT_EQ(app.tray_refreshes, refreshes + 2);
  EXPECT_THAT(log(), HasSubstr("] byo: speech routing LocalModel\n"));
  // The key never appears in the log.
  EXPECT_THAT(log(), Not(HasSubstr("sk-stt")));
}

TEST_F(LoopTest, AFailingSpeechEndpointLeavesTheWordsToThisDeviceAndSaysSoOnce) {
  orvane_test::TranscriptionServer server;
  // The server's first answer is scripted as 401.
  server.script({401, "{}"});
  start();
  Settings next = settings.clone();
  next.byo.stt = true;
  ASSERT_TRUE(next.save(dir).has_value());
  stored_stt = orvane_macshell::credentials::StoredEndpoint{server.base(), "whisper-1", "sk-stt"};
  signal();
  pill->take();
  dictate();
  // When the endpoint refuses, the local recogniser's text is pasted.
  EXPECT_EQ(pasted(), "Hello there");
  const std::string fell_back = "notice:Your endpoint did not answer, written on this computer";
  // The fallback notice comes after the hide, once the dictation is done.
  EXPECT_EQ(pill->take(),
            (std::vector<std::string>{"language:EN", "hint:", "on-device", "show", "hide", fell_back}));
  // Lets the notice time out before the next dictation.
  advance(4s);
  pill->take();
  dictate();
  // HasSubstr is used because pasted() holds every paste so far; this time the endpoint answers.
  EXPECT_THAT(pasted(), HasSubstr("Hello from the endpoint"));
  // No notice this time: the fallback is told only once.
  EXPECT_EQ(pill->take(), (std::vector<std::string>{"language:EN", "hint:", "on-device", "show", "hide"}));
  EXPECT_THAT(log(), HasSubstr("] stt: endpoint failed routing=LocalEndpoint (AuthRejected(401))"));
  EXPECT_THAT(log(), Not(HasSubstr("sk-stt")));
}

TEST_F(LoopTest, TheLoopEndsOnStopAndStopsTheHotkey) {
  start();
  stop.request_stop();
  loop.join();
  // The keyboard tap is released when the loop ends.
  EXPECT_TRUE(sim->keyboard->wait_until_idle(5s));
  EXPECT_FALSE(slot.send(rm::Event::settings_changed()));  // the loop is gone
}

TEST(SignalTest, SlotKeepsTheFirstSenderAndTellsWhenTheLoopIsGone) {
  rm::SignalSlot empty;
  // A slot that nothing was stored into has nowhere to send.
  EXPECT_FALSE(empty.send(rm::Event::settings_changed()));
  auto [tx, rx] = rm::channel();
  auto [tx2, rx2] = rm::channel();
  rm::SignalSlot slot;
  EXPECT_TRUE(slot.store(tx));
  // Only the first store is kept; a second store returns false.
  EXPECT_FALSE(slot.store(tx2));
  EXPECT_TRUE(slot.send(rm::Event::settings_changed()));
  auto got = rx.recv_until(*std::make_shared<orvane_macshell::sim::VirtualClock>(), {});
  ASSERT_TRUE(std::holds_alternative<rm::Event>(got));
  EXPECT_EQ(std::get<rm::Event>(got), rm::Event::settings_changed());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(slot.send(rm::Event::settings_changed()));
  EXPECT_FALSE(rm::signal_settings_changed());  // no loop ever stored into SIGNAL here
}

TEST(SignalTest, TheReceiverClosesWhenEverySenderIsGone) {
  orvane_macshell::sim::VirtualClock clock;
  auto [tx, rx] = rm::channel();
  {
    // A copy of the sender; its message stays queued after the copy is gone.
    rm::Sender copy = tx;
    EXPECT_TRUE(copy.send(rm::Event::from_hotkey(orvane_macshell::hotkey::HotkeyEvent::pressed(true))));
  }
  { auto last = std::move(tx); }
  auto first = rx.recv_until(clock, clock.now() + 1s);
  ASSERT_TRUE(std::holds_alternative<rm::Event>(first));  // queued messages come out first
  EXPECT_TRUE(std::holds_alternative<rm::Receiver::Closed>(rx.recv_until(clock, clock.now() + 1s)));
}

}  // namespace
