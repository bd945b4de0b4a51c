#pragma once
// Process launcher of this machine: the system "open" command (absent here) is recorded and
// answered with a scripted exit status; every other program is started for real with
// posix_spawn.

#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/macshell/platform/process_launcher.hpp"

namespace orvane_macshell::sim {

inline constexpr const char* kOpenCommand = "/usr/bin/open";

struct LaunchRecord {
  std::string program;
  std::vector<std::string> args;  // without argv[0]
};

class SimProcessLauncher final : public platform::ProcessLauncher {
 public:
  std::expected<int, std::error_code> spawn(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) override;
  std::expected<int, std::error_code> wait(int pid) override;

  // Test controls.
  std::vector<LaunchRecord> launches();
  // The exit code of the next recorded "open" runs.
  void set_open_exit_code(int code);
  // Spawns fail with this error (0 clears).
  void fail_spawn(int error_number);

 private:
  std::mutex mutex_;
  std::vector<LaunchRecord> launches_;
  int open_exit_ = 0;
  int fail_ = 0;
  int next_fake_ = 1 << 30;
  std::map<int, int> fake_status_;
};

}  // namespace orvane_macshell::sim
