// Endpoint addresses, as stored or as a server's redirect names them: the origin parser and
// the judgements made from it never crash and agree with each other. Input: one address, or
// two on either side of a line feed (a request's address and where it is sent on to).
#include <orvane/core/http.hpp>
#include <orvane/core/url.hpp>

#include <cstdlib>
#include <string>

#include "support.hpp"

namespace {

namespace url = orvane_core::url;

// Every byte but letters, digits, "." and "-" percent-encoded.
std::string encoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto u = static_cast<unsigned char>(c);
      out += {'%', kHex[u >> 4], kHex[u & 15]};
    }
  }
  return out;
}

// The origin written out plainly.
std::string spelled(const url::Origin& o) {
  std::string host;
  if (o.host.find(':') == std::string::npos) {
    host = encoded(o.host);
  } else {
    const auto zone = o.host.find('%');
    host = "[" + o.host.substr(0, zone) + (zone == std::string::npos ? "" : "%25" + o.host.substr(zone + 1)) +
           "]";
  }
  return o.scheme + "://" + host + ":" + std::to_string(o.port) + "/";
}

void check(std::string_view text) {
  const auto o = url::origin(text);
  const bool loopback = url::is_loopback(text);
  if (loopback && (!o || o->has_userinfo || !url::is_loopback_host(o->host))) std::abort();
  if (url::may_carry_key(text) && !(o && (o->scheme == "https" || loopback))) std::abort();
  if (!o) return;
  if (o->host.empty()) std::abort();
  // A request may always go on to where it already is.
  if (!o->scheme.empty() && !orvane_core::http::may_follow(text, text, true)) std::abort();
  // The plain spelling of an http origin is read back as the same server.
  if ((o->scheme == "http" || o->scheme == "https") && o->port != 0) {
    url::Origin same = *o;
    same.has_userinfo = false;
    const auto again = url::origin(spelled(same));
    if (again && *again != same) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orvane_fuzz::text(data, size);
  const auto feed = input.find('\n');
  if (feed == std::string_view::npos) {
    check(input);
    return 0;
  }
  const std::string_view from = input.substr(0, feed), to = input.substr(feed + 1);
  check(from);
  check(to);
  if (orvane_core::http::may_follow(from, to, true) && url::origin(from) != url::origin(to)) std::abort();
  return 0;
}
