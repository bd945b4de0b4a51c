#include "linux/x11_workspace.hpp"

#include <unistd.h>

#include <fstream>

#include "linux/x11_focus.hpp"

namespace orvane_macshell::linux_desktop {

namespace {

std::optional<std::string> process_name(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<platform::FrontApp> X11Workspace::frontmost() {
  std::lock_guard lock(mutex_);
  if (!display_) {
    std::string why;
    display_ = open_display(why);
    if (!display_) return std::nullopt;
  }
  const auto w = focused_window(display_.get());
  if (!w) return std::nullopt;
  platform::FrontApp app;
  app.pid = w->pid;
  if (!w->res_class.empty())
    app.bundle_id = w->res_class;
  else if (!w->res_name.empty())
    app.bundle_id = w->res_name;
  app.localized_name = process_name(w->pid);
  return app;
}

X11Workspace::X11Workspace(std::shared_ptr<DesktopOpener> opener) : opener_(std::move(opener)) {}

std::int64_t X11Workspace::current_pid() { return getpid(); }

platform::OpenAnswer X11Workspace::open_url(std::string_view url) { return opener_->open_url(url); }

platform::OpenAnswer X11Workspace::open_folder(const std::filesystem::path& folder,
                                               const std::optional<std::filesystem::path>&) {
  return opener_->open_folder(folder);
}

platform::OpenAnswer X11Workspace::open_settings(platform::SettingsPane pane) {
  return opener_->open_settings(pane);
}

}  // namespace orvane_macshell::linux_desktop
