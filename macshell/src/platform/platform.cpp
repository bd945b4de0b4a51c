#include "orvane/macshell/platform/platform.hpp"

#include <mutex>
#include <stdexcept>

namespace orvane_macshell::platform {

namespace {

std::mutex& holder_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Platform>& holder() {
  static std::shared_ptr<Platform> p;
  return p;
}

}  // namespace

Platform::Platform(Services services) : s_(std::move(services)) {
  const bool complete = s_.main_thread && s_.keyboard_tap && s_.run_loop && s_.accessibility &&
                        s_.secure_input && s_.workspace && s_.synthetic_keys && s_.pasteboard && s_.pill_ui &&
                        s_.alerts && s_.media_auth && s_.login_items && s_.launch_event && s_.keychain &&
                        s_.user_defaults && s_.process_launcher && s_.system_info && s_.clock;
  if (!complete) throw std::invalid_argument("platform: a service is missing");
}

std::shared_ptr<Platform> Platform::current() {
  std::lock_guard lock(holder_mutex());
  if (!holder()) holder() = make_machine_platform();
  return holder();
}

std::shared_ptr<Platform> Platform::install(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(holder_mutex());
  auto previous = std::move(holder());
  holder() = std::move(platform);
  return previous;
}

}  // namespace orvane_macshell::platform
