#pragma once
// The process from its entry to its end: the parts built elsewhere that
// start-up wires together, and `run`, which brings the process up in order
// and hands it to the window shell's run loop.

#include <orvane/app/commands.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane_app_lib {

// What start-up takes from the other modules. An empty member means that
// module is not part of this build; what is left out is said per member.
struct Parts {
  // Page commands; empty: the shell refuses every call.
  shell::CommandHandler commands;
  // Body of the runtime thread; it returns soon after `stop` is triggered,
  // which happens before the process ends. Empty: no runtime thread, no dictation.
  std::function<void(AppHandle&, std::stop_token stop)> runtime;
  // Installs the crash-note hook for the data directory; empty: none.
  std::function<void(const std::filesystem::path&)> crash_hook;
  // Replaces the settings save path the menu writes through (which saves,
  // applies, refreshes the menu and signals the runtime, or gives the error
  // text). Empty: persist_and_signal.
  std::function<std::expected<void, std::string>(orvane_core::settings::Settings)> save_settings;
};

// The links the page commands and the menu's save path get in this build:
// the production functions, with the relaunch and the manual wired to
// start-up and the window module.
Links command_links(std::shared_ptr<orvane_macshell::platform::Platform> platform);
// The parts of this build (the modules that are linked in).
Parts default_parts(std::shared_ptr<orvane_macshell::platform::Platform> platform);
// Makes `parts` the ones start-up, the setup step and the menu use. Call on
// the main thread before the shell is built; nothing else is running then.
void install_parts(Parts parts);
// The installed parts. Any thread, once installed.
const Parts& installed_parts();

// The exit status of a start-up that refuses to run: no private data folder, no usable
// single-instance lock, no display.
inline constexpr int kRefusedStatus = 1;

// The start-up sequence on this machine's platform with this build's parts. Returns the
// process's exit status only when start-up stops: 0 when another instance holds the lock
// (after the alert), kRefusedStatus after a refusal said on standard error; otherwise the
// process ends from the shell's run loop with the exit code.
int run();
// The same on `platform` (its main thread is the calling one) with `parts`.
int run(std::shared_ptr<orvane_macshell::platform::Platform> platform, Parts parts);

// The handle the runtime and the save path reach the application through; it
// forwards to the shell application attached by the setup step and does
// nothing while none is attached. Made once, never destroyed. Any thread.
std::shared_ptr<AppHandle> app_handle();
// The attached shell application, or null. Any thread.
shell::App* current_app();
// Points the handle at `app` and the platform it runs on (null: none). Main
// thread; the application must outlive the attachment.
void attach_app(shell::App* app, std::shared_ptr<orvane_macshell::platform::Platform> platform = {});

// Ends the process as a fatal internal error with `message`: an uncaught
// exception, which the crash-note hook records before the process aborts.
[[noreturn]] void fatal(const std::string& message) noexcept;

}  // namespace orvane_app_lib
