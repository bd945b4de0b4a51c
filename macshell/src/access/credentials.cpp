/*
 * Stores an endpoint (base URL, model, optional API key) in the keychain as compact JSON, under a
 * fixed service name and a caller-chosen account. save removes any old item and then adds the new
 * one. read fetches the bytes, checks the UTF-8 and decodes them. It turns not-found and
 * unreadable data into an empty result and passes other keychain statuses up as errors. load
 * collapses every failure to nullopt.
 */
#include "orvane/macshell/credentials.hpp"

#include "orvane/core/json.hpp"
#include "orvane/core/unicode.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::credentials {

namespace json = orvane_core::json;
using platform::kErrSecItemNotFound;
using platform::kErrSecSuccess;

std::int32_t add(platform::Platform& platform, std::string_view account,
                 const std::vector<std::uint8_t>& bytes) {
  return platform.keychain().add(kService, account, bytes);
}

std::expected<std::vector<std::uint8_t>, std::int32_t> get(platform::Platform& platform,
                                                           std::string_view account) {
  auto read = platform.keychain().copy_matching(kService, account);
  if (read.status != kErrSecSuccess) return std::unexpected(read.status);
  // A success without data is reported as not found, so callers handle a single absent case.
  if (!read.data) return std::unexpected(kErrSecItemNotFound);
  return std::move(*read.data);
}

std::int32_t remove(platform::Platform& platform, std::string_view account) {
  return platform.keychain().remove(kService, account);
}

std::optional<std::string> last_failure(platform::Platform& platform) {
  return platform.keychain().last_failure();
}

std::string encode(const StoredEndpoint& endpoint) {
  // Inserted in sorted order: the writer keeps insertion order.
  json::Dom d = json::Dom::object();
  // A missing key is written as JSON null rather than left out; decode treats a non-string as no
  // key.
  d["api_key"] = endpoint.api_key ? json::Dom(*endpoint.api_key) : json::Dom(nullptr);
  d["base_url"] = endpoint.base_url;
  d["model"] = endpoint.model;
  return json::compact(d);
}

std::optional<StoredEndpoint> decode(std::string_view text) {
  auto value = json::parse(text);
  // Anything other than a JSON object, including text that does not parse, gives nullopt.
  if (!value || value->type != json::Value::Type::Object) return std::nullopt;
  auto string_member = [&](std::string_view key) -> const json::Value* {
    const auto* v = value->find(key);
    return v && v->type == json::Value::Type::String ? v : nullptr;
  };
  const auto* base_url = string_member("base_url");
  // base_url and model are required strings; a missing or non-string value rejects the whole
  // record.
  if (!base_url) return std::nullopt;
  const auto* model = string_member("model");
  if (!model) return std::nullopt;
  StoredEndpoint e{base_url->text, model->text, std::nullopt};
  // An empty key string is treated like null or missing: no API key.
  if (const auto* key = string_member("api_key"); key && !key->text.empty()) e.api_key = key->text;
  return e;
}

std::expected<std::optional<StoredEndpoint>, std::int32_t> read(platform::Platform& platform,
                                                                std::string_view account) {
  auto bytes = get(platform, account);
  if (!bytes) {
    // Not found is a normal empty result, not an error.
    if (bytes.error() == kErrSecItemNotFound) return std::nullopt;
    return std::unexpected(bytes.error());
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Invalid UTF-8 reads as no stored endpoint, as does JSON that decode rejects; only keychain
  // failures are errors.
  if (!orvane_core::unicode::is_valid_utf8(text)) return std::nullopt;
  return decode(text);
}

std::optional<StoredEndpoint> load(platform::Platform& platform, std::string_view account) {
  auto stored = read(platform, account);
  // Both keychain errors and an absent endpoint become nullopt.
  return stored ? *stored : std::nullopt;
}

std::expected<void, std::int32_t> save(platform::Platform& platform, std::string_view account,
                                       const StoredEndpoint& endpoint) {
  // An item that could not be deleted (a locked store whose question was declined) stays,
  // and the store is not asked a second time for the add.
  if (const auto removed = remove(platform, account);
      removed != kErrSecSuccess && removed != kErrSecItemNotFound)
    return std::unexpected(removed);
  const std::string text = encode(endpoint);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // If the add fails after the remove succeeded, the old item is already gone and nothing is
  // stored.
  if (const auto status = add(platform, account, bytes); status != kErrSecSuccess)
    return std::unexpected(status);
  return {};
}

std::expected<void, std::int32_t> clear(platform::Platform& platform, std::string_view account) {
  const auto status = remove(platform, account);
  // Clearing an account that has no item counts as success.
  if (status == kErrSecSuccess || status == kErrSecItemNotFound) return {};
  return std::unexpected(status);
}

}  // namespace orvane_macshell::credentials
