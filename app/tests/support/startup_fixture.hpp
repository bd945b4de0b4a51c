#pragma once
// Fixtures of the start-up and menu tests: a fresh simulated platform whose
// home folder is a fresh temporary directory, no parts installed, and, for the
// window tests, the application built by the real setup step and run-event
// handler over the fixture pages.

#include <orvane/app/app.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/sim/platform.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell_harness.hpp"
#include "temp_dir.hpp"

namespace startup_test {

namespace fs = std::filesystem;

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = orvane_macshell::sim::make(true);
    sim->system_info->set_env("HOME", home.string());
    sim->system_info->set_arguments({"orvane_app"});
    sim->user_defaults->set_array("AppleLanguages", std::vector<std::string>{"en-US"});
    orvane_app_lib::install_parts({});
    reset_state();
  }

  void TearDown() override {
    orvane_app_lib::attach_app(nullptr);
    orvane_app_lib::install_parts({});
    reset_state();
  }

  // The platform start-up and the menu are handed.
  orvane_macshell::platform::Platform& platform() const { return *sim->platform; }

  static void reset_state() {
    orvane_app_lib::runtime_state::reset_for_tests();
    (void)orvane_core::i18n::set_language("en", {});
  }

  fs::path data_dir() const { return home / "Library" / "Application Support" / "Orvane"; }
  fs::path settings_file() const { return data_dir() / "settings.json"; }

  void write_settings(std::string_view text) const {
    fs::create_directories(data_dir());
    if (!orvane_core::files::write_whole(settings_file(), text))
      throw std::runtime_error("cannot write settings");
  }
  std::string read_file(const fs::path& path) const {
    auto text = orvane_core::files::read_text(path);
    return text ? *text : std::string();
  }
  std::string log_text() const { return read_file(data_dir() / "logs" / "orvane.log"); }

  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;
  orvane_test::TempDir temp{"orvane-startup"};
  const fs::path& home = temp.path();
};

// The application as `run` builds it, over the fixture pages, with every run
// event recorded after the real handler saw it.
class AppFixture : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    if (!orvane_app_tests::display_ready())
      GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does this)";
  }

  void TearDown() override {
    orvane_app_lib::attach_app(nullptr);
    app_.reset();
    orvane_app_tests::pump_pending();
    StartupFixture::TearDown();
  }

  orvane_app_lib::shell::App& build() {
    namespace shell = orvane_app_lib::shell;
    shell::Options o;
    o.setup = [this](shell::App& app) { return orvane_app_lib::setup(platform(), app); };
    o.run_events = [this](shell::App& app, shell::RunEvent& e) {
      orvane_app_lib::on_run_event(platform(), app, e);
      events.push_back(e);
    };
    o.confirm = [this](shell::App&, std::string_view, std::string_view message) {
      return orvane_app_lib::on_page_question(platform(), message);
    };
    auto built = shell::App::build(orvane_app_tests::fixture_context(), std::move(o));
    if (!built) throw std::runtime_error(built.error());
    app_ = std::move(*built);
    return *app_;
  }

  // Destroys the application, as the end of a process would.
  void drop_app() {
    orvane_app_lib::attach_app(nullptr);
    app_.reset();
    orvane_app_tests::pump_pending();
    events.clear();
  }

  std::vector<orvane_app_lib::shell::RunEvent> of_kind(orvane_app_lib::shell::RunEvent::Kind kind) const {
    std::vector<orvane_app_lib::shell::RunEvent> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  std::unique_ptr<orvane_app_lib::shell::App> app_;
  std::vector<orvane_app_lib::shell::RunEvent> events;
};

}  // namespace startup_test
