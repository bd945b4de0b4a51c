// The user endpoint commands.

#include <orvane/app/byo_cmd.hpp>
#include <orvane/app/commands.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/app/stored_endpoint.hpp>
#include <orvane/core/byo.hpp>
#include <orvane/core/byo_stt.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/core/url.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/desktop.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace orvane_app_lib {

namespace {

namespace creds = orvane_macshell::credentials;
using orvane_core::byo::Endpoint;
using orvane_core::byo::Reachability;
using orvane_core::json::Dom;
using orvane_macshell::platform::Platform;

constexpr std::uint64_t kTestTimeoutMs = 15000;

std::string refused(Platform& platform, std::int32_t status) {
  // A keyring that cannot be reached says why; a bare status would hide it.
  if (auto reason = creds::last_failure(platform)) return *reason;
  namespace desktop = orvane_macshell::desktop;
  return orvane_core::i18n::trf(desktop::pick("credentials.refused_mac", "credentials.refused_linux"),
                                desktop::pick("the macOS Keychain refused this (error {error})",
                                              "the keyring refused this (error {error})"),
                                {{"error", std::to_string(static_cast<std::uint32_t>(status))}});
}

std::string_view code_of(Reachability::Kind kind) {
  switch (kind) {
    case Reachability::Kind::Ok: return "ok";
    case Reachability::Kind::RejectedKey: return "rejected_key";
    case Reachability::Kind::RateLimited: return "rate_limited";
    case Reachability::Kind::Answered: return "answered";
    case Reachability::Kind::NoAnswer: break;
  }
  return "no_answer";
}

// The key to store: none with `clear_key`; a non-blank given key as typed;
// else what the slot holds, but only while the address still reaches the
// same server (scheme, host and port), so a key never follows it elsewhere.
std::optional<std::string> key_to_store(std::string_view url, std::string_view key, bool clear_key,
                                        const std::optional<creds::StoredEndpoint>& held) {
  if (clear_key) return std::nullopt;
  if (!orvane_core::unicode::trim(key).empty()) return std::string(key);
  if (!held || !held->api_key) return std::nullopt;
  const auto before = orvane_core::url::origin(held->base_url);
  if (!before || before != orvane_core::url::origin(url)) return std::nullopt;
  return held->api_key;
}

// Why the typed key cannot be stored as it is: the store would rewrite bad bytes, and a
// line break or control would split the header it travels in.
std::optional<std::string> key_problem(std::string_view key) {
  if (!orvane_core::unicode::is_valid_utf8(key))
    return "the key is not valid UTF-8 text, so it would be stored changed; type it again";
  if (orvane_core::unicode::has_control_or_line_separator(key))
    return "the key holds a control character (a line break, a tab or the like); type it again without one";
  return std::nullopt;
}

// Why `url` cannot hold an endpoint, if it cannot.
std::optional<std::string> url_problem(std::string_view url) {
  const auto o = orvane_core::url::origin(url);
  if (!o || (o->scheme != "http" && o->scheme != "https"))
    return "an endpoint URL must start with http:// or https:// and name a host";
  return std::nullopt;
}

// A key in clear text over the network is readable by anyone on the way.
bool key_would_travel_in_clear(std::string_view url, const std::optional<std::string>& key) {
  return key && !orvane_core::url::may_carry_key(url);
}

}  // namespace

Dom ByoInfo::to_json() const {
  return Dom{{"base_url", base_url},
             {"model", model},
             {"has_key", has_key},
             {"external", external},
             {"configured", configured}};
}

Dom EndpointTest::to_json() const { return Dom{{"ok", ok}, {"code", code}, {"message", message}}; }

std::expected<ByoInfo, std::string> stored_byo_for(Platform& platform, std::string_view account) {
  const auto stored = creds::read(platform, account);
  if (!stored) return std::unexpected(refused(platform, stored.error()));
  if (!*stored) return ByoInfo{};
  ByoInfo info;
  info.base_url = Endpoint::normalise_base_url((*stored)->base_url);
  info.model = (*stored)->model;
  info.has_key = (*stored)->api_key.has_value();
  info.external = !is_loopback_url(info.base_url);
  info.configured = true;
  return info;
}

ByoInfo byo_info_for(Platform& platform, std::string_view account) {
  return stored_byo_for(platform, account).value_or(ByoInfo{});
}

std::expected<ByoInfo, std::string> save_byo_for(Platform& platform, std::string_view account,
                                                 std::string_view base_url, std::string_view model,
                                                 std::string_view key, bool clear_key, const Links& links) {
  std::string url = Endpoint::normalise_base_url(base_url);
  if (url.empty()) return std::unexpected("an endpoint needs a URL");
  if (auto problem = url_problem(url)) return std::unexpected(std::move(*problem));
  std::string name(orvane_core::unicode::trim(model));
  if (name.empty()) return std::unexpected("an endpoint needs a model name");
  if (!orvane_core::unicode::is_valid_utf8(name))
    return std::unexpected(
        "the model name is not valid UTF-8 text, so it would be stored changed; type it again");
  if (!clear_key)
    if (auto problem = key_problem(key)) return std::unexpected(std::move(*problem));

  // A keyring that cannot be read, or whose question was declined, stops the save here:
  // going on would ask again and could replace an endpoint it never saw.
  const auto read = creds::read(platform, account);
  if (!read) return std::unexpected(refused(platform, read.error()));
  const auto& held = *read;
  auto stored_key = key_to_store(url, key, clear_key, held);
  if (key_would_travel_in_clear(url, stored_key))
    return std::unexpected(
        "a key is sent only over https, or over http to this machine; use an https:// address or "
        "leave the key empty");
  creds::StoredEndpoint next{std::move(url), std::move(name), std::move(stored_key)};
  if (auto saved = creds::save(platform, account, next); !saved) {
    std::string why = refused(platform, saved.error());  // before the put-back calls reset it
    // The save deleted the old item before its add failed: put the old one
    // back so a refused edit does not also lose the working endpoint.
    if (held) (void)creds::save(platform, account, *held);
    return std::unexpected(std::move(why));
  }
  (void)linked::signal_settings_changed(links);
  return byo_info_for(platform, account);
}

std::expected<ByoInfo, std::string> clear_byo_for(Platform& platform, std::string_view account,
                                                  const Links& links) {
  if (auto cleared = creds::clear(platform, account); !cleared)
    return std::unexpected(refused(platform, cleared.error()));
  (void)linked::signal_settings_changed(links);
  return byo_info_for(platform, account);
}

EndpointTest test_byo_for(Platform& platform, std::string_view account) {
  const auto stored = creds::load(platform, account);
  if (!stored)
    return {false, "not_stored", orvane_core::i18n::tr("endpoint.not_stored", "nothing is stored yet")};
  EndpointInUse use = endpoint_in_use(*stored, kTestTimeoutMs);
  // Recognition is tested by what it will send: a short recording, not only the models list.
  const Reachability r = account == creds::kSttAccount
                             ? orvane_core::byo::SpeechEndpoint(std::move(use.endpoint)).reachable()
                             : orvane_core::byo::ByoRepair::create(std::move(use.endpoint), "").reachable();
  const std::string_view code = code_of(r.kind);
  std::string message = r.message();
  if (use.key_withheld) message = fmt::format("{} ({})", message, *use.key_withheld);
  return {code == "ok", std::string(code), std::move(message)};
}

}  // namespace orvane_app_lib
