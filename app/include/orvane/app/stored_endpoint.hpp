#pragma once
// A user endpoint as the Keychain holds it, made into the endpoint that is
// used: the one way from a stored record to requests, for the dictation loop
// and for the endpoint test alike.

#include <orvane/core/byo.hpp>
#include <orvane/macshell/credentials.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane_app_lib {

// A stored record made ready for use.
struct EndpointInUse {
  orvane_core::byo::Endpoint endpoint;
  // Why the stored key is not sent, when a key is stored but is not.
  std::optional<std::string> key_withheld;
};

// The endpoint of `stored`: the normalised address, the stored model, the
// stored key unless it would cross the network in clear (plain http to
// another machine, as an older or hand-written record may hold), the given
// time-out, on this device when `is_loopback_url` of the stored address is
// true, thinking left on.
EndpointInUse endpoint_in_use(const orvane_macshell::credentials::StoredEndpoint& stored,
                              std::uint64_t timeout_ms);

}  // namespace orvane_app_lib
