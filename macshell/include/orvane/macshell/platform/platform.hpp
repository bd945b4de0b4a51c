#pragma once
// The services the platform layer reaches the OS through, handed to it by its callers. The
// build picks the implementation; tests build a fresh simulated platform per test.

#include <memory>

#include "orvane/macshell/platform/accessibility.hpp"
#include "orvane/macshell/platform/alerts.hpp"
#include "orvane/macshell/platform/clock.hpp"
#include "orvane/macshell/platform/keyboard_tap.hpp"
#include "orvane/macshell/platform/keychain.hpp"
#include "orvane/macshell/platform/launch_event.hpp"
#include "orvane/macshell/platform/login_items.hpp"
#include "orvane/macshell/platform/main_thread.hpp"
#include "orvane/macshell/platform/media_auth.hpp"
#include "orvane/macshell/platform/pasteboard.hpp"
#include "orvane/macshell/platform/pill_ui.hpp"
#include "orvane/macshell/platform/process_launcher.hpp"
#include "orvane/macshell/platform/synthetic_keys.hpp"
#include "orvane/macshell/platform/system_info.hpp"
#include "orvane/macshell/platform/user_defaults.hpp"
#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::platform {

// Shared: a thread or queued task that outlives a call keeps its platform through
// shared_from_this, so a platform is always owned by a shared_ptr.
class Platform : public std::enable_shared_from_this<Platform> {
 public:
  // Every service must be set; a null one throws std::invalid_argument.
  struct Services {
    std::shared_ptr<MainThread> main_thread;
    std::shared_ptr<KeyboardTap> keyboard_tap;
    std::shared_ptr<RunLoop> run_loop;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<SecureInput> secure_input;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<SyntheticKeys> synthetic_keys;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<PillUi> pill_ui;
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<MediaAuth> media_auth;
    std::shared_ptr<LoginItems> login_items;
    std::shared_ptr<LaunchEvent> launch_event;
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<UserDefaults> user_defaults;
    std::shared_ptr<ProcessLauncher> process_launcher;
    std::shared_ptr<SystemInfo> system_info;
    std::shared_ptr<Clock> clock;
  };

  explicit Platform(Services services);

  MainThread& main_thread() const { return *s_.main_thread; }
  KeyboardTap& keyboard_tap() const { return *s_.keyboard_tap; }
  RunLoop& run_loop() const { return *s_.run_loop; }
  Accessibility& accessibility() const { return *s_.accessibility; }
  SecureInput& secure_input() const { return *s_.secure_input; }
  Workspace& workspace() const { return *s_.workspace; }
  SyntheticKeys& synthetic_keys() const { return *s_.synthetic_keys; }
  Pasteboard& pasteboard() const { return *s_.pasteboard; }
  PillUi& pill_ui() const { return *s_.pill_ui; }
  Alerts& alerts() const { return *s_.alerts; }
  MediaAuth& media_auth() const { return *s_.media_auth; }
  LoginItems& login_items() const { return *s_.login_items; }
  LaunchEvent& launch_event() const { return *s_.launch_event; }
  Keychain& keychain() const { return *s_.keychain; }
  UserDefaults& user_defaults() const { return *s_.user_defaults; }
  ProcessLauncher& process_launcher() const { return *s_.process_launcher; }
  SystemInfo& system_info() const { return *s_.system_info; }
  Clock& clock() const { return *s_.clock; }

 private:
  Services s_;
};

// This build's platform for the running machine (defined by the implementation the build picks).
std::shared_ptr<Platform> make_machine_platform();

}  // namespace orvane_macshell::platform
