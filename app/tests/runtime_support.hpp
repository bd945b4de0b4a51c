/*
 * Supplies the fixtures and fakes that the runtime tests share. RuntimeFixture::SetUp builds a
 * simulated platform, wraps its system info in ScriptedSystem so a test can change memory and
 * cores, installs the result as the current platform, makes a temporary data directory and clears
 * the runtime state; TearDown clears the state again, uninstalls the platform and removes the
 * directory. RecordingApp keeps every emit, tray refresh and startup mark under one mutex for
 * later checks. FakeEngine gives the engine a fake audio host, a scripted recogniser, a detector
 * that always hears speech and clocks tied to the platform, while speech() and eventually() feed
 * audio and wait for results.
 */
#pragma once
// Shared fixtures of the runtime tests: a fresh simulated platform with a
// scriptable machine, a fresh data directory, and a recording application.

#include <orvane/app/runtime_state.hpp>
#include <orvane/macshell/sim/platform.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runtime_test {

// The real machine's facts with memory and cores replaceable.
class ScriptedSystem final : public orvane_macshell::platform::SystemInfo {
 public:
  // Holds the simulated system info and forwards every query to it except memory and cores.
  explicit ScriptedSystem(std::shared_ptr<orvane_macshell::sim::SimSystemInfo> real)
      : real_(std::move(real)) {}
  std::optional<std::filesystem::path> executable_path() override { return real_->executable_path(); }
  std::vector<std::string> arguments() override { return real_->arguments(); }
  std::optional<std::string> env(std::string_view name) override { return real_->env(name); }
  std::filesystem::path temp_dir() override { return real_->temp_dir(); }
  // Returns the public field, so a test can set memory to nullopt or cores to 0 to reach profile's
  // fallbacks.
  std::optional<std::uint64_t> memory_bytes() override { return memory; }
  unsigned logical_cores() override { return cores; }
  std::optional<std::chrono::system_clock::time_point> process_start_time() override {
    return real_->process_start_time();
  }

  // 16 << 30 bytes is 16 GiB; with 8 cores these are the machine a test sees unless it changes
  // them.
  std::optional<std::uint64_t> memory = std::uint64_t{16} << 30;
  unsigned cores = 8;
  std::shared_ptr<orvane_macshell::sim::SimSystemInfo> real_;
};

// Every page event and menu refresh the runtime asked for.
class RecordingApp final : public orvane_app_lib::AppHandle {
 public:
  // One captured emit: the event name and its payload.
  struct Sent {
    std::string event;
    orvane_core::json::Dom payload;
  };
  // Records under the mutex because emits can come from worker threads; the returned accept lets a
  // test make delivery report failure.
  bool emit(std::string_view event, const orvane_core::json::Dom& payload) override {
    std::lock_guard lock(mutex);
    sent.push_back({std::string(event), payload});
    return accept;
  }
  void refresh_tray() override {
    std::lock_guard lock(mutex);
    ++tray_refreshes;
  }
  void mark_startup(std::string_view label) override {
    std::lock_guard lock(mutex);
    startup_marks.emplace_back(label);
  }
  // Copies the matching entries under the lock, so a concurrent emit cannot invalidate the
  // iteration.
  std::vector<Sent> events(std::string_view name) {
    std::lock_guard lock(mutex);
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.event == name) out.push_back(s);
    return out;
  }

  // Guards sent, tray_refreshes and startup_marks; a test that reads those fields directly while
  // emitters may still run must hold it.
  std::mutex mutex;
  std::vector<Sent> sent;
  int tray_refreshes = 0;
  std::vector<std::string> startup_marks;
  // The value every emit returns.
  bool accept = true;
};

// A fresh simulated platform (virtual time, scriptable machine) installed as
// the current one, a fresh data directory, and a clean runtime state.
class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulated platform whose services, apart from system info, are handed to the real
    // Platform below.
    sim = orvane_macshell::sim::make(true);
    system = std::make_shared<ScriptedSystem>(sim->system_info);
    auto& s = *sim;
    // The services are positional; the keyboard service fills two slots and the scripted system
    // takes the system-info slot, so profile sees the test's memory and cores.
    platform =
        std::make_shared<orvane_macshell::platform::Platform>(orvane_macshell::platform::Platform::Services{
            s.main_thread, s.keyboard, s.keyboard, s.accessibility, s.secure_input, s.workspace,
            s.synthetic_keys, s.pasteboard, s.pill_ui, s.alerts, s.media_auth, s.login_items, s.launch_event,
            s.keychain, s.user_defaults, s.process_launcher, system, s.clock});
    // Installing makes it Platform::current(), which FakeEngine's monotonic clock reads on each
    // call.
    orvane_macshell::platform::Platform::install(platform);
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-runtime-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates a uniquely named directory;
    // on failure the exception stops the test in SetUp.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    // Clearing before each test also covers state left behind by a test that stopped part way
    // through.
    reset_state();
  }
  void TearDown() override {
    reset_state();
    orvane_macshell::platform::Platform::install(nullptr);
    // The error_code overload keeps a missing or half-removed directory from throwing during
    // tear-down.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Clears the languages, three test flags and the installed mark; the mark is changed under its
  // mutex, the same lock the wait and the tests use.
  static void reset_state() {
    namespace rs = orvane_app_lib::runtime_state;
    rs::set_languages("", std::nullopt);
    rs::TRY_IT = false;
    rs::HOTKEY_TEST = false;
    rs::SELF_TEST = false;
    std::lock_guard lock(rs::MODEL_INSTALLED.mutex);
    rs::MODEL_INSTALLED.installed = false;
  }

  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;
  std::shared_ptr<ScriptedSystem> system;
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
  std::filesystem::path dir;
};

}  // namespace runtime_test

