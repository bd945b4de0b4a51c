#pragma once
// UserDefaults: the standard user defaults (AppleLanguages, AppleLocale, AppleInterfaceStyle).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_macshell::platform {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // stringForKey:; absent when missing.
  virtual std::optional<std::string> string_value(std::string_view key) = 0;
  // stringArrayForKey:; absent when missing.
  virtual std::optional<std::vector<std::string>> string_array(std::string_view key) = 0;
};

}  // namespace orvane_macshell::platform
