#pragma once
// LaunchEvent: how macOS says the process was launched.

#include <cstdint>
#include <optional>

namespace orvane_macshell::platform {

inline constexpr std::uint32_t kLaunchedAsLoginItem = 0x6C676974;  // 'lgit'

class LaunchEvent {
 public:
  virtual ~LaunchEvent() = default;
  // enumCodeValue of the 'prdt' parameter of the current Apple event; absent when the
  // manager, the event or the parameter is missing.
  virtual std::optional<std::uint32_t> launch_property() = 0;
};

}  // namespace orvane_macshell::platform
