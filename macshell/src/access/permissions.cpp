#include "orvane/macshell/permissions.hpp"

#include <optional>

#include <fmt/format.h>

#include "orvane/macshell/focus.hpp"
#include "orvane/macshell/opening.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::permissions {

namespace {

using platform::Platform;

std::optional<platform::SettingsPane> pane_of(std::string_view name) {
  if (name == "microphone") return platform::SettingsPane::Microphone;
  if (name == "accessibility") return platform::SettingsPane::Accessibility;
  if (name == "input_monitoring") return platform::SettingsPane::InputMonitoring;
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
  const auto pane = pane_of(name);
  if (!pane) return std::unexpected(fmt::format("unknown permission: {}", name));
  if (auto opened = platform.workspace().open_settings(*pane); !opened)
    return std::unexpected(opening::could_not_open(opening::settings_place(*pane), opened.error()));
  return {};
}

}  // namespace orvane_macshell::permissions
