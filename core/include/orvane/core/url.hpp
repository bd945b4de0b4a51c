#pragma once
// The authority of an endpoint address, read by the URL parser of the HTTP
// client itself, so that what is judged here is where a request really goes.
// No I/O: names are never looked up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_core::url {

// Where a URL points: compared whole, it says whether two URLs reach the same server.
struct Origin {
  std::string scheme;  // lower case; empty when the text has no "scheme:/"
  // The host the client connects to: percent-decoded, an international name
  // in its ASCII form, lower case; an IPv4 address in dotted decimal however
  // it was written (127.1, 0x7f.1, 2130706433); an IPv6 address without its
  // brackets, in its shortest form, a zone after "%" ("fe80::1%eth0").
  std::string host;
  std::uint16_t port = 0;     // as written, else the scheme's own (80, 443), else 0
  bool has_userinfo = false;  // a user or password before the host

  bool operator==(const Origin&) const = default;
};

// The origin of `url` ("scheme://authority/..." or a bare "authority/...",
// white space around it ignored); absent when the client would not accept the
// address or it names no host.
std::optional<Origin> origin(std::string_view url);

// Whether a connection to `host` (as in Origin::host) stays on this machine:
// "localhost" (which the client answers itself, never asking the resolver),
// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104, a zone allowed (letter case
// ignored). Other names count as elsewhere, whatever they resolve to.
bool is_loopback_host(std::string_view host);

// True when `url` has an origin whose host is a loopback host and no user
// part: "http://localhost:1@evil.example/" goes to evil.example.
bool is_loopback(std::string_view url);

// Whether a secret may be sent to `url`: over https, or to this machine,
// where plain http never crosses a network.
bool may_carry_key(std::string_view url);

}  // namespace orvane_core::url
