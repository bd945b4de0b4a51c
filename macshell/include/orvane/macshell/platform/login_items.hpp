#pragma once
// LoginItems: the main application's login-item registration.

#include <optional>

namespace orvane_macshell::platform {

class LoginItems {
 public:
  virtual ~LoginItems() = default;
  // The main app service's status (0 not registered, 1 enabled, 2 requires approval,
  // 3 not found); absent when the service class or mainAppService is missing.
  virtual std::optional<int> main_app_status() = 0;
  // registerAndReturnError: / unregisterAndReturnError:; false when the request failed
  // or the service is missing.
  virtual bool register_main_app() = 0;
  virtual bool unregister_main_app() = 0;
};

}  // namespace orvane_macshell::platform
