#pragma once
// The device login of the commands that log in to a device (configure, request):
// --user NAME and --password-file FILE (the file's first line; the file must be private to
// its owner), or the environment variable LANVO_PASSWORD. A password never stands on the
// command line itself, where every user of the machine could read it.
//
//   LoginOptions o;  o.user = "installer";  o.passwordFile = "cam.pw";
//   LoginResult got = resolveLogin(o, std::getenv("LANVO_PASSWORD"));
//   if (!got.ok()) { err << "lanvo-cli: " << got.error; return ExitUsage; }   // nothing sent
//
// Pure except for reading the password file.
#include <optional>
#include <string>

#include "source/src/config/DeviceCredentials.h"

namespace lanvo::cli {

struct LoginOptions {
  std::optional<std::string> user;  // --user
  std::string passwordFile;         // --password-file; empty: not given
  // --allow-plain-login: a device that asks for the password in plain text (it knows no
  // challenge) gets it; without, such a device fails and the password is not sent.
  bool allowPlainLogin = false;
};

struct LoginResult {
  // None: neither a user nor a password was given; the devices keep their default login.
  std::optional<DeviceCredentials> credentials;
  std::string error;  // plain words (never the password); empty when usable
  bool ok() const { return error.empty(); }
};

// The password comes from the file when one is given, else from `environmentPassword` (the
// value of LANVO_PASSWORD, null or empty when unset). Checks the result against the device
// limits (credentialsProblem).
LoginResult resolveLogin(const LoginOptions& options, const char* environmentPassword);

// The longest first line read from a password file; anything longer is refused by the limit.
inline constexpr std::size_t kPasswordFileLineBytes = 4096;

}  // namespace lanvo::cli
