#pragma once
// Child processes outside this one: the guard line and relaunching the application.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::job {

// The guard that would end child processes together with this one; unsupported on macOS.
class Guard {
 public:
  enum Kind { Unsupported };
  constexpr Guard(Kind kind = Unsupported) : kind_(kind) {}
  constexpr Kind kind() const { return kind_; }
  // The diagnostic line for this guard state.
  std::string_view log_line() const;

 private:
  Kind kind_;
};

// A started process: its id, and its raw wait status when it has already finished.
struct Child {
  int pid = 0;
  std::optional<int> status;
};

// The ".app" folder when `exe` is <bundle>.app/Contents/MacOS/<name>; absent otherwise.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& exe);

// Starts `exe` as an independent process: inside a bundle through "/usr/bin/open -n <bundle>
// [--args ...]", waited for; otherwise the executable itself, not waited for. The error is a
// sentence for standard error.
std::expected<Child, std::string> spawn_outside_job(platform::Platform& platform,
                                                    const std::filesystem::path& exe,
                                                    const std::vector<std::string>& args);

// A raw wait status as text: "exit status: N" or "signal: N".
std::string exit_status_text(int wait_status);

}  // namespace orvane_macshell::job
