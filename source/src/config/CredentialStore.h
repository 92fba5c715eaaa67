#pragma once
// Where the window keeps device logins between the dialog that asks for them and the runs and
// device actions that use them.
//
// `CredentialStore` is the small interface the window talks to. `KeyringCredentialStore` is
// the desktop's: every login is kept in this process's memory for the session, and, when the
// user asks to remember it, in the desktop's Secret Service as one item per device MAC (it
// survives the program and is found by the next window). Where no Secret Service runs, it
// keeps logins for the session only and says so (`canRemember`). `SessionCredentialStore`
// keeps them in memory only.
//
// A login is never written to the settings store, a log or a report; nothing here prints it.
// GUI thread only (calls into the Secret Service block until it answers).
#include <map>
#include <optional>
#include <string>

#include "source/src/config/DeviceCredentials.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The login kept for the device, from this session or remembered; none when there is none.
  virtual std::optional<DeviceCredentials> find(const MacAddress& mac) = 0;

  // Keeps the login for this session and, with `remember`, on this PC as well. False when it
  // was to be remembered and could not be (`error` says why); it is kept for the session then.
  virtual bool keep(const MacAddress& mac, const DeviceCredentials& login, bool remember,
                    std::string* error = nullptr) = 0;

  // Whether `remember` can reach a store that outlives the program; `why` says why not.
  virtual bool canRemember(std::string* why = nullptr) = 0;
};

class SessionCredentialStore : public CredentialStore {
 public:
  std::optional<DeviceCredentials> find(const MacAddress& mac) override;
  bool keep(const MacAddress& mac, const DeviceCredentials& login, bool remember,
            std::string* error) override;
  bool canRemember(std::string* why) override;

 private:
  std::map<MacAddress, DeviceCredentials> session_;
};

class KeyringCredentialStore : public CredentialStore {
 public:
  std::optional<DeviceCredentials> find(const MacAddress& mac) override;
  bool keep(const MacAddress& mac, const DeviceCredentials& login, bool remember,
            std::string* error) override;
  // Asks the Secret Service once; the answer holds for the store's life.
  bool canRemember(std::string* why) override;

 private:
  SessionCredentialStore session_;
  std::optional<bool> available_;
  std::string unavailableWhy_;
};

}  // namespace lanvo
