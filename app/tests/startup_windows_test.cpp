// The setup step, the run events, the two windows and the relaunch in the
// real shell under a (virtual) display.

#include <orvane/app/app.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/tray.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/macshell/instance.hpp>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/startup_fixture.hpp"

namespace {

namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;
using Kind = shell::RunEvent::Kind;
using orvane_app_tests::js;
using orvane_app_tests::pump_until;
using orvane_app_tests::wait_loaded;
using startup_test::AppFixture;

// Status values given to the simulated login-item service.
constexpr int kLoginItemEnabled = 1, kLoginItemAwaitsApproval = 2;

// A window that does not exist counts as not visible, so a missing window never dereferences null.
bool visible(shell::App& a, std::string_view label) {
  GtkWindow* w = shell::native::window(a, label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w));
}

using SetupStep = AppFixture;

// A normal launch shows main, uses the Regular policy, publishes the app through current_app and
// APP, and builds a 36×36 template tray icon with the starting tooltip. The runtime runs once per
// build and can emit through its handle. The first launch registers the login item once, logs "off
// -> on" and leaves the autostart-seeded marker. A rebuild after drop_app runs the runtime again
// but neither logs seeding nor registers again.
TEST_F(SetupStep, ANormalLaunchShowsMainBuildsTheIconAndStartsTheRuntimeOnce) {
  std::atomic<int> runtime_runs{0};
  std::atomic<bool> handle_works{false};
  app::Parts parts;
  parts.runtime = [&](app::AppHandle& handle, std::stop_token) {
    handle_works = handle.emit("probe", nullptr);
    ++runtime_runs;
  };
  app::install_parts(std::move(parts));

  shell::App& a = build();
  EXPECT_TRUE(visible(a, "main"));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular);
  EXPECT_EQ(app::current_app(), &a);
  ASSERT_NE(app::APP.get(), nullptr);
  auto tray = a.tray_state(app::tray_id);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Orvane. Starting, the hotkey is not ready yet");
  EXPECT_TRUE(tray->icon_is_template);
  EXPECT_EQ(tray->icon.width, 36u);
  EXPECT_EQ(tray->icon.height, 36u);
  bool any_shape = false;
  // The pixel data is RGBA, four bytes per pixel. A template icon must be black in every pixel,
  // with its shape only in alpha, so at least one alpha byte must be non-zero.
  for (std::size_t i = 0; i < tray->icon.rgba.size(); i += 4) {
    EXPECT_EQ(tray->icon.rgba[i] | tray->icon.rgba[i + 1] | tray->icon.rgba[i + 2], 0)
        << "black at " << i / 4;
    any_shape = any_shape || tray->icon.rgba[i + 3] != 0;
  }
  EXPECT_TRUE(any_shape);
  ASSERT_TRUE(pump_until([&] { return runtime_runs == 1; }));
  EXPECT_TRUE(handle_works) << "the runtime reaches the shell through the handle";

  // The first launch registered the login item; the log says so once.
  const std::string log = log_text();
  EXPECT_NE(log.find("] autostart: seeded, off -> on\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] startup: tray up at "), std::string::npos) << log;
  EXPECT_EQ(sim->login_items->register_count(), 1u);
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "autostart-seeded"));

  drop_app();
  build();
  ASSERT_TRUE(pump_until([&] { return runtime_runs == 2; }));
  const std::string again = log_text();
  // The search starts at the old log's length, so only text written by the second build is
  // checked.
  EXPECT_EQ(again.find("autostart: seeded", log.size()), std::string::npos) << "later launches say nothing";
  EXPECT_EQ(sim->login_items->register_count(), 1u);
}

