/*
 * Reports a light preference unless the AppleInterfaceStyle user default equals "dark" ignoring
 * ASCII case; a missing value means light, and the taskbar answer reads the same setting.
 */
#include "orvane/macshell/theme.hpp"

#include <string_view>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::theme {

namespace {

bool is_dark_word(std::string_view v) {
  constexpr std::string_view dark = "dark";
  if (v.size() != dark.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i] >= 'A' && v[i] <= 'Z' ? static_cast<char>(v[i] - 'A' + 'a') : v[i];
    if (c != dark[i]) return false;
  }
  return true;
}

}  // namespace

bool os_prefers_light(platform::Platform& platform) {
  const auto style = platform.user_defaults().string_value("AppleInterfaceStyle");
  return !(style && is_dark_word(*style));
}

bool os_taskbar_prefers_light(platform::Platform& platform) { return os_prefers_light(platform); }

}  // namespace orvane_macshell::theme
