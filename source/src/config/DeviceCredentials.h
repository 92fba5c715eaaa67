#pragma once
// DeviceCredentials: the user name and password a device logs in with, and how they go into
// the device's URL parts.
//
// The protocol library reads them back out of the URL text (user up to ':' or '@', at most 19
// bytes; password up to the first '@', at most 43 bytes) and cuts longer ones silently, so
// they are checked here first and refused with a reason instead. The URL form has no escapes
// the library would undo: a '@' in the password, and ':', '@' or '/' in the user name, cannot
// be carried and are refused; a ':' in the password can (the first ':' ends the user name).
// Control characters are refused in both: a NUL would end the URL text early.
//
//   DeviceCredentials login{"installer", "s3cret"};
//   if (std::string why = credentialsProblem(login); !why.empty()) { /* tell the user */ }
//   UrlParts parts = deviceUrlParts(entry, &login);   // http://installer:s3cret@10.0.0.5:80
//
// Plain values and pure functions; any thread. Never print a DeviceCredentials: the messages
// below name lengths and characters, never the password itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "source/src/config/UrlParts.h"

namespace lanvo {

struct DeviceCredentials {
  std::string user;      // UTF-8; empty: the device's default user
  std::string password;  // UTF-8; may be empty

  bool operator==(const DeviceCredentials&) const = default;
};

inline constexpr std::size_t kMaxUserBytes = 19;
inline constexpr std::size_t kMaxPasswordBytes = 43;

// Why these credentials cannot reach a device intact, in plain words; empty when they can.
std::string credentialsProblem(const DeviceCredentials& credentials);

// The user a device of this class logs in with when none is given: "techuser" for class 4,
// else the library's default.
std::string defaultUserFor(std::int32_t deviceClass);

// Puts the credentials into `parts` (an empty user becomes the class's default user, so that
// a password has a user to stand after). Only for credentials without a problem.
void applyCredentials(UrlParts& parts, const DeviceCredentials& credentials,
                      std::int32_t deviceClass);

}  // namespace lanvo
