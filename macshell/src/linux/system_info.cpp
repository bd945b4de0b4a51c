#include "linux/system_info.hpp"

#include "platform/process_readings.hpp"

namespace orvane_macshell::linux_desktop {

std::optional<std::filesystem::path> XdgSystemInfo::executable_path() {
  return process_readings::executable_path();
}

std::vector<std::string> XdgSystemInfo::arguments() { return process_readings::arguments(); }

std::optional<std::string> XdgSystemInfo::env(std::string_view name) {
  return process_readings::env(std::string(name));
}

std::filesystem::path XdgSystemInfo::temp_dir() { return process_readings::temp_dir(); }

std::optional<std::uint64_t> XdgSystemInfo::memory_bytes() { return process_readings::memory_bytes(); }

unsigned XdgSystemInfo::logical_cores() { return process_readings::logical_cores(); }

std::optional<std::chrono::system_clock::time_point> XdgSystemInfo::process_start_time() {
  return process_readings::start_time();
}

std::optional<std::filesystem::path> XdgSystemInfo::data_dir() {
  // XDG's base-directory rules ignore a relative XDG_DATA_HOME.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute())
    return std::filesystem::path(*xdg) / "Orvane";
  if (auto home = env("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".local" / "share" / "Orvane";
  // No shared temporary folder: without either, the caller refuses to start.
  return std::nullopt;
}

}  // namespace orvane_macshell::linux_desktop
