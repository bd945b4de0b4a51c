#pragma once
// The one-sentence status of the settings window: whether dictation can work
// now and, if not, the first problem with the action that fixes it. Pure
// apart from reading the active interface language.

#include <optional>
#include <string>
#include <string_view>

#include <orvane/core/json.hpp>
#include <orvane/core/language_need.hpp>

namespace orvane_core::status {

// Desktops first, then phones. An X11 desktop lets every program type and read the keyboard,
// so it has no typing or hotkey grant; its microphone is there or not.
enum class Platform { windows, mac, linux_desktop, android, ios };

// The action offered with a problem; JSON writes the name as it stands.
enum class Fix { download_model, change_model, allow_microphone, turn_on_typing, allow_hotkey };
// "download_model", ...
std::string_view to_string(Fix fix);

// The facts, borrowed for the call.
struct StatusInput {
  std::string_view primary;                   // a language code such as "en"
  std::optional<std::string_view> secondary;  // a language code, or none
  std::string_view hotkey_label;
  std::string_view shift_label = "Shift";  // the desktop's name of the key that picks the second language
  Platform platform = Platform::mac;
  std::optional<models::LanguageNeed> model;  // of the speech model in use; none without one
  bool hindi_needs_better_model = false;
  bool microphone_allowed = false;
  bool typing_allowed = false;
  bool hotkey_allowed = false;
  // Why this desktop cannot carry the hotkey at all (a Wayland session, no display); none
  // when only a grant is missing.
  std::optional<std::string_view> hotkey_unavailable;
};

struct Status {
  bool ready = false;
  std::string sentence;    // in the active interface language
  std::optional<Fix> fix;  // absent exactly when `ready`

  // {"ready": ..., "sentence": ..., "fix": "..." or null} in that key order.
  json::Dom to_json() const;
  // `to_json` written compactly, the page-command answer.
  std::string body() const;
  bool operator==(const Status&) const = default;
};

// Judges the facts in a fixed order and returns the first problem, or the
// ready sentence saying how to dictate. Never fails.
Status line(const StatusInput& input);

// The interface name of a known language code, else the code itself.
std::string name(std::string_view code);

}  // namespace orvane_core::status
