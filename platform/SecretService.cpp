/*
 * Stores, finds and removes device logins through libsecret's blocking calls. Each public function
 * first checks for a session bus, so GLib is not reached without one. Searching and clearing match
 * on the MAC alone, while storing also writes the user name, which is why a store begins with a
 * clear. Failures travel as a GError into one helper that hands its words to the caller and frees
 * it. The only shared state is the constant schema.
 */
#include "platform/SecretService.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

namespace platform::secrets {

namespace {

const SecretSchema* schema() {
  // Static because callers keep using the returned pointer. The entry with a null name ends the
  // attribute list, and SECRET_SCHEMA_NONE makes searches match the schema name too.
  static const SecretSchema s = {kSchemaName,
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"mac", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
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
  // With no error the caller's text stays untouched, but the result is still false.
  if (error != nullptr) {
    if (out != nullptr) *out = error->message;
    g_error_free(error);
  }
  return false;
}

// A session bus we may talk to: named in the environment, or the user's standard one. Without
// either, GLib would try to launch a bus of its own, which would outlive us.
bool sessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as unset.
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // With an error code, exists answers false on a failed check instead of throwing.
  std::error_code ec;
  return runtime != nullptr && *runtime != '\0' &&
         std::filesystem::exists(std::string(runtime) + "/bus", ec);
}

}  // namespace

bool available(std::string* why) {
  if (!sessionBusKnown()) {
    if (why != nullptr) *why = "no session bus";
    return false;
  }
  GError* error = nullptr;
  // Asking for an open session makes this a real exchange with the service, not just a look at the
  // bus. The returned reference is ours to drop.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return take(error, why);
  g_object_unref(service);
  return true;
}

std::optional<Login> lookup(const std::string& mac, std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return std::nullopt;
  }
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL at most one item comes back. The null after the MAC ends the
  // variable argument list.
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
      nullptr, &error, "mac", mac.c_str(), nullptr);
  // An empty list also means that nothing is stored, so the error decides, not the list.
  if (error != nullptr) {
    take(error, errorText);
    return std::nullopt;
  }
  std::optional<Login> found;
  if (items != nullptr) {
    auto* item = static_cast<SecretRetrievable*>(items->data);
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
    if (value != nullptr) {
      const gchar* text = secret_value_get_text(value);
      // This pointer belongs to the attribute table and the text to the secret value; Login copies
      // both before they are released below.
      const auto* user = static_cast<const gchar*>(g_hash_table_lookup(attributes, "user"));
      // The text is null when the secret is not plain text; the result then stays empty with no
      // error words. A missing user name becomes an empty one.
      if (text != nullptr) found = Login{user != nullptr ? user : "", text};
      secret_value_unref(value);
    } else {
      take(error, errorText);
    }
    if (attributes != nullptr) g_hash_table_unref(attributes);
  }
  // Drops the reference on each item along with the list; a null list is fine.
  g_list_free_full(items, g_object_unref);
  return found;
}

bool store(const std::string& mac, const std::string& user, const std::string& password,
           std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return false;
  }
  // An item with another user would stand beside the new one: one item per device.
  if (!clear(mac, errorText)) return false;
  GError* error = nullptr;
  const std::string label = "Lanvo device login " + mac;
  if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  password.c_str(), nullptr, &error, "mac", mac.c_str(), "user",
                                  user.c_str(), nullptr))
    return take(error, errorText);
  return true;
}

bool clear(const std::string& mac, std::string* errorText) {
  if (!sessionBusKnown()) {
    if (errorText != nullptr) *errorText = "no session bus";
    return false;
  }
  GError* error = nullptr;
  // The return value is ignored because it is false both on failure and when nothing matched; only
  // the error tells them apart.
  secret_password_clear_sync(schema(), nullptr, &error, "mac", mac.c_str(), nullptr);
  if (error != nullptr) return take(error, errorText);
  return true;
}

}  // namespace platform::secrets
