#include "orvane/macshell/permissions.hpp"

#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "orvane/macshell/desktop.hpp"
#include "orvane/macshell/focus.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::permissions {

namespace {

using platform::Platform;

std::optional<std::string_view> pane_anchor(std::string_view name) {
  if (name == "microphone") return "Privacy_Microphone";
  if (name == "accessibility") return "Privacy_Accessibility";
  if (name == "input_monitoring") return "Privacy_ListenEvent";
  return std::nullopt;
}

}  // namespace

std::string microphone(Platform& platform) {
  const auto status = platform.media_auth().microphone_status();
  if (!status) return "denied";
  if (*status == 0) return "not-asked";
  if (*status == 3) return "granted";
  return "denied";
}

void request_microphone(Platform& platform) { (void)platform.media_auth().request_microphone(); }

bool accessibility(Platform& platform) { return focus::ax_trusted(platform, false); }

bool request_accessibility(Platform& platform) { return focus::ax_trusted(platform, true); }

bool input_monitoring(Platform& platform) { return platform.keyboard_tap().preflight_listen_access(); }

bool request_input_monitoring(Platform& platform) { return platform.keyboard_tap().request_listen_access(); }

std::optional<std::string> hotkey_unavailable(Platform& platform) {
  return platform.keyboard_tap().unavailable_reason();
}

std::expected<void, std::string> open_pane(Platform& platform, std::string_view name) {
  const auto anchor = pane_anchor(name);
  if (!anchor) return std::unexpected(fmt::format("unknown permission: {}", name));
  // The reaper thread outlives this call: it keeps the platform alive.
  auto p = platform.shared_from_this();
  const auto pid = p->process_launcher().spawn(
      "/usr/bin/open", {fmt::format("x-apple.systempreferences:com.apple.preference.security?{}", *anchor)});
  if (!pid)
    return std::unexpected(fmt::format("could not open {}: {}",
                                       desktop::pick("System Settings", "this desktop's settings"),
                                       pid.error().message()));
  // The caller does not wait; the child is still reaped so it does not linger as a zombie.
  try {
    std::thread([p, child = *pid] { (void)p->process_launcher().wait(child); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this process ends.
  }
  return {};
}

}  // namespace orvane_macshell::permissions
