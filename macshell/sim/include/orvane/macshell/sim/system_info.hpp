#pragma once
// This machine's facts, read for real (/proc, sysconf, the environment); tests may override
// any of them.

#include <map>
#include <mutex>
#include <optional>

#include "orvane/macshell/platform/system_info.hpp"

namespace orvane_macshell::sim {

class SimSystemInfo final : public platform::SystemInfo {
 public:
  std::optional<std::filesystem::path> executable_path() override;
  std::vector<std::string> arguments() override;
  std::optional<std::string> env(std::string_view name) override;
  std::filesystem::path temp_dir() override;
  std::optional<std::uint64_t> memory_bytes() override;
  unsigned logical_cores() override;
  std::optional<std::chrono::system_clock::time_point> process_start_time() override;
  std::optional<std::filesystem::path> data_dir() override;

  // Test controls (each replaces the system's own answer).
  void set_executable_path(std::optional<std::filesystem::path> path);
  void set_arguments(std::vector<std::string> args);
  // Absent value = the variable is unset.
  void set_env(std::string name, std::optional<std::string> value);
  void set_temp_dir(std::filesystem::path dir);
  void set_process_start_time(std::optional<std::chrono::system_clock::time_point> t);
  // A folder of the platform's own (none by default: the earlier layout under HOME).
  void set_data_dir(std::optional<std::filesystem::path> dir);

 private:
  std::mutex mutex_;
  std::optional<std::optional<std::filesystem::path>> exe_;
  std::optional<std::vector<std::string>> args_;
  std::map<std::string, std::optional<std::string>, std::less<>> env_;
  std::optional<std::filesystem::path> temp_;
  std::optional<std::optional<std::chrono::system_clock::time_point>> start_;
  std::optional<std::filesystem::path> data_dir_;
};

}  // namespace orvane_macshell::sim
