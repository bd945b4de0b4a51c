#pragma once
// The steps of start-up and the lifecycle around the shell's run loop: the
// settings peek, the single-instance claim, the generated context, the setup
// step, the run-event handler, quiet launch at login and the relaunch.

#include <orvane/app/config.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/instance.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_app_lib {

// The alert a second launch shows, in the active interface language.
inline constexpr std::string_view already_running_title = "Orvane";
std::string already_running_text();

// "settings.json" of `data_dir` read and parsed as it stands; nothing is
// created or saved. Absent when it cannot be read or does not parse.
std::optional<orvane_core::settings::Settings> peek_settings(const std::filesystem::path& data_dir);

// Makes the interface-language setting (empty: follow the system) the active
// language of native texts, resolved against the system's preferred languages.
void apply_ui_language(orvane_macshell::platform::Platform& platform, std::string_view setting);

// Claims the single-instance lock, waiting up to 2000 ms for another process
// to let go of it. Held elsewhere for the whole wait: shows the "already
// running" alert. A lock that cannot be taken at all: says why on standard
// error. Either way start-up stops there.
std::expected<orvane_macshell::instance::Claim, orvane_macshell::instance::ClaimError> claim_single_instance(
    orvane_macshell::platform::Platform& platform);

// Builds the shell's generated context on a thread of its own with an 8 MiB
// stack and waits for it. A thread that cannot be made is a fatal error; a
// creation that fails on it writes a line to standard error and ends the
// process with status 101.
orvane_app_lib::config::Context context_on_big_stack();

// True when this launch should stay quiet (no window): started at login and
// the first-run guide is done. A settings file that cannot be read: false.
bool quiet_launch(orvane_macshell::platform::Platform& platform);

// Writes "startup: {label} at {ms} ms (from process creation)" to the log, or
// "startup: {label}, elapsed UNREADABLE" when the process age is unknown.
void mark_startup(orvane_macshell::platform::Platform& platform, std::string_view label);

// The setup step the shell runs once on the main thread: shows window "main"
// (or destroys it on a quiet launch), seeds launch at login, sets the
// activation policy, builds the menu-bar icon and starts the runtime thread.
// Fails only with the menu-bar icon's error.
std::expected<void, std::string> setup(orvane_macshell::platform::Platform& platform, shell::App& app);

// The run-event handler: the launch-at-login question on the first close of
// "main", the activation policy when a window goes, no exit without a code,
// the settings window on reopen. Main thread.
void on_run_event(orvane_macshell::platform::Platform& platform, shell::App& app, shell::RunEvent& event);

// The page-question handler: a page's confirm() as the application's own
// yes-or-no question, titled with the product name, "No" the default. Main thread.
bool on_page_question(orvane_macshell::platform::Platform& platform, std::string_view message);

// Body of the page command `restart_app`: gives up the lock, relaunches the
// executable on its own and asks the shell to exit with 0. A failure writes
// its "[restart] " line to standard error and the process stays up.
void restart_app(orvane_macshell::platform::Platform& platform, shell::App& app);

}  // namespace orvane_app_lib
