#pragma once
// The authority of an endpoint address, read the way an HTTP client reads
// it: enough to tell where a request goes. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_core::url {

// Where a URL points: compared whole, it says whether two URLs reach the same server.
struct Origin {
  std::string scheme;         // lower case; empty when the text has no "scheme://"
  std::string host;           // lower case; an IPv6 address without its brackets
  std::uint16_t port = 0;     // as written, else 80 for http and 443 for https, else 0
  bool has_userinfo = false;  // a "user@" before the host

  bool operator==(const Origin&) const = default;
};

// The origin of `url` ("scheme://authority/..." or a bare "authority/...",
// white space around it ignored);
// absent when the scheme is malformed, the host is empty or the port is not
// a number up to 65535.
std::optional<Origin> origin(std::string_view url);

// "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1
// (letter case ignored; no trailing dot, no mapped forms).
bool is_loopback_host(std::string_view host);

// True when `url` has an origin whose host is a loopback host and no user
// part: "http://localhost:1@evil.example/" goes to evil.example.
bool is_loopback(std::string_view url);

}  // namespace orvane_core::url
