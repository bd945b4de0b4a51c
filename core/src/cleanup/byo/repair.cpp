/*
 * Builds the repair path for a user's own endpoint. ByoRepair sends a text to the chat client with
 * a token cap sized from its length, and checks reachability through the models list.
 * Reachability::message turns that check into translatable user text. system_prompt appends a term
 * list to a base prompt.
 */
#include <orvane/core/byo.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include <orvane/core/i18n.hpp>
#include <orvane/core/unicode.hpp>

#include "cleanup/byo/exchange.hpp"

namespace orvane_core::byo {

// Characters are clamped to 96..2048 before 1024 is added: 10 gives 1120, 500 gives 1524 and 5000
// gives 3072.
std::uint32_t byo_max_tokens(std::size_t characters) {
  // Room for the text itself plus headroom, so a short text is never cut off.
  return static_cast<std::uint32_t>(std::min<std::size_t>(std::max<std::size_t>(characters, 96), 2048) +
                                    1024);
}

ByoRepair ByoRepair::create(Endpoint endpoint, std::string system_prompt) {
  return ByoRepair(std::move(endpoint), std::move(system_prompt));
}

RepairResult ByoRepair::repair(std::string_view text) const {
  // The cap counts Unicode scalars, not bytes, so multi-byte scripts get no extra tokens.
  return client_.repair_capped(endpoint_, system_prompt_, text, byo_max_tokens(unicode::scalar_count(text)));
}

Reachability ByoRepair::reachable() const {
  http::Request req;
  req.url = detail::join_url(endpoint_.base_url, "/v1/models");
  detail::add_bearer(req.headers, endpoint_);
  // The probe's time limit is the client's timeout, clamped by detail::limit.
  req.timeout = detail::limit(client_.timeout_ms());
  // Any 2xx counts, whatever its body: the test is whether the server and key are accepted.
  const detail::Answer a = detail::exchange(req, [](int) { return false; });
  Reachability r;
  if (a.status == 0) {
    r.kind = Reachability::Kind::NoAnswer;
  } else if (detail::is_success(a.status)) {
    r.kind = Reachability::Kind::Ok;
  } else if (a.status == 401 || a.status == 403) {
    r.kind = Reachability::Kind::RejectedKey;
  } else if (a.status == 429) {
    r.kind = Reachability::Kind::RateLimited;
    if (const auto v = http::Response{0, a.headers, {}}.header("retry-after"))
      r.retry_after_s = retry_after_seconds(*v);
  } else {
    // Any other status, such as a 404 from a wrong base path, is kept so message() can show its
    // number.
    r.kind = Reachability::Kind::Answered;
    r.status = static_cast<std::uint16_t>(a.status);
  }
  return r;
}

std::string Reachability::message() const {
  switch (kind) {
    case Kind::Ok: return i18n::tr("endpoint.ok", "answered, and accepted the key");
    case Kind::RejectedKey:
      return i18n::tr("endpoint.rejected_key",
                      "answered, but refused the key; the endpoint is fine and the key is wrong or missing");
    case Kind::RateLimited:
      if (retry_after_s)
        return i18n::trf(
            "endpoint.rate_limited_for",
            "answered and the key is good, but this account is rate limited right now; it asks for "
            "{seconds} seconds",
            {{"seconds", fmt::format("{}", *retry_after_s)}});
      return i18n::tr(
          "endpoint.rate_limited",
          "answered and the key is good, but this account is rate limited right now; free tiers meter "
          "per minute");
    case Kind::Answered:
      return i18n::trf(
          "endpoint.answered",
          "answered with HTTP {status}; if that is 404, check whether the base URL needs or already has /v1",
          {{"status", fmt::format("{}", status)}});
    // NoAnswer falls through to the text after the switch, which also covers a kind outside the
    // enum.
    case Kind::NoAnswer: break;
  }
  return i18n::tr("endpoint.no_answer",
                  "nothing answered; check the host, the port, and whether the server is running");
}

// With no terms the base comes back unchanged. Terms {"alpha", "beta"} add a paragraph ending "if
// they occur: alpha, beta."
std::string system_prompt(std::string_view base, std::span<const std::string> terms) {
  if (terms.empty()) return std::string(base);
  return fmt::format("{}\n\nSpell these terms exactly as written if they occur: {}.", base,
                     fmt::join(terms, ", "));
}

}  // namespace orvane_core::byo
