/*
 * Reads and changes whether the app starts at sign-in through the platform's login-items service,
 * mapping its integer status to AutostartState. seed_once registers the app at most once per data
 * folder. ask_on_first_close reports a pending approval once. An empty marker file remembers each
 * of these across runs. launched_at_sign_in and in_app_bundle inspect the arguments, the launch
 * event and the executable path.
 */
#include "orvane/macshell/autostart.hpp"

#include <optional>
#include <system_error>

#include "orvane/core/files.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::autostart {

namespace {

namespace fs = std::filesystem;
using platform::Platform;

// Status codes as main_app_status returns them.
constexpr int kNotRegistered = 0;
constexpr int kEnabled = 1;
constexpr int kRequiresApproval = 2;
constexpr int kNotFound = 3;

bool marker_present(const fs::path& path) {
  // Presence is judged only by whether the status call reports an error.
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

bool write_marker(const fs::path& data_dir, std::string_view name) {
  std::error_code ec;
  // A failure to create the folder is ignored here; the write then fails and returns false.
  fs::create_directories(data_dir, ec);
  return orvane_core::files::write_whole(data_dir / name, "").has_value();
}

AutostartState from_status(Platform& platform, std::optional<int> status) {
  // No status from the service means autostart cannot be managed.
  if (!status) return AutostartState::Unavailable;
  switch (*status) {
    case kNotRegistered: return AutostartState::Off;
    case kEnabled: return AutostartState::On;
    case kRequiresApproval: return AutostartState::OffTaskManager;
    // Not found counts as off, and so as registrable, only when running from an app bundle.
    case kNotFound: return in_app_bundle(platform) ? AutostartState::Off : AutostartState::Unavailable;
    default: return AutostartState::Unavailable;
  }
}

}  // namespace

std::string_view word(AutostartState state) {
  switch (state.kind) {
    case AutostartState::Kind::On: return "on";
    case AutostartState::Kind::Off: return "off";
    case AutostartState::Kind::OffTaskManager: return "off-task-manager";
    case AutostartState::Kind::Policy: return state.policy_on ? "policy-on" : "policy-off";
    case AutostartState::Kind::Unavailable: break;
  }
  return "unavailable";
}

AutostartState state(Platform& platform) {
  return from_status(platform, platform.login_items().main_app_status());
}

AutostartState set(Platform& platform, bool on) {
  auto& items = platform.login_items();
  // The result of registering or unregistering is ignored; the fresh status read afterwards is the
  // answer.
  if (on)
    (void)items.register_main_app();
  else
    (void)items.unregister_main_app();
  return state(platform);
}

bool seed_once(Platform& platform, const fs::path& data_dir) {
  const auto marker = data_dir / "autostart-seeded";
  // The marker limits seeding to once per data folder, even if autostart is later turned off.
  if (marker_present(marker)) return false;
  auto& items = platform.login_items();
  const auto status = items.main_app_status();
  // With no status no marker is written, so seeding is tried again on a later call.
  if (!status) return false;
  if (*status == kEnabled || *status == kRequiresApproval) {
    // Already registered: only the marker is missing.
  } else if (*status == kNotRegistered || (*status == kNotFound && in_app_bundle(platform))) {
    (void)items.register_main_app();
  } else {
    // Unknown status codes also leave the marker unwritten.
    return false;
  }
  // The marker is written whether or not the registration succeeded.
  return write_marker(data_dir, "autostart-seeded");
}

bool ask_on_first_close(Platform& platform, const fs::path& data_dir) {
  // Only a pending approval is worth asking about; true comes back just once, when the marker is
  // first written.
  if (platform.login_items().main_app_status() != kRequiresApproval) return false;
  if (marker_present(data_dir / "autostart-asked")) return false;
  return write_marker(data_dir, "autostart-asked");
}

platform::OpenAnswer open_login_items(Platform& platform) {
  return platform.workspace().open_settings(platform::SettingsPane::LoginItems);
}

bool launched_at_sign_in(Platform& platform) {
  for (const auto& arg : platform.system_info().arguments())
    if (arg == "--autostart") return true;
  return platform.launch_event().launch_property() == platform::kLaunchedAsLoginItem;
}

bool in_app_bundle(Platform& platform) {
  const auto exe = platform.system_info().executable_path();
  // The needle is ASCII, so invalid bytes elsewhere in the path cannot make or break a match.
  return exe && exe->string().find(".app/Contents/MacOS/") != std::string::npos;
}

}  // namespace orvane_macshell::autostart
