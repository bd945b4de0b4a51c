#pragma once
// The settings page as it ships, driven in the real web view under a (virtual)
// display, against the real setup step, dispatcher and the simulated platform;
// with `Dictating`, also against the real dictation loop over a scripted
// microphone and recogniser, reached through the simulated keyboard.

#include <orvane/app/app.hpp>
#include <orvane/app/commands.hpp>
#include <orvane/app/config.hpp>
#include <orvane/app/dispatch.hpp>
#include <orvane/app/runtime_mac.hpp>
#include <orvane/app/runtime_thread.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/models.hpp>
#include <orvane/macshell/keys.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "runtime_support.hpp"
#include "startup_fixture.hpp"

namespace orvane_app_tests {

namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;
namespace rs = orvane_app_lib::runtime_state;

class WiredPage : public startup_test::AppFixture {
 protected:
  // Opens the shipped settings page over `settings` and waits until it has loaded.
  shell::App& open(std::string_view settings,
                   std::span<const app::dispatch::Command> commands = app::dispatch::table()) {
    write_settings(settings);
    start(commands);
    if (!until("document.getElementById('footer-text').textContent.startsWith('Orvane ')"))
      throw std::runtime_error("the page did not finish loading its settings: " +
                               page("return document.getElementById('footer-text').textContent + ' | ' + "
                                    "location.href + ' | ' + typeof window.appShell;")
                                   .dump());
    return *app_;
  }

  // Opens the page over the files as they are and waits for the document only.
  shell::App& start(std::span<const app::dispatch::Command> commands = app::dispatch::table()) {
    shell::Options o;
    app::Links l = links();
    l.apply_ui_language = [this](std::string_view setting) { app::apply_ui_language(platform(), setting); };
    o.commands =
        app::dispatch::handler(std::make_shared<app::dispatch::Dispatcher>(sim->platform, commands, l));
    o.setup = [this](shell::App& a) { return app::setup(platform(), a); };
    o.run_events = [this](shell::App& a, shell::RunEvent& e) { app::on_run_event(platform(), a, e); };
    o.confirm = [this](shell::App&, std::string_view, std::string_view message) {
      return app::on_page_question(platform(), message);
    };
    auto built = shell::App::build(app::config::generate_context(), std::move(o));
    if (!built) throw std::runtime_error(built.error());
    app_ = std::move(*built);
    if (!wait_loaded(*app_, "main")) throw std::runtime_error("the page did not load");
    return *app_;
  }

  // The links the page's dispatcher gets; the dictating fixture points the save path's signal at its loop.
  virtual app::Links links() { return {}; }

  // Reloads the page and waits until the new one has loaded its settings.
  void reload() {
    const int loads = shell::native::finished_loads(*app_, "main");
    page("setTimeout(() => location.reload(), 0);");
    if (!wait_loaded(*app_, "main", loads + 1)) throw std::runtime_error("the page did not load again");
    if (!until("document.getElementById('footer-text').textContent.startsWith('Orvane ')"))
      throw std::runtime_error("the page did not load its settings again");
  }

  // Runs `body` in the page of window `label`; a JavaScript error fails the test.
  nlohmann::json page(std::string_view body, std::string_view label = "main") {
    auto r = js(*app_, label, body);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error()) << "\nin: " << body;
    return r ? *r : nlohmann::json(nullptr);
  }

  // The text of the element with this id.
  std::string text_of(std::string_view id) {
    const auto r = page("return document.getElementById('" + std::string(id) + "').textContent;");
    return r.is_string() ? r.get<std::string>() : std::string();
  }

  // True once `condition` (an expression) holds in the page, within the usual wait.
  bool until(std::string_view condition) {
    const std::string body = "return !!(" + std::string(condition) + ");";
    const auto deadline = Clock::now() + kDefaultWait;
    while (Clock::now() < deadline) {
      auto r = js(*app_, "main", body);
      if (r && *r == true) return true;
      pump_until([] { return false; }, std::chrono::milliseconds(50));
    }
    return false;
  }

  // The hostile text's markup (an <img src="x"> that sets window.hostile, a <b>bold</b>) was
  // nowhere made into elements, and nothing of it ran.
  void expect_hostile_markup_inert() {
    EXPECT_EQ(
        page("return document.querySelectorAll('img[src=\"x\"]').length + "
             "Array.from(document.querySelectorAll('b')).filter((b) => b.textContent === 'bold').length;"),
        0);
    // An image of our own at the same address: once its load has failed, one the text had made would have too.
    EXPECT_EQ(page("return await new Promise((done) => { const i = new Image();"
                   " i.onerror = () => done('failed'); i.onload = () => done('loaded'); i.src = 'x'; });"),
              "failed");
    EXPECT_EQ(page("return typeof window.hostile;"), "undefined");
  }

  void click(std::string_view selector) {
    page("document.querySelector(" + nlohmann::json(selector).dump() + ").click();");
  }
  void section(std::string_view name) {
    click(std::string(".rail-item[data-section=\"") + std::string(name) + "\"]");
  }

