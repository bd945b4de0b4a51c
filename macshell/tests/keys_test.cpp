#include "orvane/macshell/keys.hpp"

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
  for (std::uint32_t vk = 0; vk < 256; ++vk)
    EXPECT_EQ(keys::x_keysym(vk).has_value(), keys::mac_key(vk).kind != keys::MacKey::Kind::Unmapped)
        << "vk " << vk;
}

TEST(KeysTest, LabelsNameModifiersAndFunctionKeysOnly) {
  struct Row {
    std::uint32_t vk;
    std::optional<std::uint32_t> vk2;
    const char* label;
  };
  const std::vector<Row> rows{
      {162, 91, "Control + Command"},
      {65, std::nullopt, "key"},
      {124, std::nullopt, "key"},
      {123, std::nullopt, "F12"},
      {112, std::nullopt, "F1"},
      {20, std::nullopt, "unmapped key"},
      {165, 161, "Right Option + Right Shift"},
      {18, 92, "Option + Right Command"},
      {16, 17, "Shift + Control"},
      {163, 32, "Right Control + Space"},
      {48, 20, "key + unmapped key"},
  };
  for (const auto& r : rows) EXPECT_EQ(keys::hotkey_label(r.vk, r.vk2), r.label) << "vk " << r.vk;
}

}  // namespace
