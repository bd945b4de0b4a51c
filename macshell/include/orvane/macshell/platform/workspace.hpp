#pragma once
// Workspace: the frontmost application and this process.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane_macshell::platform {

struct FrontApp {
  std::int64_t pid = 0;                       // processIdentifier (may be negative)
  std::optional<std::string> bundle_id;       // bundleIdentifier
  std::optional<std::string> localized_name;  // localizedName
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The frontmost application; absent when there is none.
  virtual std::optional<FrontApp> frontmost() = 0;
  // This process's id.
  virtual std::int64_t current_pid() = 0;
};

}  // namespace orvane_macshell::platform
