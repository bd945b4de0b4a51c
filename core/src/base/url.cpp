#include <orvane/core/url.hpp>

#include <orvane/core/unicode.hpp>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <netinet/in.h>

#include <memory>

namespace orvane_core::url {
namespace {

// The flags the client parses a request's address with.
constexpr unsigned kClientFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
// The client reads at most this many characters as a scheme.
constexpr std::size_t kMaxScheme = 40;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

// Whether the client takes the text's start as a scheme (letters, digits,
// "+", "-" or "." up to ":/"); without one it guesses.
bool scheme_written(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && i < kMaxScheme) {
    const char c = s[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      break;
    ++i;
  }
  return i > 0 && i + 1 < s.size() && s[i] == ':' && s[i + 1] == '/';
}

// A non-ASCII name the way the client converts it before resolving it (in
// the character set of the locale, as it reads it); absent when it cannot be
// converted, and the client then refuses the address.
std::optional<std::string> ascii_name(const std::string& name) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if ((info->features & CURL_VERSION_IDN) == 0) return name;
  char* out = nullptr;
  int rc = idn2_lookup_ul(name.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) rc = idn2_lookup_ul(name.c_str(), &out, IDN2_TRANSITIONAL);
  if (rc != IDN2_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  idn2_free(out);
  return text;
}

// A name the system resolver reads as an IPv4 address (127.1, 0x7f.1, 0177.0.0.1, 2130706433).
std::optional<in_addr> ipv4(const std::string& name) {
  if (name.empty()) return std::nullopt;
  for (const char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x' || c == '.')) return std::nullopt;
  in_addr a{};
  if (::inet_aton(name.c_str(), &a) == 0) return std::nullopt;
  return a;
}

// The host as the client connects to it, from its parsed form.
std::optional<std::string> connect_host(std::string_view parsed, const std::optional<std::string>& zone) {
  if (parsed.size() >= 2 && parsed.front() == '[' && parsed.back() == ']') {
    std::string host = lower(parsed.substr(1, parsed.size() - 2));
    in6_addr a{};
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET6, host.c_str(), &a) == 1 && ::inet_ntop(AF_INET6, &a, text, sizeof text))
      host = text;
    if (zone) host += "%" + *zone;
    return host;
  }
  std::string host(parsed);
  if (!ascii(host)) {
    auto converted = ascii_name(host);
    if (!converted) return std::nullopt;
    host = std::move(*converted);
  }
  host = lower(host);
  if (const auto a = ipv4(host)) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &*a, text, sizeof text)) host = text;
  }
  return host;
}

}  // namespace

std::optional<Origin> origin(std::string_view url) {
  url = unicode::trim(url);  // stored addresses may still carry the blanks they were typed with
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(url);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), kClientFlags) != CURLUE_OK)
    return std::nullopt;
  Origin o;
  const bool written = scheme_written(text);
  if (written) o.scheme = lower(part(u.get(), CURLUPART_SCHEME).value_or(""));
  const auto parsed = part(u.get(), CURLUPART_HOST);
  if (!parsed || parsed->empty()) return std::nullopt;
  const auto zone = part(u.get(), CURLUPART_ZONEID);
  auto host = connect_host(*parsed, zone);
  if (!host || host->empty()) return std::nullopt;
  o.host = std::move(*host);
  // The parser has checked the number already.
  if (const auto port = part(u.get(), CURLUPART_PORT, written ? CURLU_DEFAULT_PORT : 0))
    o.port = static_cast<std::uint16_t>(std::stoul(*port));
  o.has_userinfo = part(u.get(), CURLUPART_USER).has_value() || part(u.get(), CURLUPART_PASSWORD).has_value();
  return o;
}

bool is_loopback_host(std::string_view host) {
  std::string h = lower(host);
  if (h == "localhost") return true;
  if (const auto a = ipv4(h)) return (ntohl(a->s_addr) >> 24) == 127;
  if (const auto zone = h.find('%'); zone != std::string::npos) h.resize(zone);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool is_loopback(std::string_view url) {
  const auto o = origin(url);
  return o && !o->has_userinfo && is_loopback_host(o->host);
}

bool may_carry_key(std::string_view url) {
  const auto o = origin(url);
  return o && (o->scheme == "https" || is_loopback(url));
}

}  // namespace orvane_core::url
