#pragma once
// ProcessLauncher: child processes by absolute path with an argument vector, never a shell.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orvane_macshell::platform {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` (argv[0] is the program path); the child's pid.
  virtual std::expected<int, std::error_code> spawn(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) = 0;
  // Waits for a child started by `spawn`; its raw wait status (as waitpid gives it).
  virtual std::expected<int, std::error_code> wait(int pid) = 0;
};

}  // namespace orvane_macshell::platform
