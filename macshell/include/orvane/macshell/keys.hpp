#pragma once
// Windows virtual-key codes (as the settings store them) to macOS keys and X11 keysyms, and
// their names on each desktop. Pure apart from reading the active interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/macshell/desktop.hpp"

namespace orvane_macshell::keys {

// A macOS key: a modifier (key code and device-dependent flag bit), a plain key, or none.
struct MacKey {
  enum class Kind { Modifier, Key, Unmapped } kind = Kind::Unmapped;
  std::uint16_t code = 0;
  std::uint64_t mask = 0;  // Modifier only
  bool operator==(const MacKey&) const = default;
};

// The macOS key for virtual-key code `vk`.
MacKey mac_key(std::uint32_t vk);
// The ANSI macOS key code of letter `vk` (65..90 only).
std::uint16_t letter(std::uint32_t vk);
// Shift, held with the hotkey for the second language.
inline constexpr std::uint32_t kShiftKey = 16;

// A modifier's (or Space's) name on a desktop: its interface key and its English text.
struct KeyName {
  std::uint32_t vk = 0;
  std::string_view key;
  std::string_view english;
};
// The row of `vk` in the desktop's one table of key names; none for the other keys.
std::optional<KeyName> key_name(std::uint32_t vk, desktop::Kind on = desktop::kThis);

// The name the interface shows: "Left Ctrl", "Right Super", "F5", ... in the active interface
// language ("Control", "Right Option", ... untranslated in a Mac build); "key" for another
// mapped key, else "unmapped key". Every text that names a key (the status line, the cards,
// the guide, the menu) takes it from here.
std::string vk_label(std::uint32_t vk, desktop::Kind on = desktop::kThis);
// The labels of both keys joined by " + ", or the primary key's label alone.
std::string hotkey_label(std::uint32_t vk, std::optional<std::uint32_t> vk2,
                         desktop::Kind on = desktop::kThis);
// `hotkey_label` in English, for log lines.
std::string log_label(std::uint32_t vk, std::optional<std::uint32_t> vk2);
// The X11 keysym of the key `vk` names (letters and digits unshifted), for exactly the keys
// `mac_key` maps; none for the others.
std::optional<std::uint32_t> x_keysym(std::uint32_t vk);

}  // namespace orvane_macshell::keys
