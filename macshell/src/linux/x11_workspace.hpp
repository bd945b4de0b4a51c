#pragma once
// The focused application on an X11 desktop: the active (or focused) window's _NET_WM_PID,
// the process's name, and WM_CLASS as its identifier; opening goes to the desktop's tools.

#include <mutex>
#include <string>

#include "linux/desktop_opener.hpp"
#include "linux/x11_display.hpp"
#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::linux_desktop {

class X11Workspace final : public platform::Workspace {
 public:
  explicit X11Workspace(std::shared_ptr<DesktopOpener> opener);

  // None when no display can be reached or no window has the focus.
  std::optional<platform::FrontApp> frontmost() override;
  std::int64_t current_pid() override;
  platform::OpenAnswer open_url(std::string_view url) override;
  // The desktop has no "select in folder": the folder alone opens.
  platform::OpenAnswer open_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& selected) override;
  platform::OpenAnswer open_settings(platform::SettingsPane pane) override;

 private:
  std::shared_ptr<DesktopOpener> opener_;
  std::mutex mutex_;
  DisplayPtr display_;  // guarded by mutex_; opened on first use
};

}  // namespace orvane_macshell::linux_desktop
