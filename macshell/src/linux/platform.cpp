// The product's platform on a Linux desktop (ORVANE_PLATFORM=linux). Each service is the real
// one where it has been built; the rest are still the simulated stand-ins, one service at a time.
#include <cstdlib>

#include "linux/alerts.hpp"
#include "linux/keychain.hpp"
#include "linux/launch_event.hpp"
#include "linux/login_items.hpp"
#include "linux/main_thread.hpp"
#include "linux/media_auth.hpp"
#include "linux/pill_ui.hpp"
#include "linux/process_launcher.hpp"
#include "linux/system_info.hpp"
#include "orvane/core/audio_input.hpp"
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
  auto system = std::make_shared<linux_desktop::XdgSystemInfo>(sim->system_info);
  auto launcher = std::make_shared<linux_desktop::DesktopLauncher>("/usr/bin", system->executable_path());
  Platform::Services s{main_thread,
                       sim->keyboard,
                       sim->keyboard,
                       sim->accessibility,
                       sim->secure_input,
                       sim->workspace,
                       sim->synthetic_keys,
                       sim->pasteboard,
                       std::make_shared<linux_desktop::GtkPillUi>(),
                       std::make_shared<linux_desktop::GtkAlerts>(),
                       std::make_shared<linux_desktop::InputDeviceAuth>(orvane_core::audio::default_host()),
                       std::make_shared<linux_desktop::AutostartEntry>(system, launcher),
                       std::make_shared<linux_desktop::NoLaunchEvent>(),
                       std::make_shared<linux_desktop::SecretServiceKeychain>(),
                       sim->user_defaults,
                       launcher,
                       system,
                       clock};
  return std::make_shared<Platform>(std::move(s));
}

}  // namespace orvane_macshell::platform