// Login launch, guide done, login item already enabled. After the setup step, main is destroyed
// without a CloseRequested event, the policy drops to Accessory, and the one ExitRequested is
// prevented, so the tray keeps the process alive. Seeding logs "on -> on" without registering. A
// right click opens nothing; a left click recreates main on index.html at 760×600 with the title
// "Orvane".
TEST_F(SetupStep, AQuietLaunchDestroysMainAndTheFirstClickOnTheIconMakesItAgain) {
  write_settings(R"({"first_run_done": true})");
  sim->system_info->set_arguments({"orvane_app", "--autostart"});
  sim->login_items->set_status(kLoginItemEnabled);
  shell::App& a = build();
  // Still there while the setup step ran, so the policy started regular.
  ASSERT_TRUE(pump_until([&] { return !a.has_window("main"); }));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Accessory);
  EXPECT_TRUE(of_kind(Kind::CloseRequested).empty()) << "a destruction, not a close";
  ASSERT_EQ(of_kind(Kind::ExitRequested).size(), 1u);
  EXPECT_TRUE(of_kind(Kind::ExitRequested)[0].prevented) << "no window left, still no exit";
  EXPECT_TRUE(a.has_tray(app::tray_id));
  EXPECT_NE(log_text().find("] autostart: seeded, on -> on\n"), std::string::npos)
      << "only the marker was missing";
  EXPECT_EQ(sim->login_items->register_count(), 0u);

  ASSERT_TRUE(a.click_tray(app::tray_id, shell::TrayEvent::Button::Right));
  EXPECT_FALSE(a.has_window("main")) << "only the left button opens settings";
  ASSERT_TRUE(a.click_tray(app::tray_id, shell::TrayEvent::Button::Left));
  ASSERT_TRUE(a.has_window("main"));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular);
  ASSERT_TRUE(wait_loaded(a, "main"));
  auto url = a.url("main");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "app://localhost/index.html");
  GtkWindow* w = shell::native::window(a, "main");
  int width = 0, height = 0;
  gtk_window_get_default_size(w, &width, &height);
  EXPECT_EQ(width, 760);
  EXPECT_EQ(height, 600);
  EXPECT_STREQ(gtk_window_get_title(w), "Orvane");
}

// Whether first_run_done is false or the file is not JSON, --autostart alone does not hide main;
// the window stays shown under the Regular policy.
TEST_F(SetupStep, AQuietLaunchBeforeTheGuideIsDoneShowsTheWindow) {
  // Each pass builds a fresh app and drops it at the end, so the two files are tested
  // independently.
  for (const char* file : {R"({"first_run_done": false})", "not json"}) {
    SCOPED_TRACE(file);
    write_settings(file);
    sim->system_info->set_arguments({"orvane_app", "--autostart"});
    shell::App& a = build();
    orvane_app_tests::pump_pending();
    EXPECT_TRUE(visible(a, "main"));
    EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular);
    drop_app();
  }
}

using Lifecycle = AppFixture;

// Closing main while the manual is open keeps the Regular policy. Closing the last window switches
// to Accessory, and the ExitRequested it raises has no code and is prevented, so the tray stays.
// reopen, as from the Dock icon, brings main back under Regular.
TEST_F(Lifecycle, ClosingEveryWindowLeavesTheMenuBarAndTheDockIconFollowsTheWindows) {
  shell::App& a = build();
  app::show_manual(platform(), a);
  ASSERT_TRUE(a.has_window("manual"));
  ASSERT_TRUE(a.close("main"));
  ASSERT_TRUE(pump_until([&] { return !a.has_window("main"); }));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular) << "the manual is still open";
  ASSERT_TRUE(a.close("manual"));
  ASSERT_TRUE(pump_until([&] { return !a.has_window("manual"); }));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Accessory);
  auto exits = of_kind(Kind::ExitRequested);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_FALSE(exits[0].exit_code);
  EXPECT_TRUE(exits[0].prevented);
  EXPECT_TRUE(a.has_tray(app::tray_id));

  a.reopen();  // the Dock icon
  EXPECT_TRUE(a.has_window("main"));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular);
}