  void choose_ui_language(std::string_view code) {
    page("const s = document.getElementById('ui-lang'); s.value = '" + std::string(code) +
         "'; s.dispatchEvent(new Event('change'));");
  }

  // A catalog model at its full size (sparse) in the models folder.
  void sparse_model(std::string_view file) {
    for (const auto& row : orvane_core::models::CATALOG)
      if (row.file == file) {
        const auto path = data_dir() / "models" / std::string(file);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(orvane_core::files::write_whole(path, "x").has_value());
        std::filesystem::resize_file(path, row.bytes);
        return;
      }
    FAIL() << "no catalog file " << file;
  }

  // Every element carrying the hidden class that is still laid out.
  nlohmann::json shown_hidden() {
    return page(
        "return Array.from(document.querySelectorAll('.hidden'))"
        ".filter((el) => getComputedStyle(el).display !== 'none')"
        ".map((el) => el.id || el.className);");
  }
};

// The page with the real dictation loop behind it: the setup step starts it on
// the runtime thread over a scripted microphone and recogniser; F5 dictates.
class Dictating : public WiredPage {
 protected:
  static constexpr std::uint32_t kF5 = 0x74;

  void SetUp() override {
    WiredPage::SetUp();
    if (IsSkipped()) return;
    sim->synthetic_keys->forward_to_tap(false);
    app::Parts parts;
    parts.runtime = [this](app::AppHandle& handle, std::stop_token stop) {
      run_loop(handle, std::move(stop));
    };
    app::install_parts(std::move(parts));
  }

  void TearDown() override {
    EXPECT_TRUE(app::runtime_thread().stop(std::chrono::seconds(5))) << "the loop did not end";
    WiredPage::TearDown();  // which puts the runtime state back
  }

  app::Links links() override {
    app::Links l;
    l.signal_settings_changed = [this] { return slot.send(app::runtime_mac::Event::settings_changed()); };
    return l;
  }

  // Opens the page and waits until the loop listens to the hotkey.
  void open_dictating(std::string_view settings,
                      std::span<const app::dispatch::Command> commands = app::dispatch::table()) {
    open(settings, commands);
    // The loop reaches the page (hotkey-live) on the main thread: keep it turning while waiting.
    ASSERT_TRUE(pump_until([&] { return steps > 0 && sim->keyboard->live_tap_count() > 0; }))
        << "no live loop";
  }

  // Orvane's own window in front, as when the user works in the settings window.
  void orvane_in_front() {
    sim->workspace->set_frontmost(orvane_macshell::platform::FrontApp{
        ::getpid(), std::string("com.orvane.app"), std::string("Orvane")});
  }

  // One hotkey edge through the simulated keyboard, handled by the loop (which
  // may need the main thread to reach the page, so it keeps turning meanwhile).
  void key(std::uint32_t type, std::uint64_t flags = 0) {
    const int before = steps;
    const auto code = orvane_macshell::keys::mac_key(kF5).code;
    ASSERT_TRUE(sim->keyboard->inject_and_wait({type, code, flags, false}));
    ASSERT_TRUE(pump_until([&] { return steps > before; })) << "the loop did not handle the key";
  }
  // Holds F5 (with Shift when asked), speaks `heard`, lets go.
  void dictate(std::string heard, bool shift = false) {
    key(orvane_macshell::platform::kEventKeyDown, shift ? 0x20000 : 0);
    ASSERT_NE(*engine.stt, nullptr);
    (*engine.stt)->script(orvane_core::stt::Measured{std::move(heard), 0.01f, 0.02f});
    engine.host->deliver(runtime_test::speech());
    key(orvane_macshell::platform::kEventKeyUp);
  }

  std::string history_file() const { return read_file(data_dir() / "history.json"); }

  runtime_test::FakeEngine engine{.multilingual = true};
  app::runtime_mac::SignalSlot slot;
  std::atomic<int> steps{0};

 private:
  // The runtime thread's body: the engine over the scripted parts, then the loop.
  void run_loop(app::AppHandle& handle, std::stop_token stop) {
    auto loaded = orvane_core::settings::Settings::load_or_init(data_dir());
    if (!loaded) return;
    const auto& s = loaded->first;
    auto core = orvane_core::Core::create(
        orvane_core::CoreConfig{s.clone(), data_dir(), data_dir() / "models" / "ggml-test.bin", 4},
        engine.backends(sim->platform));
    if (!core) return;
    app::runtime_mac::LoopConfig config{
        data_dir(), s.hotkey, {s.restore_delay_ms, 20, 1}, s.bidi_isolation, s.first_run_done};
    app::runtime_mac::LoopServices services;
    services.platform = sim->platform;
    services.signal = &slot;
    services.stop = std::move(stop);
    services.on_time_moved = [clock = sim->clock](std::function<void()> wake) {
      clock->add_waker(std::move(wake));
    };
    services.after_step = [this] { ++steps; };
    app::runtime_mac::event_loop(handle, std::move(*core), std::move(config), std::move(services));
  }
};

}  // namespace orvane_app_tests
