#pragma once
// Endpoint items in the desktop keyring through the Secret Service (libsecret), keyed by
// the attributes "service" and "account". Without a reachable, unlocked keyring every call
// fails with a status and a reason; nothing is ever written anywhere else.

#include <string>

#include "orvane/macshell/platform/keychain.hpp"

namespace orvane_macshell::linux_desktop {

// errSecNotAvailable: no keyring could be reached or unlocked.
inline constexpr std::int32_t kErrSecNotAvailable = -25291;

class SecretServiceKeychain final : public platform::Keychain {
 public:
  std::int32_t add(std::string_view service, std::string_view account,
                   const std::vector<std::uint8_t>& data) override;
  platform::KeychainRead copy_matching(std::string_view service, std::string_view account) override;
  std::int32_t remove(std::string_view service, std::string_view account) override;
  std::optional<std::string> last_failure() override;
};

}  // namespace orvane_macshell::linux_desktop
