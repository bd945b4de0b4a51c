#include "linux/keychain.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

namespace orvane_macshell::linux_desktop {

namespace {

using platform::KeychainRead;

const SecretSchema* schema() {
  static const SecretSchema s = {"org.orvane.Endpoint",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Per thread, like the status the caller is about to report.
thread_local std::optional<std::string> t_failure;

std::int32_t fail(GError* error) {
  t_failure =
      fmt::format("no keyring available: {}", error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return kErrSecNotAvailable;
}

}  // namespace

std::int32_t SecretServiceKeychain::add(std::string_view service, std::string_view account,
                                        const std::vector<std::uint8_t>& data) {
  t_failure.reset();
  const std::string svc(service), acc(account);
  // SecItemAdd never overwrites: an existing item is a duplicate.
  auto existing = copy_matching(service, account);
  if (existing.status == platform::kErrSecSuccess) return platform::kErrSecDuplicateItem;
  if (existing.status != platform::kErrSecItemNotFound) return existing.status;
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                        static_cast<gssize>(data.size()), "application/json");
  const std::string label = fmt::format("{} ({})", acc, svc);
  GError* error = nullptr;
  const gboolean ok =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                        &error, "service", svc.c_str(), "account", acc.c_str(), nullptr);
  secret_value_unref(value);
  if (!ok) return fail(error);
  return platform::kErrSecSuccess;
}

KeychainRead SecretServiceKeychain::copy_matching(std::string_view service, std::string_view account) {
  t_failure.reset();
  const std::string svc(service), acc(account);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", svc.c_str(),
                                                          "account", acc.c_str(), nullptr);
  if (error) return {fail(error), std::nullopt};
  if (!value) return {platform::kErrSecItemNotFound, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  KeychainRead read{platform::kErrSecSuccess, std::vector<std::uint8_t>(bytes, bytes + length)};
  secret_value_unref(value);
  return read;
}

std::int32_t SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
  t_failure.reset();
  const std::string svc(service), acc(account);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", svc.c_str(),
                                                      "account", acc.c_str(), nullptr);
  if (error) return fail(error);
  return removed ? platform::kErrSecSuccess : platform::kErrSecItemNotFound;
}

std::optional<std::string> SecretServiceKeychain::last_failure() { return t_failure; }

}  // namespace orvane_macshell::linux_desktop
