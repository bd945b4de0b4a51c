#pragma once
// This machine's facts, with the data folder where XDG puts it:
// ${XDG_DATA_HOME:-~/.local/share}/Orvane.

#include <memory>

#include "orvane/macshell/platform/system_info.hpp"

namespace orvane_macshell::linux_desktop {

class XdgSystemInfo final : public platform::SystemInfo {
 public:
  // Every reading but the data folder comes from `base`.
  explicit XdgSystemInfo(std::shared_ptr<platform::SystemInfo> base);

  std::optional<std::filesystem::path> executable_path() override { return base_->executable_path(); }
  std::vector<std::string> arguments() override { return base_->arguments(); }
  std::optional<std::string> env(std::string_view name) override { return base_->env(name); }
  std::filesystem::path temp_dir() override { return base_->temp_dir(); }
  std::optional<std::uint64_t> memory_bytes() override { return base_->memory_bytes(); }
  unsigned logical_cores() override { return base_->logical_cores(); }
  std::optional<std::chrono::system_clock::time_point> process_start_time() override {
    return base_->process_start_time();
  }
  // "Orvane" in XDG_DATA_HOME when absolute, else in HOME/.local/share; absent without either.
  std::optional<std::filesystem::path> data_dir() override;

 private:
  std::shared_ptr<platform::SystemInfo> base_;
};

}  // namespace orvane_macshell::linux_desktop
