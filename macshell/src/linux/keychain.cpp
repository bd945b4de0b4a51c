/*
 * Keeps endpoint secrets in the desktop keyring through libsecret, under a schema keyed by service
 * and account strings, and answers with keychain status codes. Each public call clears its
 * thread's failure text, takes a ticket from calls_, then waits its turn on turn_. It checks the
 * ticket against declined_through_ with answered_by_decline before connecting. Reads search first
 * and unlock only the locked matches. add refuses an existing item and writes into the default
 * collection, creating one when the keyring has none. Every failure leaves a message that
 * last_failure returns on the same thread.
 */
#include "linux/keychain.hpp"

// The path calls tell a dismissed question from a failure; they are marked unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <fmt/format.h>

#include <memory>

namespace orvane_macshell::linux_desktop {

namespace {

using platform::KeychainRead;

const SecretSchema* schema() {
  // Two string attributes; the entry with a null name ends the attribute list, and the trailing
  // zero fields are libsecret's reserved ones.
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

// Takes ownership of error and frees it. A null error, or one with no message, still yields a
// text.
std::int32_t fail(GError* error) {
  t_failure =
      fmt::format("no keyring available: {}", error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return kErrSecNotAvailable;
}

// Reports the user-cancelled status and names, in the failure text, what did not happen.
std::int32_t declined(std::string_view consequence) {
  t_failure =
      fmt::format("the keyring stayed locked: its question was declined or closed, so {}", consequence);
  return kErrSecUserCanceled;
}

constexpr std::string_view kNotRead = "the stored endpoint could not be read";
constexpr std::string_view kNotStored = "nothing was stored";
constexpr std::string_view kNotRemoved = "nothing was removed";

struct Unref {
  // Deleter for GObject handles, so Owned releases them on every early return.
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

struct ItemList {
  GList* items = nullptr;
  // The list holds a reference to each item, and those references are dropped along with the list.
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct Attributes {
  GHashTable* table;
  Attributes(const std::string& service, const std::string& account)
      : table(secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(),
                                      nullptr)) {}
  ~Attributes() { g_hash_table_unref(table); }
};

// The keyring service, started by the bus when it is not running yet.
Owned<SecretService> connect(std::int32_t& status) {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  // status is set either way. On failure the handle is null and the caller returns status.
  status = s ? platform::kErrSecSuccess : fail(error);
  return Owned<SecretService>(s);
}

// Unlocks `objects` with one question at most; the status, declined when any stays locked.
std::int32_t unlock(SecretService* service, GList* objects, std::string_view consequence) {
  if (!objects) return platform::kErrSecSuccess;
  GError* error = nullptr;
  // unlocked counts only the objects now open: 1 unlocked out of 2 locked is reported as a
  // decline.
  const gint unlocked = secret_service_unlock_sync(service, objects, nullptr, nullptr, &error);
  if (error) return fail(error);
  if (unlocked < static_cast<gint>(g_list_length(objects))) return declined(consequence);
  return platform::kErrSecSuccess;
}

// The items of `service` and `account`, unlocked; the status says why not.
std::int32_t find_unlocked(SecretService* service, const std::string& svc, const std::string& acc,
                           ItemList& found, std::string_view consequence) {
  GError* error = nullptr;
  const Attributes attributes(svc, acc);
  // Found without unlocking: no question when there is nothing to open.
  found.items =
      secret_service_search_sync(service, schema(), attributes.table, SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return fail(error);
  // No match is not an error here. It is ItemNotFound, which add treats as room to store.
  if (!found.items) return platform::kErrSecItemNotFound;
  GList* locked = nullptr;
  for (GList* l = found.items; l; l = l->next)
    if (secret_item_get_locked(SECRET_ITEM(l->data))) locked = g_list_append(locked, l->data);
  const std::int32_t status = unlock(service, locked, consequence);
  g_list_free(locked);
  return status;
}

KeychainRead read_item(SecretService* service, const std::string& svc, const std::string& acc) {
  ItemList found;
  if (const auto status = find_unlocked(service, svc, acc, found, kNotRead);
      status != platform::kErrSecSuccess)
    return {status, std::nullopt};
  // When several items match, only the first is read.
  auto* item = SECRET_ITEM(found.items->data);
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return {fail(error), std::nullopt};
  SecretValue* value = secret_item_get_secret(item);
  // The bytes are copied before the value's reference is released.
  if (!value) return {platform::kErrSecItemNotFound, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  KeychainRead read{platform::kErrSecSuccess, std::vector<std::uint8_t>(bytes, bytes + length)};
  secret_value_unref(value);
  return read;
}

// The default collection, made when the keyring has none (its own question asks for the
// new keyring's password), unlocked.
std::int32_t open_default(SecretService* service, Owned<SecretCollection>& collection) {
  GError* error = nullptr;
  // An error fails the call. No error and no collection means the alias has nothing behind it, so
  // a collection is made.
  collection.reset(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                    SECRET_COLLECTION_NONE, nullptr, &error));
  if (error) return fail(error);
  if (!collection) {
    GHashTable* properties = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                   reinterpret_cast<GDestroyNotify>(g_variant_unref));
    // The table does not free this key, which is a literal; only the variant values are
    // unreferenced.
    g_hash_table_insert(properties, const_cast<gchar*>("org.freedesktop.Secret.Collection.Label"),
                        g_variant_ref_sink(g_variant_new_string("Login")));
    gchar* path = secret_service_create_collection_dbus_path_sync(
        service, properties, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
    g_hash_table_unref(properties);
    if (error) return fail(error);
    // A dismissed question makes no collection: its path is "/".
    const bool made = path && std::string_view(path) != "/";
    if (!made) {
      g_free(path);
      return declined(kNotStored);
    }
    collection.reset(
        secret_collection_new_for_dbus_path_sync(service, path, SECRET_COLLECTION_NONE, nullptr, &error));
    g_free(path);
    if (error) return fail(error);
  }
  if (!secret_collection_get_locked(collection.get())) return platform::kErrSecSuccess;
  // A one-node list on the stack: unlock reads it but neither keeps nor frees it.
  GList one{collection.get(), nullptr, nullptr};
  return unlock(service, &one, kNotStored);
}

}  // namespace

void SecretServiceKeychain::settle(std::int32_t status) {
  // Only a decline is recorded. calls_ counts every call started so far, including calls still
  // waiting on turn_.
  if (status == kErrSecUserCanceled) declined_through_ = calls_.load();
}

std::int32_t SecretServiceKeychain::add(std::string_view service, std::string_view account,
                                        const std::vector<std::uint8_t>& data) {
  t_failure.reset();
  // The ticket is taken before the lock, so calls queued behind a question can be compared with
  // the count recorded when it was declined.
  const std::uint64_t ticket = ++calls_;
  std::lock_guard turn(turn_);
  if (answered_by_decline(ticket)) return declined(kNotStored);
  const std::string svc(service), acc(account);
  std::int32_t status = platform::kErrSecSuccess;
  auto keyring = connect(status);
  if (!keyring) return status;
  // SecItemAdd never overwrites: an existing item is a duplicate.
  status = read_item(keyring.get(), svc, acc).status;
  // An item that is found and readable already exists, so this is a duplicate even when its data
  // differs.
  if (status == platform::kErrSecSuccess) return platform::kErrSecDuplicateItem;
  if (status != platform::kErrSecItemNotFound) {
    settle(status);
    // A declined read is reported as a store not made, and the failure text names that
    // consequence.
    return status == kErrSecUserCanceled ? declined(kNotStored) : status;
  }
  Owned<SecretCollection> collection;
  status = open_default(keyring.get(), collection);
  // settle also covers the question from open_default, including a declined request to make a new
  // keyring.
  settle(status);
  if (status != platform::kErrSecSuccess) return status;
  // The bytes are stored unchanged, with the content type application/json.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                        static_cast<gssize>(data.size()), "application/json");
  // The label shown in keyring tools: account "me" and service "api" give "me (api)".
  const std::string label = fmt::format("{} ({})", acc, svc);
  const Attributes attributes(svc, acc);
  GError* error = nullptr;
  SecretItem* item = secret_item_create_sync(collection.get(), schema(), attributes.table, label.c_str(),
                                             value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
  secret_value_unref(value);
  // item is null on failure, and fail takes the error.
  if (!item) return fail(error);
  g_object_unref(item);
  return platform::kErrSecSuccess;
}

KeychainRead SecretServiceKeychain::copy_matching(std::string_view service, std::string_view account) {
  t_failure.reset();
  const std::uint64_t ticket = ++calls_;
  std::lock_guard turn(turn_);
  if (answered_by_decline(ticket)) return {declined(kNotRead), std::nullopt};
  std::int32_t status = platform::kErrSecSuccess;
  auto keyring = connect(status);
  if (!keyring) return {status, std::nullopt};
  KeychainRead read = read_item(keyring.get(), std::string(service), std::string(account));
  // A decline while unlocking is recorded for the calls queued behind this one.
  settle(read.status);
  return read;
}

std::int32_t SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
  t_failure.reset();
  const std::uint64_t ticket = ++calls_;
  std::lock_guard turn(turn_);
  if (answered_by_decline(ticket)) return declined(kNotRemoved);
  std::int32_t status = platform::kErrSecSuccess;
  auto keyring = connect(status);
  if (!keyring) return status;
  ItemList found;
  status = find_unlocked(keyring.get(), std::string(service), std::string(account), found, kNotRemoved);
  settle(status);
  if (status != platform::kErrSecSuccess) return status;
  // Every matching item is deleted. A failure on one stops the loop, and later items stay in
  // place.
  for (GList* l = found.items; l; l = l->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error)) return fail(error);
  }
  return platform::kErrSecSuccess;
}

// Each thread sees only what its own last call left, and a call that succeeded leaves nothing.
std::optional<std::string> SecretServiceKeychain::last_failure() { return t_failure; }

}  // namespace orvane_macshell::linux_desktop
