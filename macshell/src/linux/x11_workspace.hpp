#pragma once
// The focused application on an X11 desktop: the active (or focused) window's _NET_WM_PID,
// the process's name, and WM_CLASS as its identifier.

#include <mutex>
#include <string>

#include "linux/x11_display.hpp"
#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::linux_desktop {

class X11Workspace final : public platform::Workspace {
 public:
  // None when no display can be reached or no window has the focus.
  std::optional<platform::FrontApp> frontmost() override;
  std::int64_t current_pid() override;

 private:
  std::mutex mutex_;
  DisplayPtr display_;  // guarded by mutex_; opened on first use
};

}  // namespace orvane_macshell::linux_desktop
