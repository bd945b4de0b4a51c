#pragma once
// Launch at login: the main application's login-item registration, the one-time seeding at
// the first launch, the one-time question about a pending approval, and whether this launch
// came from the login. Every failure of the login-item service is swallowed.

#include <filesystem>
#include <string_view>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::autostart {

// The registration as the settings page shows it.
struct AutostartState {
  enum class Kind { On, Off, OffTaskManager, Policy, Unavailable };
  Kind kind = Kind::Unavailable;
  bool policy_on = false;  // Policy only: what the system policy set

  static const AutostartState On;              // registered and enabled
  static const AutostartState Off;             // not registered
  static const AutostartState OffTaskManager;  // registered, awaiting approval in System Settings
  static const AutostartState Unavailable;     // no login-item service for this process
  // Set by system policy; never produced on macOS.
  static constexpr AutostartState Policy(bool on) { return {Kind::Policy, on}; }
  bool operator==(const AutostartState&) const = default;
};
inline constexpr AutostartState AutostartState::On{AutostartState::Kind::On, false};
inline constexpr AutostartState AutostartState::Off{AutostartState::Kind::Off, false};
inline constexpr AutostartState AutostartState::OffTaskManager{AutostartState::Kind::OffTaskManager, false};
inline constexpr AutostartState AutostartState::Unavailable{AutostartState::Kind::Unavailable, false};

// "on", "off", "off-task-manager", "policy-on", "policy-off" or "unavailable".
std::string_view word(AutostartState state);

// The registration as macOS reports it now.
AutostartState state(platform::Platform& platform);
// Registers (true) or unregisters (false) without inspecting the outcome; then `state()`.
AutostartState set(platform::Platform& platform, bool on);
// At the first launch only (no "autostart-seeded" in `data_dir`): registers the login item
// unless it already is, and writes that marker. True only when the marker was written.
bool seed_once(platform::Platform& platform, const std::filesystem::path& data_dir);
// True exactly once per data directory: while approval is pending and "autostart-asked" is
// absent; it then writes that marker (true only when the write succeeded).
bool ask_on_first_close(platform::Platform& platform, const std::filesystem::path& data_dir);
// Opens the system's page for the programs started at sign-in; why not when it cannot.
platform::OpenAnswer open_login_items(platform::Platform& platform);
// The argument "--autostart", or a launch Apple event that marks a login-item launch.
bool launched_at_sign_in(platform::Platform& platform);
// The running executable's path contains ".app/Contents/MacOS/".
bool in_app_bundle(platform::Platform& platform);

}  // namespace orvane_macshell::autostart