// While approval is pending, the first close is prevented, main stays, and the page gets exactly
// one 'autostart-ask' event with a null payload. The autostart-asked marker is written, and a
// second close then goes through.
TEST_F(Lifecycle, TheFirstCloseWhileApprovalIsPendingAsksOnceThenCloses) {
  sim->login_items->set_status(kLoginItemAwaitsApproval);
  shell::App& a = build();
  ASSERT_TRUE(wait_loaded(a, "main"));
  ASSERT_TRUE(
      js(a, "main",
         "window.asked = []; await appShell.listen('autostart-ask', e => asked.push(e.payload)); return 0;"));

  ASSERT_TRUE(a.close("main"));
  ASSERT_TRUE(pump_until([&] { return !of_kind(Kind::CloseRequested).empty(); }));
  EXPECT_TRUE(of_kind(Kind::CloseRequested)[0].prevented);
  EXPECT_TRUE(a.has_window("main"));
  ASSERT_TRUE(pump_until([&] {
    auto n = js(a, "main", "return asked.length;");
    return n && *n == 1;
  }));
  auto asked = js(a, "main", "return asked;");
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, nlohmann::json::array({nullptr}));
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "autostart-asked"));

  ASSERT_TRUE(a.close("main"));
  ASSERT_TRUE(pump_until([&] { return !a.has_window("main"); }));
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Accessory);
}

// on_run_event prevents an ExitRequested without an exit code and lets one with a code through.
// Choosing the "quit" tray item therefore makes run return 0.
TEST_F(Lifecycle, OnlyAnExitWithACodeEndsTheRunLoop) {
  shell::App& a = build();
  shell::RunEvent no_code;
  no_code.kind = Kind::ExitRequested;
  app::on_run_event(platform(), a, no_code);
  EXPECT_TRUE(no_code.prevented);
  shell::RunEvent quit;
  quit.kind = Kind::ExitRequested;
  quit.exit_code = 0;
  app::on_run_event(platform(), a, quit);
  EXPECT_FALSE(quit.prevented);

  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "quit"));
  EXPECT_EQ(a.run(), 0) << "Quit let through with code 0";
}

using Windows = AppFixture;

// main is loaded, iconified, hidden and the policy set to Accessory. The "open" item must show
// that same window without creating another or reloading it (one finished load), and restore
// Regular.
TEST_F(Windows, ShowSettingsRestoresTheOpenWindowWithoutASecondOne) {
  shell::App& a = build();
  ASSERT_TRUE(wait_loaded(a, "main"));
  a.set_activation_policy(shell::ActivationPolicy::Accessory);
  gtk_window_iconify(shell::native::window(a, "main"));
  gtk_widget_hide(GTK_WIDGET(shell::native::window(a, "main")));
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "open"));
  EXPECT_TRUE(visible(a, "main"));
  EXPECT_EQ(a.window_labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(shell::native::finished_loads(a, "main"), 1) << "not reloaded";
  EXPECT_EQ(a.activation_policy(), shell::ActivationPolicy::Regular);
}

// The interface is Arabic but there is no Arabic manual page, so manual.html loads and the script
// sets lang "en" and dir "ltr" to match the page actually loaded. The manual opens at 760×680 with
// the translated title. After the window moves to index.html (load 2), show_manual loads the
// manual back (load 3). When it is already on its page, show_manual reruns the script without
// reloading: the hand-set theme is removed and the load count stays 3.
TEST_F(Windows, TheManualGetsThemeLanguageAndDirectionBeforeItsScriptsAndComesBackToItsPage) {
  write_settings(R"({"theme": "dark"})");
  (void)orvane_core::i18n::set_language("ar", {});  // no manual.ar.html among the pages
  shell::App& a = build();
  ASSERT_TRUE(a.choose_tray_item(app::tray_id, "manual"));
  ASSERT_TRUE(a.has_window("manual"));
  ASSERT_TRUE(wait_loaded(a, "manual"));
  auto url = a.url("manual");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "app://localhost/manual.html");
  auto root =
      js(a, "manual", "const e = document.documentElement; return [e.dataset.theme ?? null, e.lang, e.dir];");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, nlohmann::json::array({"dark", "en", "ltr"}));
  GtkWindow* w = shell::native::window(a, "manual");
  int width = 0, height = 0;
  gtk_window_get_default_size(w, &width, &height);
  EXPECT_EQ(width, 760);
  EXPECT_EQ(height, 680);
  EXPECT_EQ(std::string(gtk_window_get_title(w)),
            orvane_core::i18n::tr("manual.title", "Orvane user manual"));

  // Theme back to system; the window wandered to another page of ours.
  write_settings(R"({"theme": "system"})");
  // Loads another page of the app in the manual window, so show_manual has to bring it back.
  ASSERT_TRUE(a.navigate("manual", "app://localhost/index.html"));
  ASSERT_TRUE(wait_loaded(a, "manual", 2));
  app::show_manual(platform(), a);
  ASSERT_TRUE(wait_loaded(a, "manual", 3));
  url = a.url("manual");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "app://localhost/manual.html");
  root = js(a, "manual", "return document.documentElement.lang;");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, "en");
  EXPECT_EQ(a.window_labels().size(), 2u);

  // Open on its page: no reload, the script runs again now.
  ASSERT_TRUE(js(a, "manual", "document.documentElement.dataset.theme = 'light'; return 0;"));
  app::show_manual(platform(), a);
  ASSERT_TRUE(pump_until([&] {
    auto t = js(a, "manual", "return document.documentElement.dataset.theme ?? null;");
    return t && t->is_null();
  }));
  orvane_app_tests::pump_pending();
  EXPECT_EQ(shell::native::finished_loads(a, "manual"), 3);
}

