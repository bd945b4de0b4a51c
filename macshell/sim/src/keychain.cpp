/*
 * A simulated keychain holding data under a service and account pair. Adding refuses a pair that
 * already exists, and copying or removing a missing pair reports not found. Each operation can be
 * forced to return a set status instead, leaving the items untouched. Reads are counted even when
 * forced.
 */
#include "orvane/macshell/sim/keychain.hpp"

namespace orvane_macshell::sim {

using platform::kErrSecDuplicateItem;
using platform::kErrSecItemNotFound;
using platform::kErrSecSuccess;

std::int32_t SimKeychain::add(std::string_view service, std::string_view account,
                              const std::vector<std::uint8_t>& data) {
  std::lock_guard lock(mutex_);
  // A forced status returns before any change, so a forced add stores nothing, even
  // kErrSecSuccess.
  if (add_) return *add_;
  // try_emplace leaves an existing item alone: adding the same pair twice returns
  // kErrSecDuplicateItem and keeps the first data.
  auto [it, inserted] = items_.try_emplace({std::string(service), std::string(account)}, data);
  return inserted ? kErrSecSuccess : kErrSecDuplicateItem;
}

platform::KeychainRead SimKeychain::copy_matching(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  ++reads_;
  // A forced copy never returns data, even when the item exists.
  if (copy_) return {*copy_, std::nullopt};
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return {kErrSecItemNotFound, std::nullopt};
  return {kErrSecSuccess, it->second};
}

std::int32_t SimKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (remove_) return *remove_;
  // erase returns 0 or 1 here, because the pair is a unique key.
  return items_.erase({std::string(service), std::string(account)}) ? kErrSecSuccess : kErrSecItemNotFound;
}

void SimKeychain::force_add(std::optional<std::int32_t> status) {
  std::lock_guard lock(mutex_);
  add_ = status;
}

std::size_t SimKeychain::reads() {
  std::lock_guard lock(mutex_);
  return reads_;
}

void SimKeychain::force_copy(std::optional<std::int32_t> status) {
  std::lock_guard lock(mutex_);
  copy_ = status;
}

void SimKeychain::force_remove(std::optional<std::int32_t> status) {
  std::lock_guard lock(mutex_);
  remove_ = status;
}

std::size_t SimKeychain::item_count() {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::optional<std::vector<std::uint8_t>> SimKeychain::item(std::string_view service,
                                                           std::string_view account) {
  std::lock_guard lock(mutex_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvane_macshell::sim
