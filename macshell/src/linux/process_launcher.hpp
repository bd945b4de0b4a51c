#pragma once
// Children by absolute path with an argument vector, only fds 0-2, dying with us (except a
// new copy of ourselves, which must outlive us). The Mac's "open -n" of an application bundle
// has no counterpart here and is refused, whatever /usr/bin/open is on this machine.

#include <filesystem>
#include <optional>
#include <system_error>

#include "orvane/macshell/platform/process_launcher.hpp"

namespace orvane_macshell::linux_desktop {

// "open -n": there are no application bundles here.
const std::error_category& open_category();
inline constexpr int kNoBundles = 1;

class DesktopLauncher final : public platform::ProcessLauncher {
 public:
  // `self` is our own executable, the one child that does not die with us.
  explicit DesktopLauncher(std::optional<std::filesystem::path> self = std::nullopt);

  std::expected<int, std::error_code> spawn(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) override;
  std::expected<int, std::error_code> wait(int pid) override;

 private:
  std::expected<int, std::error_code> start(const std::filesystem::path& program,
                                            const std::vector<std::string>& args);

  std::optional<std::filesystem::path> self_;
};

}  // namespace orvane_macshell::linux_desktop
