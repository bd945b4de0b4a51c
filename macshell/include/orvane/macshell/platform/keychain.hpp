#pragma once
// Keychain: generic-password items by service and account. Results are OSStatus codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_macshell::platform {

inline constexpr std::int32_t kErrSecSuccess = 0;
inline constexpr std::int32_t kErrSecItemNotFound = -25300;
inline constexpr std::int32_t kErrSecDuplicateItem = -25299;
inline constexpr std::int32_t kErrSecUnimplemented = -4;

struct KeychainRead {
  std::int32_t status = kErrSecItemNotFound;
  std::optional<std::vector<std::uint8_t>> data;  // the returned data object, when any
};

class Keychain {
 public:
  virtual ~Keychain() = default;
  // SecItemAdd of a generic password.
  virtual std::int32_t add(std::string_view service, std::string_view account,
                           const std::vector<std::uint8_t>& data) = 0;
  // SecItemCopyMatching with return data and match limit one.
  virtual KeychainRead copy_matching(std::string_view service, std::string_view account) = 0;
  // SecItemDelete.
  virtual std::int32_t remove(std::string_view service, std::string_view account) = 0;
  // Why the calling thread's last failed call failed, when the store has words for it that
  // a status code cannot carry (a keyring that cannot be reached); absent otherwise.
  virtual std::optional<std::string> last_failure() { return std::nullopt; }
};

}  // namespace orvane_macshell::platform
