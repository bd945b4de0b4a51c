#pragma once
// This machine's facts as the system reports them, with the data folder where XDG puts it:
// ${XDG_DATA_HOME:-~/.local/share}/Orvane.

#include "orvane/macshell/platform/system_info.hpp"

namespace orvane_macshell::linux_desktop {

class XdgSystemInfo final : public platform::SystemInfo {
 public:
  std::optional<std::filesystem::path> executable_path() override;
  std::vector<std::string> arguments() override;
  std::optional<std::string> env(std::string_view name) override;
  std::filesystem::path temp_dir() override;
  std::optional<std::uint64_t> memory_bytes() override;
  unsigned logical_cores() override;
  std::optional<std::chrono::system_clock::time_point> process_start_time() override;
  // "Orvane" in XDG_DATA_HOME when absolute, else in HOME/.local/share; absent without either.
  std::optional<std::filesystem::path> data_dir() override;
};

}  // namespace orvane_macshell::linux_desktop
