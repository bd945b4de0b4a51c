#pragma once
// The privacy permissions Orvane needs (Microphone, Accessibility, Input Monitoring) and the
// System Settings panes that grant them. Stateless; runs on the calling thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::permissions {

// "not-asked", "granted" or "denied" (also when the capture service is missing).
std::string microphone(platform::Platform& platform);
// Asks macOS for microphone access and returns at once; read the answer with `microphone`.
void request_microphone(platform::Platform& platform);
// Trusted for Accessibility, without a prompt.
bool accessibility(platform::Platform& platform);
// Trusted for Accessibility, letting macOS show its prompt when not.
bool request_accessibility(platform::Platform& platform);
// Input Monitoring granted, without asking.
bool input_monitoring(platform::Platform& platform);
// Asks macOS for Input Monitoring; the current answer.
bool request_input_monitoring(platform::Platform& platform);
// Why this desktop cannot carry the hotkey whatever is granted (a Wayland session, no display);
// none when it can, or when only a grant is missing.
std::optional<std::string> hotkey_unavailable(platform::Platform& platform);
// Opens the settings page for "microphone", "accessibility" or "input_monitoring", answering as
// the system did. Errors: "unknown permission: {name}", or why the page did not open.
std::expected<void, std::string> open_pane(platform::Platform& platform, std::string_view name);

}  // namespace orvane_macshell::permissions
