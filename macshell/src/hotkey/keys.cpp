#include "orvane/macshell/keys.hpp"

#include <array>
#include <span>

#include <orvane/core/i18n.hpp>

namespace orvane_macshell::keys {

namespace {

MacKey modifier(std::uint16_t code, std::uint64_t mask) { return {MacKey::Kind::Modifier, code, mask}; }
MacKey key(std::uint16_t code) { return {MacKey::Kind::Key, code, 0}; }

constexpr std::array<std::uint16_t, 20> kFunctionKeys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                      103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
constexpr std::array<std::uint16_t, 26> kLetters{0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                                 45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
constexpr std::array<std::uint16_t, 10> kDigits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr std::array<std::string_view, 12> kFunctionLabels{"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                           "F7", "F8", "F9", "F10", "F11", "F12"};

// The keys as this desktop's keyboards print them; the interface catalogs translate them.
constexpr std::array<KeyName, 12> kDesktopNames{{
    {16, "key.shift", "Shift"},
    {160, "key.shift_left", "Left Shift"},
    {161, "key.shift_right", "Right Shift"},
    {17, "key.ctrl", "Ctrl"},
    {162, "key.ctrl_left", "Left Ctrl"},
    {163, "key.ctrl_right", "Right Ctrl"},
    {18, "key.alt", "Alt"},
    {164, "key.alt_left", "Left Alt"},
    {165, "key.alt_right", "Right Alt"},
    {91, "key.super_left", "Left Super"},
    {92, "key.super_right", "Right Super"},
    {32, "key.space", "Space"},
}};

// A Mac's names for the same keys (it has one Control, Option and Command on the left).
constexpr std::array<KeyName, 12> kMacNames{{
    {16, "key.shift", "Shift"},
    {160, "key.shift", "Shift"},
    {161, "key.shift_right", "Right Shift"},
    {17, "key.ctrl", "Control"},
    {162, "key.ctrl", "Control"},
    {163, "key.ctrl_right", "Right Control"},
    {18, "key.alt", "Option"},
    {164, "key.alt", "Option"},
    {165, "key.alt_right", "Right Option"},
    {91, "key.super_left", "Command"},
    {92, "key.super_right", "Right Command"},
    {32, "key.space", "Space"},
}};

}  // namespace

MacKey mac_key(std::uint32_t vk) {
  switch (vk) {
    case 16:
    case 160: return modifier(56, 0x2);
    case 161: return modifier(60, 0x4);
    case 17:
    case 162: return modifier(59, 0x1);
    case 163: return modifier(62, 0x2000);
    case 18:
    case 164: return modifier(58, 0x20);
    case 165: return modifier(61, 0x40);
    case 91: return modifier(55, 0x8);
    case 92: return modifier(54, 0x10);
    case 32: return key(49);
    default: break;
  }
  if (vk >= 112 && vk <= 131) return key(kFunctionKeys[vk - 112]);
  if (vk >= 65 && vk <= 90) return key(letter(vk));
  if (vk >= 48 && vk <= 57) return key(kDigits[vk - 48]);
  return {};
}

std::uint16_t letter(std::uint32_t vk) { return vk >= 65 && vk <= 90 ? kLetters[vk - 65] : 0; }

std::optional<KeyName> key_name(std::uint32_t vk, desktop::Kind on) {
  for (const KeyName& row : on == desktop::Kind::mac ? std::span<const KeyName>(kMacNames)
                                                     : std::span<const KeyName>(kDesktopNames))
    if (row.vk == vk) return row;
  return std::nullopt;
}

std::string vk_label(std::uint32_t vk, desktop::Kind on) {
  if (auto row = key_name(vk, on)) {
    // A Mac build shows its keys' own names, which it does not translate.
    if (on == desktop::Kind::mac) return std::string(row->english);
    return orvane_core::i18n::tr(row->key, row->english);
  }
  if (vk >= 112 && vk <= 123) return std::string(kFunctionLabels[vk - 112]);
  return mac_key(vk).kind == MacKey::Kind::Unmapped ? orvane_core::i18n::tr("key.unmapped", "unmapped key")
                                                    : orvane_core::i18n::tr("key.other", "key");
}

std::string hotkey_label(std::uint32_t vk, std::optional<std::uint32_t> vk2, desktop::Kind on) {
  std::string out = vk_label(vk, on);
  if (vk2) {
    out += " + ";
    out += vk_label(*vk2, on);
  }
  return out;
}

std::string log_label(std::uint32_t vk, std::optional<std::uint32_t> vk2) {
  const auto one = [](std::uint32_t k) -> std::string {
    if (auto row = key_name(k, desktop::kThis)) return std::string(row->english);
    if (k >= 112 && k <= 123) return std::string(kFunctionLabels[k - 112]);
    return mac_key(k).kind == MacKey::Kind::Unmapped ? "unmapped key" : "key";
  };
  return vk2 ? one(vk) + " + " + one(*vk2) : one(vk);
}

std::optional<std::uint32_t> x_keysym(std::uint32_t vk) {
  switch (vk) {
    case 16:
    case 160: return 0xffe1;  // Shift_L
    case 161: return 0xffe2;  // Shift_R
    case 17:
    case 162: return 0xffe3;  // Control_L
    case 163: return 0xffe4;  // Control_R
    case 18:
    case 164: return 0xffe9;  // Alt_L
    case 165: return 0xffea;  // Alt_R
    case 91: return 0xffeb;   // Super_L
    case 92: return 0xffec;   // Super_R
    case 32: return 0x20;     // space
    default: break;
  }
  if (vk >= 112 && vk <= 131) return 0xffbe + (vk - 112);  // F1..F20
  if (vk >= 65 && vk <= 90) return vk + 0x20;              // a..z
  if (vk >= 48 && vk <= 57) return vk;                     // 0..9
  return std::nullopt;
}

}  // namespace orvane_macshell::keys
