#pragma once
// Secure input on a Linux desktop: the object that has the keyboard focus in the focused
// application, as the accessibility bus (AT-SPI) reports it, is a password field. Without
// the bus the answer is unknown: said once on standard error, and taken as off.

#include <mutex>

#include "linux/x11_display.hpp"
#include "orvane/macshell/platform/accessibility.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace orvane_macshell::linux_desktop {

class AtspiSecureInput final : public platform::SecureInput {
 public:
  AtspiSecureInput();
  ~AtspiSecureInput() override;
  // A password-text object has the focus in the application whose window is focused.
  bool is_enabled() override;

 private:
  GDBusConnection* bus_locked();

  std::mutex mutex_;
  DisplayPtr display_;              // guarded by mutex_
  GDBusConnection* bus_ = nullptr;  // guarded by mutex_
  bool told_unknown_ = false;       // guarded by mutex_
};

}  // namespace orvane_macshell::linux_desktop
