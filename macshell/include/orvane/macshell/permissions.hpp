#pragma once
// The privacy permissions Orvane needs (Microphone, Accessibility, Input Monitoring) and the
// System Settings panes that grant them. Stateless; runs on the calling thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_macshell::permissions {

// "not-asked", "granted" or "denied" (also when the capture service is missing).
std::string microphone();
// Asks macOS for microphone access and returns at once; read the answer with `microphone`.
void request_microphone();
// Trusted for Accessibility, without a prompt.
bool accessibility();
// Trusted for Accessibility, letting macOS show its prompt when not.
bool request_accessibility();
// Input Monitoring granted, without asking.
bool input_monitoring();
// Asks macOS for Input Monitoring; the current answer.
bool request_input_monitoring();
// Why this desktop cannot carry the hotkey whatever is granted (a Wayland session, no display);
// none when it can, or when only a grant is missing.
std::optional<std::string> hotkey_unavailable();
// Opens the Privacy pane for "microphone", "accessibility" or "input_monitoring" without
// waiting for it. Errors: "unknown permission: {name}", "could not open System Settings: {error}".
std::expected<void, std::string> open_pane(std::string_view name);

}  // namespace orvane_macshell::permissions
