#pragma once
// Children by absolute path with an argument vector, only fds 0-2, dying with us (except a
// new copy of ourselves, which must outlive us). The system `open` of the layer above is
// answered by the desktop's opener (xdg-open, else gio open); a settings pane this desktop
// does not have is an error, never a silent success.

#include <filesystem>
#include <optional>
#include <system_error>

#include "orvane/macshell/platform/process_launcher.hpp"

namespace orvane_macshell::linux_desktop {

// Why an `open` request has no counterpart on this desktop.
enum class OpenError {
  NoOpener = 1,         // neither xdg-open nor gio is installed
  NoSoundSettings = 2,  // the microphone pane: no sound settings tool installed
  NoSuchPane = 3,       // a privacy pane X11 does not have
  NoBundles = 4,        // "open -n": there are no application bundles here
};
const std::error_category& open_category();

class DesktopLauncher final : public platform::ProcessLauncher {
 public:
  // `bin` is where the opener and the settings tools are looked up; `self` is our own
  // executable, the one child that does not die with us.
  explicit DesktopLauncher(std::filesystem::path bin = "/usr/bin",
                           std::optional<std::filesystem::path> self = std::nullopt);

  std::expected<int, std::error_code> spawn(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) override;
  std::expected<int, std::error_code> wait(int pid) override;

 private:
  std::expected<int, std::error_code> open(const std::vector<std::string>& args);
  std::expected<int, std::error_code> open_target(const std::string& target);
  std::expected<int, std::error_code> open_pane(const std::string& url);
  std::expected<int, std::error_code> start(const std::filesystem::path& program,
                                            const std::vector<std::string>& args);

  std::filesystem::path bin_;
  std::optional<std::filesystem::path> self_;
};

}  // namespace orvane_macshell::linux_desktop
