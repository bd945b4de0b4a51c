#pragma once
// Trust on X11: there is no grant to ask for; the hotkey and insertion work once the tap and
// XTest have really opened, and not before.

#include <memory>

#include "linux/x11_keyboard_tap.hpp"
#include "linux/xtest_keys.hpp"
#include "orvane/macshell/platform/accessibility.hpp"

namespace orvane_macshell::linux_desktop {

class X11Accessibility final : public platform::Accessibility {
 public:
  X11Accessibility(std::shared_ptr<X11KeyboardTap> tap, std::shared_ptr<XTestKeys> keys);
  // A tap is open and XTest is reachable; `prompt` has nothing to show on X11.
  bool is_trusted(bool prompt) override;

 private:
  std::shared_ptr<X11KeyboardTap> tap_;
  std::shared_ptr<XTestKeys> keys_;
};

}  // namespace orvane_macshell::linux_desktop
