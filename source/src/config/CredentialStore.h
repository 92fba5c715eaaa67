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
// The remembered logins are read by `loadRemembered`, one search for all of them, which a
// run calls once, off the GUI thread: the keyring may be locked and show its unlock prompt,
// and a prompt the user cancels is not shown again for every device. `find` never waits on
// the keyring; it answers from this session's logins and from what the last load read.
//
// Each login carries where the device was when it was kept (its address and type): a device
// that answers elsewhere or as another type may be another host claiming its MAC, and the
// window asks before it sends such a login.
//
// A login is never written to the settings store, a log or a report; nothing here prints it.
// Thread-safe: `loadRemembered` may run on a thread of its own while the GUI thread calls the
// rest (keep, forget and canRemember talk to the Secret Service and block until it answers).
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "source/src/config/DeviceCredentials.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

// A login and the device it was kept for.
struct KeptLogin {
  DeviceCredentials login;
  std::string address;  // the device's address then, as a dotted quad; empty: not known
  std::string type;     // its type text then (UTF-8); empty: not known
  bool operator==(const KeptLogin&) const = default;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The login kept for the device, from this session or remembered (as the last
  // loadRemembered read it); none when there is none. Never waits on the keyring.
  virtual std::optional<KeptLogin> find(const MacAddress& mac) = 0;

  // Reads every remembered login in one search; blocks on the keyring (and its unlock
  // prompt). A refusal (the prompt cancelled, the service gone) leaves none read until the
  // next call: once per run, off the GUI thread. False with `error` when nothing could be read.
  virtual bool loadRemembered(std::string* error = nullptr) = 0;
  // Whether loadRemembered may find anything (a keyring may run); cheap, any thread.
  virtual bool remembers() const = 0;

  // Keeps the login for this session and, with `remember`, on this PC as well; without, a
  // login remembered earlier for the device is removed. False when that could not be done
  // (`error` says why); the login is kept for the session then.
  virtual bool keep(const MacAddress& mac, const KeptLogin& login, bool remember,
                    std::string* error = nullptr) = 0;

  // Forgets the device's login: this session's and the remembered one. False with `error`
  // when the remembered one could not be removed.
  virtual bool forget(const MacAddress& mac, std::string* error = nullptr) = 0;

  // A run with the device's kept login gave it another address: the login follows it (the
  // remembered item too, when there is one), so that the next run does not ask about it.
  // Talks to the keyring: off the GUI thread.
  virtual void moved(const MacAddress& mac, const std::string& address) = 0;

  // Whether `remember` can reach a store that outlives the program; `why` says why not.
  virtual bool canRemember(std::string* why = nullptr) = 0;
};

class SessionCredentialStore : public CredentialStore {
 public:
  std::optional<KeptLogin> find(const MacAddress& mac) override;
  bool loadRemembered(std::string* error) override;
  bool remembers() const override { return false; }
  bool keep(const MacAddress& mac, const KeptLogin& login, bool remember,
            std::string* error) override;
  bool forget(const MacAddress& mac, std::string* error) override;
  void moved(const MacAddress& mac, const std::string& address) override;
  bool canRemember(std::string* why) override;

 private:
  std::mutex mutex_;
  std::map<MacAddress, KeptLogin> session_;
};

class KeyringCredentialStore : public CredentialStore {
 public:
  std::optional<KeptLogin> find(const MacAddress& mac) override;
  bool loadRemembered(std::string* error) override;
  bool remembers() const override;
  bool keep(const MacAddress& mac, const KeptLogin& login, bool remember,
            std::string* error) override;
  bool forget(const MacAddress& mac, std::string* error) override;
  void moved(const MacAddress& mac, const std::string& address) override;
  // Asks the Secret Service once; the answer holds for the store's life.
  bool canRemember(std::string* why) override;

 private:
  SessionCredentialStore session_;
  std::mutex mutex_;                            // guards what follows
  std::map<MacAddress, KeptLogin> remembered_;  // as the last load read them
  std::optional<bool> available_;
  std::string unavailableWhy_;
};

}  // namespace lanvo
