// The product's platform on a Linux desktop (ORVANE_PLATFORM=linux). Each service is the real
// one where it has been built; the rest are still the simulated stand-ins, one service at a time.
#include <cstdlib>

#include "linux/main_thread.hpp"
#include "orvane/macshell/sim/platform.hpp"

namespace orvane_macshell::platform {

std::shared_ptr<Platform> make_machine_platform() {
  auto sim = sim::make(false);
  sim->user_defaults->seed_from_environment([](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    return std::nullopt;
  });
  auto main_thread = std::make_shared<linux_desktop::GlibMainThread>();
  std::shared_ptr<Clock> clock = std::make_shared<sim::RealClock>();
  Platform::Services s{main_thread,
                       sim->keyboard,
                       sim->keyboard,
                       sim->accessibility,
                       sim->secure_input,
                       sim->workspace,
                       sim->synthetic_keys,
                       sim->pasteboard,
                       std::make_shared<sim::SimPillUi>(main_thread),
                       std::make_shared<sim::SimAlerts>(main_thread),
                       sim->media_auth,
                       sim->login_items,
                       sim->launch_event,
                       sim->keychain,
                       sim->user_defaults,
                       sim->process_launcher,
                       sim->system_info,
                       clock};
  return std::make_shared<Platform>(std::move(s));
}

}  // namespace orvane_macshell::platform
