#pragma once
// A desktop session starts autostart entries as plain processes: there is no launch event to
// read, and the entry's argument alone marks a launch at sign-in.

#include "orvane/macshell/platform/launch_event.hpp"

namespace orvane_macshell::linux_desktop {

class NoLaunchEvent final : public platform::LaunchEvent {
 public:
  // Always absent.
  std::optional<std::uint32_t> launch_property() override { return std::nullopt; }
};

}  // namespace orvane_macshell::linux_desktop
