#pragma once
// Fixtures of the page-command tests: a fresh simulated platform whose home
// folder is a fresh temp directory, recording links to the runtime, the
// recording application, and calls whose replies a test can wait for.

#include <orvane/app/commands.hpp>
#include <orvane/app/dispatch.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/shell/call.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/sim/platform.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recording_app.hpp"
#include "temp_dir.hpp"

namespace commands_test {

namespace fs = std::filesystem;
using orvane_core::json::Dom;

using orvane_test::RecordingApp;

// One settled answer: the value or the error text.
struct Settled {
  std::optional<Dom> ok;
  std::optional<std::string> error;
};

// A page call whose answer the test can read once settled.
struct Probe {
  orvane_app_lib::shell::Call call;
  std::shared_ptr<std::promise<std::string>> envelope = std::make_shared<std::promise<std::string>>();
  std::shared_future<std::string> answer = envelope->get_future().share();

  Probe(std::string name, std::string_view args_json, std::string window = "main") {
    auto parsed = orvane_core::json::parse(args_json);
    EXPECT_TRUE(parsed.has_value()) << args_json;
    call.name = std::move(name);
    call.args = parsed ? *parsed : orvane_core::json::Value{};
    call.window = std::move(window);
    call.reply =
        orvane_app_lib::shell::Reply::create(call.name, [p = envelope](std::string e) { p->set_value(e); });
  }

  bool settled() const { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // Waits (bounded) for the answer.
  Settled wait() const {
    Settled s;
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer for " << call.name;
      return s;
    }
    const Dom e = Dom::parse(answer.get());
    if (e.contains("ok")) s.ok = e["ok"];
    if (e.contains("error")) s.error = e["error"].get<std::string>();
    return s;
  }
};

// A fresh simulated platform, a fresh data directory and recording links.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim->system_info->set_env("HOME", (root / "home").string());
    data = orvane_macshell::appdata::data_dir(platform());
    reset_runtime();
  }

  void TearDown() override { reset_runtime(); }

  // The platform the commands are handed.
  orvane_macshell::platform::Platform& platform() const { return *sim->platform; }

  static void reset_runtime() { orvane_app_lib::runtime_state::reset_for_tests(); }

  // Links that count signals and answer with the fixture's model.
  orvane_app_lib::Links recording_links() {
    orvane_app_lib::Links l;
    l.signal_settings_changed = [this] {
      ++signals;
      return loop_running;
    };
    l.resolve_model = [this](const orvane_core::settings::Settings&, const fs::path&) { return resolved; };
    l.apply_ui_language = [this](std::string_view ui) { applied_ui.emplace_back(ui); };
    l.refresh_tray = [this] { ++refreshes; };
    return l;
  }

  static bool model_waiters_woken() {
    namespace rs = orvane_app_lib::runtime_state;
    std::lock_guard g(rs::MODEL_INSTALLED.mutex);
    return rs::MODEL_INSTALLED.installed;
  }

  // Runs one call through `d` and waits for its answer.
  Settled call(orvane_app_lib::dispatch::Dispatcher& d, std::string name, std::string_view args = "{}") {
    Probe p(std::move(name), args);
    EXPECT_TRUE(d.dispatch(host, p.call)) << p.call.name;
    return p.wait();
  }

  orvane_core::settings::Settings saved() const {
    return orvane_core::settings::Settings::load_or_init(data).value().first;
  }

  // Made with the fixture, so that members of derived fixtures can be built on it.
  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim = orvane_macshell::sim::make();
  std::shared_ptr<RecordingApp> host = std::make_shared<RecordingApp>();
  orvane_test::TempDir temp{"orvane-commands"};
  const fs::path& root = temp.path();
  fs::path data;

  std::atomic<int> signals{0};
  bool loop_running = true;
  std::optional<fs::path> resolved;
  std::vector<std::string> applied_ui;
  std::atomic<int> refreshes{0};
  // What the fixture's dispatchers and save calls are given.
  orvane_app_lib::Links links = recording_links();
};

}  // namespace commands_test
