#include "linux/system_info.hpp"

namespace orvane_macshell::linux_desktop {

XdgSystemInfo::XdgSystemInfo(std::shared_ptr<platform::SystemInfo> base) : base_(std::move(base)) {}

std::optional<std::filesystem::path> XdgSystemInfo::data_dir() {
  // The spec of XDG ignores a relative XDG_DATA_HOME.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute())
    return std::filesystem::path(*xdg) / "Orvane";
  if (auto home = env("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".local" / "share" / "Orvane";
  // No shared temporary folder: without either, the caller refuses to start.
  return std::nullopt;
}

}  // namespace orvane_macshell::linux_desktop
