#pragma once
// The user's language, region and light or dark preference as a Linux desktop keeps them:
// LANGUAGE and LANG in the environment, the colour scheme in the desktop's interface settings.
// Answered under the keys the layer reads ("AppleLanguages", "AppleLocale", "AppleInterfaceStyle").

#include <functional>
#include <optional>
#include <string>

#include "orvane/macshell/platform/user_defaults.hpp"

namespace orvane_macshell::linux_desktop {

class DesktopUserDefaults final : public platform::UserDefaults {
 public:
  using Getenv = std::function<std::optional<std::string>(std::string_view)>;
  // Reads "prefer-dark", "default"...; absent when the desktop keeps no such setting.
  using ColorScheme = std::function<std::optional<std::string>()>;

  DesktopUserDefaults(Getenv getenv, ColorScheme color_scheme);

  // "AppleLocale" from LANG; "AppleInterfaceStyle" is "Dark" when the desktop prefers dark.
  std::optional<std::string> string_value(std::string_view key) override;
  // "AppleLanguages" from LANGUAGE, else LANG.
  std::optional<std::vector<std::string>> string_array(std::string_view key) override;

 private:
  Getenv getenv_;
  ColorScheme color_scheme_;
};

// The GNOME interface settings' colour scheme ("prefer-dark" when the user chose dark, or a
// theme name ending in "-dark"); absent where the schema is not installed.
std::optional<std::string> gnome_color_scheme();

}  // namespace orvane_macshell::linux_desktop
