#pragma once
// UrlParts: the six parts of a device URL (scheme, user, password, host, port, path) with
// split and join.
//
// The Apply command builds each device's URL from parts; a configuration job splits it again
// to swap the host for the device's new address. Plain value; no locking.
//
//   UrlParts u = UrlParts::split("http://techuser@192.168.0.30:80");
//   u.host = "192.168.0.99";
//   u.join();   // "http://techuser@192.168.0.99:80"
#include <string>
#include <string_view>

namespace lanvo {

struct UrlParts {
  std::string scheme;
  std::string user;
  std::string password;
  std::string host;
  std::string port;
  std::string path;  // starts with '/' when not empty

  // scheme "://" (when a scheme is given), user[:password]@ (when a user is given), host,
  // ":" port (when a port is given), path.
  std::string join() const;

  // The reverse of join. The first ':' (or, without one, the first '/') ends the host, so an
  // IPv6 host does not survive; the application only forms IPv4 hosts. Empty pieces stay empty.
  static UrlParts split(std::string_view text);

  bool operator==(const UrlParts&) const = default;
};

}  // namespace lanvo
