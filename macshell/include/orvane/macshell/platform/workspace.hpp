#pragma once
// Workspace: the frontmost application, this process, and what the desktop opens for us.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_macshell::platform {

struct FrontApp {
  std::int64_t pid = 0;                       // processIdentifier (may be negative)
  std::optional<std::string> bundle_id;       // bundleIdentifier
  std::optional<std::string> localized_name;  // localizedName
};

// A page of the system's settings, named for what the user is sent there to do.
enum class SettingsPane { Microphone, Accessibility, InputMonitoring, LoginItems };

// Why something did not open.
struct OpenFailure {
  enum class Kind {
    NoOpener,     // nothing on this system opens pages, files or folders
    NoSuchPane,   // this system has no settings page for that purpose
    NoTool,       // it has one in principle, but no tool for it is installed
    CannotStart,  // the program that opens it could not be started
    Failed,       // it ran and said it failed
    NoAnswer,     // it gave no answer within the bound
  };
  Kind kind = Kind::Failed;
  std::string program;  // the program that was (or would have been) asked; may be empty
  std::string detail;   // the system's own words: an error text, "exit status 3"
};

using OpenAnswer = std::expected<void, OpenFailure>;

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The frontmost application; absent when there is none.
  virtual std::optional<FrontApp> frontmost() = 0;
  // This process's id.
  virtual std::int64_t current_pid() = 0;
  // The default browser shows `url`; success only once the system said it did.
  virtual OpenAnswer open_url(std::string_view url) = 0;
  // The file manager shows `folder`, with `selected` picked out where it can do that.
  virtual OpenAnswer open_folder(const std::filesystem::path& folder,
                                 const std::optional<std::filesystem::path>& selected) = 0;
  virtual OpenAnswer open_settings(SettingsPane pane) = 0;
};

}  // namespace orvane_macshell::platform
