#include "source/src/config/CredentialStore.h"

#include "platform/SecretService.h"

namespace lanvo {

std::optional<KeptLogin> SessionCredentialStore::find(const MacAddress& mac) {
  std::lock_guard lock(mutex_);
  const auto it = session_.find(mac);
  if (it == session_.end()) return std::nullopt;
  return it->second;
}

bool SessionCredentialStore::loadRemembered(std::string* error) {
  if (error != nullptr) *error = "no keyring is running";
  return false;
}

bool SessionCredentialStore::keep(const MacAddress& mac, const KeptLogin& login, bool remember,
                                  std::string* error) {
  std::lock_guard lock(mutex_);
  session_[mac] = login;
  if (remember && error != nullptr) *error = "no keyring is running";
  return !remember;
}

bool SessionCredentialStore::forget(const MacAddress& mac, std::string*) {
  std::lock_guard lock(mutex_);
  session_.erase(mac);
  return true;
}

void SessionCredentialStore::moved(const MacAddress& mac, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = session_.find(mac);
  if (it != session_.end()) it->second.address = address;
}

bool SessionCredentialStore::canRemember(std::string* why) {
  if (why != nullptr) *why = "no keyring is running";
  return false;
}

std::optional<KeptLogin> KeyringCredentialStore::find(const MacAddress& mac) {
  if (auto kept = session_.find(mac)) return kept;
  std::lock_guard lock(mutex_);
  const auto it = remembered_.find(mac);
  if (it == remembered_.end()) return std::nullopt;
  return it->second;
}

bool KeyringCredentialStore::remembers() const { return platform::secrets::sessionBusKnown(); }

bool KeyringCredentialStore::loadRemembered(std::string* error) {
  std::map<MacAddress, KeptLogin> read;
  bool ok = canRemember(error);
  if (ok) {
    const auto items = platform::secrets::lookupAll(error);
    ok = items.has_value();
    if (ok) {
      for (const auto& [macText, item] : *items) {
        const MacAddress mac = MacAddress::fromText(macText);
        KeptLogin kept{{item.user, item.password}, item.address, item.type};
        // Items are ours, but the keyring is the user's to edit: one the URL cannot carry, or
        // of no usable MAC, is unused.
        if (mac.isZero() || !credentialsProblem(kept.login).empty()) continue;
        read.emplace(mac, std::move(kept));
      }
    }
  }
  // A refusal leaves nothing read: no device of this run gets a remembered login, and the
  // keyring is not asked again before the next load.
  std::lock_guard lock(mutex_);
  remembered_ = std::move(read);
  return ok;
}

bool KeyringCredentialStore::keep(const MacAddress& mac, const KeptLogin& login, bool remember,
                                  std::string* error) {
  session_.keep(mac, login, false, nullptr);
  if (!canRemember(error)) return !remember;
  {
    std::lock_guard lock(mutex_);
    if (remember) remembered_[mac] = login;
    else remembered_.erase(mac);
  }
  if (!remember) return platform::secrets::clear(mac.toString(), error);
  return platform::secrets::store(
      mac.toString(), {login.login.user, login.login.password, login.address, login.type}, error);
}

bool KeyringCredentialStore::forget(const MacAddress& mac, std::string* error) {
  session_.forget(mac, nullptr);
  {
    std::lock_guard lock(mutex_);
    remembered_.erase(mac);
  }
  if (!canRemember(nullptr)) return true;  // nothing can be remembered, so nothing is
  return platform::secrets::clear(mac.toString(), error);
}

void KeyringCredentialStore::moved(const MacAddress& mac, const std::string& address) {
  session_.moved(mac, address);
  std::optional<KeptLogin> item;
  {
    std::lock_guard lock(mutex_);
    const auto it = remembered_.find(mac);
    if (it == remembered_.end() || it->second.address == address) return;
    it->second.address = address;
    item = it->second;
  }
  platform::secrets::store(mac.toString(),
                           {item->login.user, item->login.password, item->address, item->type});
}

bool KeyringCredentialStore::canRemember(std::string* why) {
  std::unique_lock lock(mutex_);
  if (!available_) {
    lock.unlock();  // the question may take the bus's time-out; find() must not wait for it
    std::string unavailableWhy;
    const bool available = platform::secrets::available(&unavailableWhy);
    lock.lock();
    if (!available_) {
      available_ = available;
      unavailableWhy_ = std::move(unavailableWhy);
    }
  }
  if (!*available_ && why != nullptr) *why = unavailableWhy_;
  return *available_;
}

}  // namespace lanvo
