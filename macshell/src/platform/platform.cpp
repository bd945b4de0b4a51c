/*
 * Takes the service set and refuses to construct unless every service is present, so later code
 * may use any service without checking for null.
 */
#include "orvane/macshell/platform/platform.hpp"

#include <stdexcept>

namespace orvane_macshell::platform {

Platform::Platform(Services services) : s_(std::move(services)) {
  const bool complete = s_.main_thread && s_.keyboard_tap && s_.run_loop && s_.accessibility &&
                        s_.secure_input && s_.workspace && s_.synthetic_keys && s_.pasteboard && s_.pill_ui &&
                        s_.alerts && s_.media_auth && s_.login_items && s_.launch_event && s_.keychain &&
                        s_.user_defaults && s_.process_launcher && s_.system_info && s_.clock;
  if (!complete) throw std::invalid_argument("platform: a service is missing");
}

}  // namespace orvane_macshell::platform
