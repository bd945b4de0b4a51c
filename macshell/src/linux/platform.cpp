// The product's platform on a Linux desktop (ORVANE_PLATFORM=linux). Each service is the real
// one where it has been built; the rest are still the simulated stand-ins, one service at a time.
#include <X11/Xlib.h>

#include <cstdlib>

#include "linux/alerts.hpp"
#include "linux/atspi_secure_input.hpp"
#include "linux/gtk_pasteboard.hpp"
#include "linux/keychain.hpp"
#include "linux/launch_event.hpp"
#include "linux/login_items.hpp"
#include "linux/main_thread.hpp"
#include "linux/media_auth.hpp"
#include "linux/pill_ui.hpp"
#include "linux/process_launcher.hpp"
#include "linux/system_info.hpp"
#include "linux/x11_accessibility.hpp"
#include "linux/x11_keyboard_tap.hpp"
#include "linux/x11_workspace.hpp"
#include "linux/xtest_keys.hpp"
#include "orvane/core/audio_input.hpp"
#include "orvane/macshell/sim/platform.hpp"

namespace orvane_macshell::platform {

namespace {

// Our connections live on several threads; GDK keeps its own error handler and passes ours
// the errors of connections that are not its own (a window gone between two calls).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

[[gnu::constructor]] void prepare_xlib() {
  XInitThreads();
  XSetErrorHandler(&ignore_x_error);
}

}  // namespace

std::shared_ptr<Platform> make_machine_platform() {
  auto sim = sim::make(false);
  sim->user_defaults->seed_from_environment([](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    return std::nullopt;
  });
  auto main_thread = std::make_shared<linux_desktop::GlibMainThread>();
  std::shared_ptr<Clock> clock = std::make_shared<sim::RealClock>();
  auto keyboard = std::make_shared<linux_desktop::X11KeyboardTap>();
  auto keys = std::make_shared<linux_desktop::XTestKeys>();
  auto system = std::make_shared<linux_desktop::XdgSystemInfo>(sim->system_info);
  auto launcher = std::make_shared<linux_desktop::DesktopLauncher>("/usr/bin", system->executable_path());
  Platform::Services s{main_thread,
                       keyboard,
                       keyboard,
                       std::make_shared<linux_desktop::X11Accessibility>(keyboard, keys),
                       std::make_shared<linux_desktop::AtspiSecureInput>(),
                       std::make_shared<linux_desktop::X11Workspace>(),
                       keys,
                       std::make_shared<linux_desktop::GtkPasteboard>(main_thread),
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
