/*
 * Builds one login from the options and the environment, ending in credentials, an error or
 * neither. A named password file decides alone: when reading it fails, the error is returned and
 * the environment is not tried.
 */
#include "tools/cli/LoginOptions.h"

#include "platform/PrivateFile.h"

namespace lanvo::cli {

LoginResult resolveLogin(const LoginOptions& options, const char* environmentPassword) {
  LoginResult r;
  std::optional<std::string> password;
  if (!options.passwordFile.empty()) {
    platform::PrivateLine read =
        platform::readPrivateFirstLine(options.passwordFile, kPasswordFileLineBytes);
    if (read.status != platform::PrivateLine::Status::Ok) {
      r.error = read.message;
      return r;
    }
    password = std::move(read.line);
  } else if (environmentPassword != nullptr && *environmentPassword != '\0') {
    password = environmentPassword;
  }
  if (!options.user && !password) return r;
  // A user without a password, or the reverse, goes on with the other half empty;
  // credentialsProblem decides whether that will do.
  DeviceCredentials credentials{options.user.value_or(""), password.value_or("")};
  if (std::string why = credentialsProblem(credentials); !why.empty()) {
    r.error = "the device login cannot be used: " + why;
    return r;
  }
  r.credentials = std::move(credentials);
  return r;
}

}  // namespace lanvo::cli
