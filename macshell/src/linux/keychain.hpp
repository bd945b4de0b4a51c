#pragma once
// Endpoint items in the desktop keyring through the Secret Service (libsecret), keyed by
// the attributes "service" and "account". Without a reachable, unlocked keyring every call
// fails with a status and a reason; nothing is ever written anywhere else.
//
// Any thread, one call at a time. A call may wait for the keyring's own question (unlock,
// or a password for a first keyring); calls that queued behind a question the user
// declined get that answer instead of asking again.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "orvane/macshell/platform/keychain.hpp"

namespace orvane_macshell::linux_desktop {

// errSecNotAvailable: no keyring could be reached.
inline constexpr std::int32_t kErrSecNotAvailable = -25291;
// errSecUserCanceled: the keyring's question was declined or closed.
inline constexpr std::int32_t kErrSecUserCanceled = -128;

class SecretServiceKeychain final : public platform::Keychain {
 public:
  std::int32_t add(std::string_view service, std::string_view account,
                   const std::vector<std::uint8_t>& data) override;
  platform::KeychainRead copy_matching(std::string_view service, std::string_view account) override;
  std::int32_t remove(std::string_view service, std::string_view account) override;
  std::optional<std::string> last_failure() override;

 private:
  // Whether call `ticket` queued behind a declined question; under turn_.
  bool answered_by_decline(std::uint64_t ticket) const { return ticket <= declined_through_; }
  // After a call's status, under turn_: a decline answers every call queued so far.
  void settle(std::int32_t status);

  std::mutex turn_;
  std::atomic<std::uint64_t> calls_{0};
  std::uint64_t declined_through_ = 0;
};

}  // namespace orvane_macshell::linux_desktop
