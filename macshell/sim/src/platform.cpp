/*
 * Builds a complete simulated platform with one simulator object per service. The simulators are
 * wired into a platform::Platform and are also kept on SimPlatform so tests can drive them
 * directly. Creation order follows the dependencies: the clock comes before the keyboard, the
 * pasteboard and keyboard before the synthetic keys, and the main thread before the pill UI and
 * alerts.
 */
#include "orvane/macshell/sim/platform.hpp"

#include <cstdlib>

namespace orvane_macshell::sim {

std::shared_ptr<SimPlatform> make(bool virtual_time) {
  auto p = std::make_shared<SimPlatform>();
  std::shared_ptr<platform::Clock> clock;
  // With virtual time the clock is kept on SimPlatform for tests to advance. With real time
  // p->clock stays empty and only the platform receives the real clock.
  if (virtual_time) {
    p->clock = std::make_shared<VirtualClock>();
    clock = p->clock;
  } else {
    clock = std::make_shared<RealClock>();
  }
  p->main_thread = std::make_shared<QueueMainThread>();
  // A test whose main thread waits on a worker that needs it fails instead of hanging.
  if (virtual_time) p->main_thread->set_wait_limit(std::chrono::seconds(10));
  p->keyboard = std::make_shared<SimKeyboard>(clock);
  // Only a virtual clock gets the waker. It holds a weak pointer so the clock does not keep the
  // keyboard alive, and it does nothing once the keyboard is gone.
  if (p->clock)
    p->clock->add_waker([k = std::weak_ptr<SimKeyboard>(p->keyboard)] {
      if (auto keyboard = k.lock()) keyboard->time_moved();
    });
  p->accessibility = std::make_shared<SimAccessibility>();
  p->secure_input = std::make_shared<SimSecureInput>();
  p->workspace = std::make_shared<SimWorkspace>();
  p->pasteboard = std::make_shared<SimPasteboard>();
  p->synthetic_keys = std::make_shared<SimSyntheticKeys>(p->pasteboard, p->keyboard);
  p->pill_ui = std::make_shared<SimPillUi>(p->main_thread);
  p->alerts = std::make_shared<SimAlerts>(p->main_thread);
  p->media_auth = std::make_shared<SimMediaAuth>();
  p->login_items = std::make_shared<SimLoginItems>();
  p->launch_event = std::make_shared<SimLaunchEvent>();
  p->keychain = std::make_shared<SimKeychain>();
  p->user_defaults = std::make_shared<SimUserDefaults>();
  p->process_launcher = std::make_shared<SimProcessLauncher>();
  p->system_info = std::make_shared<SimSystemInfo>();
  // The keyboard fills two service slots.
  p->platform = std::make_shared<platform::Platform>(platform::Platform::Services{
      p->main_thread, p->keyboard, p->keyboard, p->accessibility, p->secure_input, p->workspace,
      p->synthetic_keys, p->pasteboard, p->pill_ui, p->alerts, p->media_auth, p->login_items, p->launch_event,
      p->keychain, p->user_defaults, p->process_launcher, p->system_info, clock});
  return p;
}

}  // namespace orvane_macshell::sim
