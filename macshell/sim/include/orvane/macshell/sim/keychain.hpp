#pragma once
// Simulated Keychain: items in memory for the life of the process (never on disk), with
// statuses that tests can force.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane/macshell/platform/keychain.hpp"

namespace orvane_macshell::sim {

class SimKeychain final : public platform::Keychain {
 public:
  std::int32_t add(std::string_view service, std::string_view account,
                   const std::vector<std::uint8_t>& data) override;
  platform::KeychainRead copy_matching(std::string_view service, std::string_view account) override;
  std::int32_t remove(std::string_view service, std::string_view account) override;

  // Test controls: the next calls of an operation answer this status (absent: normal).
  void force_add(std::optional<std::int32_t> status);
  void force_copy(std::optional<std::int32_t> status);
  void force_remove(std::optional<std::int32_t> status);
  std::size_t item_count();
  std::optional<std::vector<std::uint8_t>> item(std::string_view service, std::string_view account);
  // How many reads (copy_matching) were asked so far.
  std::size_t reads();

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> items_;
  std::optional<std::int32_t> add_, copy_, remove_;
  std::size_t reads_ = 0;
};

}  // namespace orvane_macshell::sim
