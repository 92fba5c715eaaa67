/*
 * Keeps device logins in the desktop's keyring through libsecret's blocking calls. Each public
 * operation first checks that a session bus is known, then calls libsecret and turns a GError into
 * words for the caller. Both lookups get a list of items, let readItems copy them into logins and
 * free the list themselves. Apart from the constant schema no state is kept between calls.
 */
#include "platform/SecretService.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

namespace platform::secrets {

namespace {

// The static lives as long as the process, so the pointer stays valid for every call. The entry
// with the null name ends the attribute list. With SECRET_SCHEMA_NONE libsecret matches the schema
// name as well, so a search finds only items stored under it.
const SecretSchema* schema() {
  static const SecretSchema s = {kSchemaName,
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"mac", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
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

// Takes the error's words and frees it; false for convenience.
bool take(GError* error, std::string* out) {
  // Without an error `out` keeps what it held.
  if (error != nullptr) {
    if (out != nullptr) *out = error->message;
    g_error_free(error);
  }
  return false;
}

}  // namespace

// Without a bus named or standard, GLib would try to launch one of its own, which would
// outlive us.
bool sessionBusKnown() {
  // A named address wins; otherwise the socket $XDG_RUNTIME_DIR/bus must exist. An empty variable
  // counts as unset, and the error_code form of exists() gives false instead of throwing.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::exists(std::string(runtime) + "/bus", ec);
}

bool available(std::string* why) {
  if (!sessionBusKnown()) {
    if (why != nullptr) *why = "no session bus";
    return false;
  }
  GError* error = nullptr;
  // Opening a session needs an answer from the service, so a non-null result shows that it is
  // there. The reference is ours and is dropped at once.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return take(error, why);
  g_object_unref(service);
  return true;
}

namespace {

// A missing attribute becomes an empty string, because a std::string must not be built from a null
// pointer.
const gchar* attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const gchar*>(g_hash_table_lookup(attributes, name));
  return value != nullptr ? value : "";
}

// The items of a search, each with its MAC and login; an item whose secret cannot be read
// (still locked) ends the search with the reason.
std::optional<std::vector<std::pair<std::string, Login>>> readItems(GList* items,
                                                                    std::string* errorText) {
  std::vector<std::pair<std::string, Login>> found;
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = static_cast<SecretRetrievable*>(at->data);
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    GError* error = nullptr;
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
    bool ok = value != nullptr;
    if (value != nullptr) {
      // The text belongs to `value`, so it is copied into the Login before the unref. A secret
      // that is not text gives null here: that item is left out, but the search goes on.
      const gchar* text = secret_value_get_text(value);
      if (text != nullptr && attributes != nullptr)
        found.push_back({attribute(attributes, "mac"),
                         Login{attribute(attributes, "user"), text,
                               attribute(attributes, "address"), attribute(attributes, "type")}});
      secret_value_unref(value);
    } else {
      take(error, errorText);
    }
    if (attributes != nullptr) g_hash_table_unref(attributes);
    // Tested only after the attributes are released, so both outcomes free them. The logins found
    // so far are discarded too.
    if (!ok) return std::nullopt;
  }
  return found;
}

}  // namespace

std::optional<Login> lookup(const std::string& mac, std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return std::nullopt;
  }
  GError* error = nullptr;
  // The search goes by MAC alone, since the caller does not know the user name. The last nullptr
  // ends the attribute pairs.
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
      nullptr, &error, "mac", mac.c_str(), nullptr);
  if (error != nullptr) {
    take(error, errorText);
    return std::nullopt;
  }
  // The first item only: store() keeps one per device.
  GList* rest = items != nullptr ? items->next : nullptr;
  // Cutting the list after its first item keeps an unreadable second one from failing the lookup.
  // Both halves are then freed separately.
  if (rest != nullptr) {
    items->next = nullptr;
    rest->prev = nullptr;
  }
  auto read = readItems(items, errorText);
  g_list_free_full(items, g_object_unref);
  g_list_free_full(rest, g_object_unref);
  // An empty result leaves the error text alone, which tells "none stored" from a failure.
  if (!read || read->empty()) return std::nullopt;
  return read->front().second;
}

std::optional<std::vector<std::pair<std::string, Login>>> lookupAll(std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return std::nullopt;
  }
  GError* error = nullptr;
  // No attribute pairs are given, so the schema name alone selects the items. Without
  // SECRET_SEARCH_ALL libsecret would return one item at most.
  GList* items = secret_password_search_sync(
      schema(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS |
                                     SECRET_SEARCH_UNLOCK),
      nullptr, &error, nullptr);
  if (error != nullptr) {
    take(error, errorText);
    return std::nullopt;
  }
  auto read = readItems(items, errorText);
  g_list_free_full(items, g_object_unref);
  return read;
}

// libsecret overwrites an item only when all its attributes are equal, so a changed address or
// type would also leave a second item without the clear.
bool store(const std::string& mac, const Login& login, std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return false;
  }
  // An item with another user would stand beside the new one: one item per device.
  if (!clear(mac, errorText)) return false;
  GError* error = nullptr;
  const std::string label = "Lanvo device login " + mac;
  if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  login.password.c_str(), nullptr, &error, "mac", mac.c_str(),
                                  "user", login.user.c_str(), "address", login.address.c_str(),
                                  "type", login.type.c_str(), nullptr))
    return take(error, errorText);
  return true;
}

bool clear(const std::string& mac, std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return false;
  }
  GError* error = nullptr;
  // The call's own result is also false when nothing matched, so only `error` tells a failure.
  secret_password_clear_sync(schema(), nullptr, &error, "mac", mac.c_str(), nullptr);
  if (error != nullptr) return take(error, errorText);
  return true;
}

}  // namespace platform::secrets
