#pragma once
// Shared fixtures of the runtime tests: a fresh simulated platform with a
// scriptable machine, a fresh data directory, and a recording application.

#include <orvane/app/runtime_state.hpp>
#include <orvane/macshell/sim/platform.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_app.hpp"
#include "scripted_recogniser.hpp"
#include "scripted_voice_detector.hpp"
#include "temp_dir.hpp"

namespace runtime_test {

// The real machine's facts with memory and cores replaceable.
class ScriptedSystem final : public orvane_macshell::platform::SystemInfo {
 public:
  explicit ScriptedSystem(std::shared_ptr<orvane_macshell::sim::SimSystemInfo> real)
      : real_(std::move(real)) {}
  std::optional<std::filesystem::path> executable_path() override { return real_->executable_path(); }
  std::vector<std::string> arguments() override { return real_->arguments(); }
  std::optional<std::string> env(std::string_view name) override { return real_->env(name); }
  std::filesystem::path temp_dir() override { return real_->temp_dir(); }
  std::optional<std::uint64_t> memory_bytes() override { return memory; }
  unsigned logical_cores() override { return cores; }
  std::optional<std::chrono::system_clock::time_point> process_start_time() override {
    return real_->process_start_time();
  }

  std::optional<std::uint64_t> memory = std::uint64_t{16} << 30;
  unsigned cores = 8;
  std::shared_ptr<orvane_macshell::sim::SimSystemInfo> real_;
};

using orvane_test::RecordingApp;

// A fresh simulated platform (virtual time, scriptable machine) for the code
// under test, a fresh data directory, and a clean runtime state.
class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = orvane_macshell::sim::make(true);
    system = std::make_shared<ScriptedSystem>(sim->system_info);
    auto& s = *sim;
    platform =
        std::make_shared<orvane_macshell::platform::Platform>(orvane_macshell::platform::Platform::Services{
            s.main_thread, s.keyboard, s.keyboard, s.accessibility, s.secure_input, s.workspace,
            s.synthetic_keys, s.pasteboard, s.pill_ui, s.alerts, s.media_auth, s.login_items, s.launch_event,
            s.keychain, s.user_defaults, s.process_launcher, system, s.clock});
    reset_state();
  }
  void TearDown() override { reset_state(); }
  static void reset_state() { orvane_app_lib::runtime_state::reset_for_tests(); }

  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;
  std::shared_ptr<ScriptedSystem> system;
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
  orvane_test::TempDir temp{"orvane-runtime"};
  const std::filesystem::path& dir = temp.path();
};

}  // namespace runtime_test

#include <orvane/core/engine.hpp>
#include <orvane/app/runtime_mac.hpp>
#include <orvane/core/audio_input.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>

namespace runtime_test {

// Engine backends with a fake microphone, recogniser and detector, on the
// platform's clock. `stt` points at the recogniser once the engine loaded it.
struct FakeEngine {
  std::shared_ptr<orvane_core::audio::FakeHost> host = std::make_shared<orvane_core::audio::FakeHost>();
  std::shared_ptr<orvane_test::ScriptedRecogniser*> stt =
      std::make_shared<orvane_test::ScriptedRecogniser*>(nullptr);
  bool multilingual = false;
  decltype(orvane_core::CoreBackends::spawn_server) spawn_server{};  // the local server's stand-in

  orvane_core::CoreBackends backends(std::shared_ptr<orvane_macshell::platform::Platform> platform) const {
    orvane_core::CoreBackends b;
    b.load_stt = [stt = stt, multi = multilingual](const std::filesystem::path&)
        -> std::expected<std::unique_ptr<orvane_core::stt::Recogniser>, orvane_core::CoreError> {
      auto r = std::make_unique<orvane_test::ScriptedRecogniser>(multi);
      *stt = r.get();
      return r;
    };
    b.audio_host = host;
    b.open_vad = [](const std::filesystem::path&)
        -> std::expected<std::unique_ptr<orvane_core::VoiceDetector>, std::string> {
      return std::make_unique<orvane_test::ScriptedVoiceDetector>();
    };
    b.monotonic = [platform = std::move(platform)] { return platform->clock().now(); };
    b.unix_secs = [] { return std::uint64_t{1700000000}; };
    b.log_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    b.spawn_server = spawn_server;
    return b;
  }
};

// A second of loud samples (16 kHz mono).
inline std::vector<float> speech(std::size_t n = 16000) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (i % 2 ? 0.3f : -0.3f);
  return v;
}

// Every pill call but the level meter, in order; level calls are counted.
class RecordingPill final : public orvane_app_lib::runtime_mac::Pill {
 public:
  void create() override { add("create"); }
  void show() override { add("show"); }
  void show_notice(std::string_view text) override { add("notice:" + std::string(text)); }
  void hide() override { add("hide"); }
  void set_level(float) override { ++levels; }
  void set_language(std::string_view label) override { add("language:" + std::string(label)); }
  void set_hint(std::string_view hint) override { add("hint:" + std::string(hint)); }
  void set_routed_off_device(bool routed) override { add(routed ? "off-device" : "on-device"); }

  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  std::atomic<int> levels{0};

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

// Waits (real time, bounded) for `done`.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace runtime_test
