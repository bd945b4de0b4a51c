#include "linux/x11_accessibility.hpp"

namespace orvane_macshell::linux_desktop {

X11Accessibility::X11Accessibility(std::shared_ptr<X11KeyboardTap> tap, std::shared_ptr<XTestKeys> keys)
    : tap_(std::move(tap)), keys_(std::move(keys)) {}

bool X11Accessibility::is_trusted(bool) { return tap_->tap_open() && keys_->open(); }

}  // namespace orvane_macshell::linux_desktop
