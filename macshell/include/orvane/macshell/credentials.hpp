#pragma once
// User endpoints in the login Keychain: one generic-password item per account under the
// service "Orvane", holding the endpoint as compact JSON, so the key never reaches the
// settings file. Results are Keychain status codes; nothing here logs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::credentials {

inline constexpr std::string_view kService = "Orvane";
inline constexpr std::string_view kCleanupAccount = "Orvane/byo-cleanup";
inline constexpr std::string_view kSttAccount = "Orvane/byo-stt";

// A user endpoint as stored.
struct StoredEndpoint {
  std::string base_url;
  std::string model;
  std::optional<std::string> api_key;  // absent: no key
  bool operator==(const StoredEndpoint&) const = default;
};

// The account's endpoint; absent when nothing readable is stored (no item, access refused,
// not UTF-8, not a valid record).
std::optional<StoredEndpoint> load(platform::Platform& platform, std::string_view account);
// The same, but a store that could not be read (unreachable, locked, its question declined)
// is its status rather than "nothing stored".
std::expected<std::optional<StoredEndpoint>, std::int32_t> read(platform::Platform& platform,
                                                                std::string_view account);
// Replaces the account's item (delete, then add). A delete that fails (other than for a
// missing item) is its status, the item kept; a failed add is its status, the account
// then left without an item.
std::expected<void, std::int32_t> save(platform::Platform& platform, std::string_view account,
                                       const StoredEndpoint& endpoint);
// Deletes the account's item; a missing item counts as cleared. Otherwise the status.
std::expected<void, std::int32_t> clear(platform::Platform& platform, std::string_view account);

// The store's own words for the calling thread's last failure, when it has them.
std::optional<std::string> last_failure(platform::Platform& platform);

// {"api_key":...,"base_url":"...","model":"..."}: compact, keys sorted, a missing key as null.
std::string encode(const StoredEndpoint& endpoint);
// The record from its stored form; absent unless a JSON object with string "base_url" and
// "model". An "api_key" that is missing, empty or not a string reads as no key.
std::optional<StoredEndpoint> decode(std::string_view text);

// Keychain primitives for the service and `account`, each with a fresh query.
std::int32_t add(platform::Platform& platform, std::string_view account,
                 const std::vector<std::uint8_t>& bytes);
// The item's bytes; the status when there is no readable item (-25300 when nothing came back).
std::expected<std::vector<std::uint8_t>, std::int32_t> get(platform::Platform& platform,
                                                           std::string_view account);
// Deletes the item (the primitive named delete in Keychain terms).
std::int32_t remove(platform::Platform& platform, std::string_view account);

}  // namespace orvane_macshell::credentials
