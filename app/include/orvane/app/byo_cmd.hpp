#pragma once
// The user's two endpoints (cleanup and speech), each one Keychain item: the
// bodies of the eight endpoint page commands, written once and given the
// slot's Keychain account. The API key never leaves the Keychain item: no
// answer carries it and nothing here logs.

#include <orvane/app/commands.hpp>
#include <orvane/core/json.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace orvane_app_lib {

// The answer of the get, save and clear commands.
struct ByoInfo {
  std::string base_url;  // normalised; "" when nothing is stored
  std::string model;
  bool has_key = false;
  bool external = false;  // the base URL is not on this machine
  bool configured = false;
  // Keys in field order.
  orvane_core::json::Dom to_json() const;
};

// The answer of the two test commands.
struct EndpointTest {
  bool ok = false;
  std::string code;  // "ok", "rejected_key", "rate_limited", "answered", "no_answer", "not_stored"
  std::string message;
  orvane_core::json::Dom to_json() const;
};

// What the slot holds; the empty answer when nothing readable is stored; `external`
// when `is_loopback_url` says the address is not on this machine. Error: the store's refusal (unreachable, locked,
// its question declined), so a locked store never reads as an empty slot.
std::expected<ByoInfo, std::string> stored_byo_for(orvane_macshell::platform::Platform& platform,
                                                   std::string_view account);
// The same with the empty answer for a refusal. Never fails.
ByoInfo byo_info_for(orvane_macshell::platform::Platform& platform, std::string_view account);

// Stores {normalised URL, trimmed model, key} in the slot and signals the
// runtime through `links`. An empty `key` keeps the key the slot holds (unless `clear_key`);
// a given key is stored as typed. Errors: "an endpoint needs a URL", "an
// endpoint needs a model name", or the Keychain's refusal, after which the
// slot is put back as it was where the Keychain allows.
std::expected<ByoInfo, std::string> save_byo_for(orvane_macshell::platform::Platform& platform,
                                                 std::string_view account, std::string_view base_url,
                                                 std::string_view model, std::string_view key, bool clear_key,
                                                 const Links& links = {});

// Deletes the slot's item (a missing one counts as deleted) and signals the
// runtime through `links`. Error: the Keychain's refusal.
std::expected<ByoInfo, std::string> clear_byo_for(orvane_macshell::platform::Platform& platform,
                                                  std::string_view account, const Links& links = {});

// One GET of "{base}/v1/models" with the stored key, 15 s at most; blocks the
// calling thread (never the main thread). A key that would cross the network
// in clear is not sent, and the message says so. Sends no dictated text,
// signals nothing. Never fails.
EndpointTest test_byo_for(orvane_macshell::platform::Platform& platform, std::string_view account);

}  // namespace orvane_app_lib
