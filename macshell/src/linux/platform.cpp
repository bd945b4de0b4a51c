// The product's platform on a Linux desktop (ORVANE_PLATFORM=linux). Each service is the real
// one where it has been built; the rest are still the simulated stand-ins, one service at a time.
#include <X11/Xlib.h>

#include <cstdlib>

#include "linux/atspi_secure_input.hpp"
#include "linux/gtk_pasteboard.hpp"
#include "linux/main_thread.hpp"
#include "linux/x11_accessibility.hpp"
#include "linux/x11_keyboard_tap.hpp"
#include "linux/x11_workspace.hpp"
#include "linux/xtest_keys.hpp"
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
  Platform::Services s{main_thread,
                       keyboard,
                       keyboard,
                       std::make_shared<linux_desktop::X11Accessibility>(keyboard, keys),
                       std::make_shared<linux_desktop::AtspiSecureInput>(),
                       std::make_shared<linux_desktop::X11Workspace>(),
                       keys,
                       std::make_shared<linux_desktop::GtkPasteboard>(main_thread),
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
