#pragma once
// The simulated platform: every sim service, typed for tests, plus the Platform built on them.

#include <memory>

#include "orvane/macshell/platform/platform.hpp"
#include "orvane/macshell/sim/access.hpp"
#include "orvane/macshell/sim/alerts.hpp"
#include "orvane/macshell/sim/clock.hpp"
#include "orvane/macshell/sim/keyboard.hpp"
#include "orvane/macshell/sim/keychain.hpp"
#include "orvane/macshell/sim/main_thread.hpp"
#include "orvane/macshell/sim/pasteboard.hpp"
#include "orvane/macshell/sim/pill_ui.hpp"
#include "orvane/macshell/sim/process_launcher.hpp"
#include "orvane/macshell/sim/services.hpp"
#include "orvane/macshell/sim/synthetic_keys.hpp"
#include "orvane/macshell/sim/system_info.hpp"
#include "orvane/macshell/sim/workspace.hpp"

namespace orvane_macshell::sim {

struct SimPlatform {
  std::shared_ptr<QueueMainThread> main_thread;
  std::shared_ptr<SimKeyboard> keyboard;
  std::shared_ptr<SimAccessibility> accessibility;
  std::shared_ptr<SimSecureInput> secure_input;
  std::shared_ptr<SimWorkspace> workspace;
  std::shared_ptr<SimPasteboard> pasteboard;
  std::shared_ptr<SimSyntheticKeys> synthetic_keys;
  std::shared_ptr<SimPillUi> pill_ui;
  std::shared_ptr<SimAlerts> alerts;
  std::shared_ptr<SimMediaAuth> media_auth;
  std::shared_ptr<SimLoginItems> login_items;
  std::shared_ptr<SimLaunchEvent> launch_event;
  std::shared_ptr<SimKeychain> keychain;
  std::shared_ptr<SimUserDefaults> user_defaults;
  std::shared_ptr<SimProcessLauncher> process_launcher;
  std::shared_ptr<SimSystemInfo> system_info;
  std::shared_ptr<VirtualClock> clock;  // null when built with the real clock
  std::shared_ptr<platform::Platform> platform;
};

// A fresh simulated platform; the calling thread is main. `virtual_time` picks a VirtualClock
// (tests) or the real clock (manual runs).
std::shared_ptr<SimPlatform> make(bool virtual_time = true);

}  // namespace orvane_macshell::sim
