#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet ...) through libsecret: one item per
// device login, found by the device's MAC address, in the collection the desktop uses by
// default. The item's attributes are the MAC, the user name and the device's address and type
// when the login was saved (none is secret); the password is the item's secret.
//
//   std::string why;
//   if (platform::secrets::available(&why)) platform::secrets::store("00-1b-...", "installer", pw,
//   &why);
//
// Without a session bus nothing is tried (so no bus is ever launched for us), and a bus
// without the service answers "not available". Calls block until the service answers (the
// bus's time-out bounds them); the desktop may show its own unlock prompt meanwhile. Errors
// come back as words from the service, which never contain the secret. Any thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::secrets {

// The schema name our items carry (libsecret stores it as the attribute "xdg:schema").
inline constexpr const char* kSchemaName = "org.lanvo.DeviceLogin";

// Whether there is a session bus to ask (named in the environment, or the user's standard
// one); nothing is sent. Without one nothing here is tried, so no bus is launched for us.
bool sessionBusKnown();

// Whether a Secret Service answers on the session bus; `why` gets the reason when not.
bool available(std::string* why = nullptr);

struct Login {
  std::string user;
  std::string password;
  // Where the device was when its login was saved (empty for items saved without them).
  std::string address;
  std::string type;
};

// The stored login of the device with this MAC text; none when there is none or the service
// cannot be reached (`error` then says why).
std::optional<Login> lookup(const std::string& mac, std::string* error = nullptr);

// Every stored login of ours, by MAC text, in one search (one unlock prompt at most). None
// when the service cannot be reached or the user refused to unlock it (`error` says why).
std::optional<std::vector<std::pair<std::string, Login>>> lookupAll(std::string* error = nullptr);

// Replaces the device's stored login. False with `error` set when it was not stored.
bool store(const std::string& mac, const Login& login, std::string* error = nullptr);

// Removes the device's stored login (none stored is no error).
bool clear(const std::string& mac, std::string* error = nullptr);

}  // namespace platform::secrets
