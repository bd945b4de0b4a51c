/*
 * Checks the key tables and labels. mac_key maps a vk code to a kind, macOS key code and modifier
 * flag bit. x_keysym gives an X11 keysym. hotkey_label, vk_label and log_label name keys per
 * desktop and per interface language, with log_label kept in English.
 */
#include "orvane/macshell/keys.hpp"

#include <orvane/core/i18n.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

namespace keys = orvane_macshell::keys;

TEST(KeysTest, MacKeyTable) {
  using K = keys::MacKey::Kind;
  struct Row {
    std::uint32_t vk;
    keys::MacKey key;
  };
  // Generic and left vks share a row; 16 and 160 are both code 56 with bit 0x2. Unmapped vks such
  // as 20 and 0 give a default MacKey.
  const std::vector<Row> rows{
      {16, {K::Modifier, 56, 0x2}},
      {160, {K::Modifier, 56, 0x2}},
      {161, {K::Modifier, 60, 0x4}},
      {17, {K::Modifier, 59, 0x1}},
      {162, {K::Modifier, 59, 0x1}},
      {163, {K::Modifier, 62, 0x2000}},
      {18, {K::Modifier, 58, 0x20}},
      {164, {K::Modifier, 58, 0x20}},
      {165, {K::Modifier, 61, 0x40}},
      {91, {K::Modifier, 55, 0x8}},
      {92, {K::Modifier, 54, 0x10}},
      {32, {K::Key, 49, 0}},
      {112, {K::Key, 122, 0}},
      {123, {K::Key, 111, 0}},
      {131, {K::Key, 90, 0}},
      {65, {K::Key, 0, 0}},
      {81, {K::Key, 12, 0}},
      {90, {K::Key, 6, 0}},
      {48, {K::Key, 29, 0}},
      {57, {K::Key, 25, 0}},
      {20, {}},
      {132, {}},
      {0, {}},
      {93, {}},
  };
  for (const auto& r : rows) EXPECT_EQ(keys::mac_key(r.vk), r.key) << "vk " << r.vk;
}

TEST(KeysTest, X11KeysymsForExactlyTheMappedKeys) {
  const struct {
    std::uint32_t vk;
    std::optional<std::uint32_t> keysym;
  } rows[] = {
      {16, 0xffe1},       {160, 0xffe1},      {161, 0xffe2},       {17, 0xffe3}, {162, 0xffe3}, {163, 0xffe4},
      {18, 0xffe9},       {164, 0xffe9},      {165, 0xffea},       {91, 0xffeb}, {92, 0xffec},  {32, 0x20},
      {112, 0xffbe},      {131, 0xffd1},      {65, 'a'},           {90, 'z'},    {48, '0'},     {57, '9'},
      {20, std::nullopt}, {13, std::nullopt}, {132, std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(keys::x_keysym(r.vk), r.keysym) << "vk " << r.vk;
  // Over every vk from 0 to 255, a keysym exists exactly when mac_key is not Unmapped, so the two
  // tables cannot drift apart.
  for (std::uint32_t vk = 0; vk < 256; ++vk)
    EXPECT_EQ(keys::x_keysym(vk).has_value(), keys::mac_key(vk).kind != keys::MacKey::Kind::Unmapped)
        << "vk " << vk;
}

// Each desktop names its own keys; this one's go through the interface language.
TEST(KeysTest, EachDesktopHasItsOwnKeyNamesAndThisOnesAreTranslated) {
  using orvane_macshell::desktop::Kind;
  struct Row {
    std::uint32_t vk;
    std::optional<std::uint32_t> vk2;
    const char* here;
    const char* mac;
  };
  // Keys without a name of their own read "key" and unmapped ones read "unmapped key". The mac
  // labels drop "Left" and use Option and Command.
  const std::vector<Row> rows{
      {162, 91, "Left Ctrl + Left Super", "Control + Command"},
      {65, std::nullopt, "key", "key"},
      {124, std::nullopt, "key", "key"},
      {123, std::nullopt, "F12", "F12"},
      {112, std::nullopt, "F1", "F1"},
      {20, std::nullopt, "unmapped key", "unmapped key"},
      {165, 161, "Right Alt + Right Shift", "Right Option + Right Shift"},
      {18, 92, "Alt + Right Super", "Option + Right Command"},
      {16, 17, "Shift + Ctrl", "Shift + Control"},
      {163, 32, "Right Ctrl + Space", "Right Control + Space"},
      {164, 160, "Left Alt + Left Shift", "Option + Shift"},
      {48, 20, "key + unmapped key", "key + unmapped key"},
  };
  // set_language returns the code it settled on; asserting it stops the test early if English
  // cannot be loaded.
  ASSERT_EQ(orvane_core::i18n::set_language("en", {}), "en");
  for (const auto& r : rows) {
    EXPECT_EQ(keys::hotkey_label(r.vk, r.vk2, Kind::linux_desktop), r.here) << "vk " << r.vk;
    EXPECT_EQ(keys::hotkey_label(r.vk, r.vk2, Kind::mac), r.mac) << "vk " << r.vk;
    EXPECT_EQ(keys::log_label(r.vk, r.vk2), r.here) << "vk " << r.vk;
  }
  // Without a desktop argument the label is the linux one.
  EXPECT_EQ(keys::hotkey_label(162, 91), "Left Ctrl + Left Super") << "this build is this desktop's";

  const struct {
    const char* code;
    const char* chord;  // Left Ctrl + Left Super
    const char* shift;  // Shift
  } languages[] = {{"fr", "Ctrl gauche + Super gauche", "Maj"},
                   {"es", "Ctrl izquierdo + Super izquierdo", "Mayús"},
                   {"ar", "Ctrl الأيسر + Super الأيسر", "Shift"}};
  // Only linux labels are translated. Mac labels and log_label stay English in every language.
  for (const auto& l : languages) {
    ASSERT_EQ(orvane_core::i18n::set_language(l.code, {}), l.code);
    EXPECT_EQ(keys::hotkey_label(162, 91), l.chord) << l.code;
    EXPECT_EQ(keys::vk_label(16), l.shift) << l.code;
    EXPECT_EQ(keys::hotkey_label(162, 91, Kind::mac), "Control + Command") << l.code;
    EXPECT_EQ(keys::log_label(162, 91), "Left Ctrl + Left Super") << "logs stay English";
  }
  // Restores English so later tests in the same process see English labels.
  orvane_core::i18n::set_language("en", {});
}

}  // namespace