#include <orvane/core/engine.hpp>
#include <orvane/core/audio_input.hpp>

#include <condition_variable>
#include <deque>
#include <functional>

namespace runtime_test {

// A recogniser that answers from a script (" hello there" when it runs dry).
class ScriptedStt final : public orvane_core::stt::Recogniser {
 public:
  // The answer is fixed at construction and reported by is_multilingual.
  explicit ScriptedStt(bool multilingual) : multilingual_(multilingual) {}
  // Records each requested language, then returns the next scripted answer, which may be an error;
  // with none left it returns " hello there" with fixed measurements.
  std::expected<orvane_core::stt::Measured, orvane_core::CoreError> transcribe_measured(
      std::span<const float>, std::int32_t, std::string_view language,
      std::optional<std::string_view>) override {
    std::lock_guard lock(mutex);
    languages.emplace_back(language);
    if (answers.empty()) return orvane_core::stt::Measured{" hello there", 0.01f, 0.02f};
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  bool is_multilingual() const override { return multilingual_; }

  std::mutex mutex;
  std::deque<std::expected<orvane_core::stt::Measured, orvane_core::CoreError>> answers;
  std::vector<std::string> languages;

 private:
  bool multilingual_;
};

// Answers the same speech verdict whatever the samples: one segment, peak probability 0.9 and 800
// ms of speech.
class SpeechVad final : public orvane_core::VoiceDetector {
 public:
  std::expected<orvane_core::vad::Verdict, std::string> verdict(std::span<const float>) override {
    orvane_core::vad::Verdict v;
    v.speech = true;
    v.segments = 1;
    v.max_prob = 0.9f;
    v.speech_ms = 800.0f;
    return v;
  }
};

// Engine backends with a fake microphone, recogniser and detector, on the
// platform's clock. `stt` points at the recogniser once the engine loaded it.
struct FakeEngine {
  std::shared_ptr<orvane_core::audio::FakeHost> host = std::make_shared<orvane_core::audio::FakeHost>();
  // A shared slot, so the test and every copy of the load_stt lambda see the same pointer; it
  // stays null until the engine loads a recogniser, and the engine owns that recogniser through
  // the returned unique_ptr.
  std::shared_ptr<ScriptedStt*> stt = std::make_shared<ScriptedStt*>(nullptr);
  bool multilingual = false;

  orvane_core::CoreBackends backends() const {
    orvane_core::CoreBackends b;
    // Captures the slot and the multilingual flag as they are when backends() runs, so changing
    // multilingual afterwards does not affect these backends.
    b.load_stt = [stt = stt, multi = multilingual](const std::filesystem::path&)
        -> std::expected<std::unique_ptr<orvane_core::stt::Recogniser>, orvane_core::CoreError> {
      auto r = std::make_unique<ScriptedStt>(multi);
      *stt = r.get();
      return r;
    };
    b.audio_host = host;
    b.open_vad = [](const std::filesystem::path&)
        -> std::expected<std::unique_ptr<orvane_core::VoiceDetector>, std::string> {
      return std::make_unique<SpeechVad>();
    };
    // Reads the current platform's clock at each call, so the engine may only ask for time while a
    // platform is installed.
    b.monotonic = [] { return orvane_macshell::platform::Platform::current()->clock().now(); };
    // Fixed wall-clock values keep timestamps and log times identical from run to run.
    b.unix_secs = [] { return std::uint64_t{1700000000}; };
    b.log_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    return b;
  }
};

// A second of loud samples (16 kHz mono).
inline std::vector<float> speech(std::size_t n = 16000) {
  std::vector<float> v(n);
  // Alternates between -0.3 and 0.3: sample 0 is -0.3, sample 1 is 0.3, and so on.
  for (std::size_t i = 0; i < n; ++i) v[i] = (i % 2 ? 0.3f : -0.3f);
  return v;
}

// Waits (real time, bounded) for `done`.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // Busy-waits on a steady_clock deadline, yielding between checks; done runs before each deadline
  // check, and once the deadline has passed the result is false without a final check.
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace runtime_test