// An unparsable file gives no theme literal beyond null, so the manual's root gets no data-theme
// attribute at all.
TEST_F(Windows, AnUnreadableSettingsFileOpensTheManualWithoutATheme) {
  write_settings("{ broken");
  shell::App& a = build();
  app::show_manual(platform(), a);
  ASSERT_TRUE(wait_loaded(a, "manual"));
  auto theme = js(a, "manual", "return document.documentElement.hasAttribute('data-theme');");
  ASSERT_TRUE(theme);
  EXPECT_EQ(*theme, false);
}

using Restart = AppFixture;

// The claim is stored in INSTANCE as start-up stores it. restart_app gives it up, so a new
// claim_at succeeds at once. The relaunch runs /usr/bin/open -n on the .app folder that contains
// the executable, then requests exit with code 0, which run returns.
TEST_F(Restart, ARelaunchGivesUpTheLockStartsTheBundleAndExitsWithZero) {
  // The claim of this process, as start-up stores it.
  auto claim = orvane_macshell::instance::claim_at(platform(), data_dir() / "instance.lock", 0);
  ASSERT_TRUE(claim);
  ASSERT_TRUE(app::INSTANCE.set(std::move(*claim)));
  sim->system_info->set_executable_path("/Applications/Orvane.app/Contents/MacOS/orvane_app");
  shell::App& a = build();
  app::restart_app(platform(), a);
  EXPECT_TRUE(orvane_macshell::instance::claim_at(platform(), data_dir() / "instance.lock", 0).has_value())
      << "the new process can take the lock";
  const auto launches = sim->process_launcher->launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "/usr/bin/open");
  EXPECT_EQ(launches[0].args, (std::vector<std::string>{"-n", "/Applications/Orvane.app"}));
  auto exits = of_kind(Kind::ExitRequested);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].exit_code, 0);
  EXPECT_EQ(a.run(), 0);
}

// With no executable path, and then with the spawn failing with ENOENT, restart_app prints each
// reason to stderr, the second with the system's error text. It stays up: no ExitRequested is
// raised.
TEST_F(Restart, AFailedRelaunchSaysWhyAndStaysUp) {
  shell::App& a = build();
  sim->system_info->set_executable_path(std::nullopt);
  testing::internal::CaptureStderr();
  app::restart_app(platform(), a);
  sim->system_info->set_executable_path("/opt/orvane/orvane_app");
  sim->process_launcher->fail_spawn(ENOENT);
  app::restart_app(platform(), a);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[restart] cannot find my own executable, staying up: the system did not report the path of the "
            "running program\n"
            "[restart] breakaway relaunch failed, staying up: No such file or directory\n");
  EXPECT_TRUE(of_kind(Kind::ExitRequested).empty());
}

}  // namespace
