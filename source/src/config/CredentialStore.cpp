#include "source/src/config/CredentialStore.h"

#include "platform/SecretService.h"

namespace lanvo {

std::optional<DeviceCredentials> SessionCredentialStore::find(const MacAddress& mac) {
  const auto it = session_.find(mac);
  if (it == session_.end()) return std::nullopt;
  return it->second;
}

bool SessionCredentialStore::keep(const MacAddress& mac, const DeviceCredentials& login,
                                  bool remember, std::string* error) {
  session_[mac] = login;
  if (remember && error != nullptr) *error = "no keyring is running";
  return !remember;
}

bool SessionCredentialStore::canRemember(std::string* why) {
  if (why != nullptr) *why = "no keyring is running";
  return false;
}

std::optional<DeviceCredentials> KeyringCredentialStore::find(const MacAddress& mac) {
  if (auto kept = session_.find(mac)) return kept;
  if (!canRemember(nullptr)) return std::nullopt;
  const std::optional<platform::secrets::Login> stored = platform::secrets::lookup(mac.toString());
  if (!stored) return std::nullopt;
  DeviceCredentials login{stored->user, stored->password};
  // Items are ours, but the keyring is the user's to edit: one the URL cannot carry is unused.
  if (!credentialsProblem(login).empty()) return std::nullopt;
  session_.keep(mac, login, false, nullptr);
  return login;
}

bool KeyringCredentialStore::keep(const MacAddress& mac, const DeviceCredentials& login,
                                  bool remember, std::string* error) {
  session_.keep(mac, login, false, nullptr);
  if (!remember) return true;
  if (!canRemember(error)) return false;
  return platform::secrets::store(mac.toString(), login.user, login.password, error);
}

bool KeyringCredentialStore::canRemember(std::string* why) {
  if (!available_) available_ = platform::secrets::available(&unavailableWhy_);
  if (!*available_ && why != nullptr) *why = unavailableWhy_;
  return *available_;
}

}  // namespace lanvo
