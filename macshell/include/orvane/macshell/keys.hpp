#pragma once
// Windows virtual-key codes (as the settings store them) to macOS keys, and their labels.
// Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// "Control", "Right Option", "F5", ...; "key" for another mapped key, else "unmapped key".
std::string_view vk_label(std::uint32_t vk);
// The labels of both keys joined by " + ", or the primary key's label alone.
std::string hotkey_label(std::uint32_t vk, std::optional<std::uint32_t> vk2);
// The X11 keysym of the key `vk` names (letters and digits unshifted), for exactly the keys
// `mac_key` maps; none for the others.
std::optional<std::uint32_t> x_keysym(std::uint32_t vk);

}  // namespace orvane_macshell::keys
