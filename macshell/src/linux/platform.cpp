// The product's platform on a Linux desktop (ORVANE_PLATFORM=linux): every service is the
// desktop's own; nothing here is simulated.
#include <X11/Xlib.h>

#include "linux/alerts.hpp"
#include "linux/atspi_secure_input.hpp"
#include "linux/desktop_defaults.hpp"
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
#include "orvane/macshell/platform/platform.hpp"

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
  auto main_thread = std::make_shared<linux_desktop::GlibMainThread>();
  auto keyboard = std::make_shared<linux_desktop::X11KeyboardTap>();
  auto keys = std::make_shared<linux_desktop::XTestKeys>();
  auto system = std::make_shared<linux_desktop::XdgSystemInfo>();
  auto launcher = std::make_shared<linux_desktop::DesktopLauncher>(system->executable_path());
  Platform::Services s{
      main_thread,
      keyboard,
      keyboard,
      std::make_shared<linux_desktop::X11Accessibility>(keyboard, keys),
      std::make_shared<linux_desktop::AtspiSecureInput>(),
      std::make_shared<linux_desktop::X11Workspace>(std::make_shared<linux_desktop::DesktopOpener>(launcher)),
      keys,
      std::make_shared<linux_desktop::GtkPasteboard>(main_thread),
      std::make_shared<linux_desktop::GtkPillUi>(),
      std::make_shared<linux_desktop::GtkAlerts>(),
      std::make_shared<linux_desktop::InputDeviceAuth>(orvane_core::audio::default_host()),
      std::make_shared<linux_desktop::AutostartEntry>(system),
      std::make_shared<linux_desktop::NoLaunchEvent>(),
      std::make_shared<linux_desktop::SecretServiceKeychain>(),
      std::make_shared<linux_desktop::DesktopUserDefaults>(
          [system](std::string_view name) { return system->env(name); }, linux_desktop::gnome_color_scheme),
      launcher,
      system,
      std::make_shared<SystemClock>()};
  return std::make_shared<Platform>(std::move(s));
}

}  // namespace orvane_macshell::platform
