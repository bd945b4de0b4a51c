#include <orvane/core/url.hpp>

#include <orvane/core/unicode.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace orvane_core::url {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool valid_scheme(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return false;
  return true;
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::optional<std::uint16_t> read_port(std::string_view digits, std::string_view scheme) {
  if (digits.empty()) return default_port(scheme);
  std::uint32_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(n);
}

}  // namespace

std::optional<Origin> origin(std::string_view url) {
  url = unicode::trim(url);  // stored addresses may still carry the blanks they were typed with
  Origin o;
  if (const auto sep = url.find("://"); sep != std::string_view::npos) {
    if (!valid_scheme(url.substr(0, sep))) return std::nullopt;
    o.scheme = lower(url.substr(0, sep));
    url.remove_prefix(sep + 3);
  }
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    o.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host, port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  const auto number = read_port(port, o.scheme);
  if (!number) return std::nullopt;
  o.host = lower(host);
  o.port = *number;
  return o;
}

bool is_loopback_host(std::string_view host) {
  const std::string h = lower(host);
  if (h == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool is_loopback(std::string_view url) {
  const auto o = origin(url);
  return o && !o->has_userinfo && is_loopback_host(o->host);
}

}  // namespace orvane_core::url
