#pragma once
// A device URL taken apart: scheme default port, credentials, host (address or name) and
// port. Parsed once when a connection is created; the connection decides from it how to
// reach the device. Pure data and one parse function; any thread.
//
//   http://10.1.2.3:8080            host 10.1.2.3, port 8080, user "mavu", tunnel on connect
//   zebp://admin:secret@cam1        user admin, password secret, name cam1, port 1756
//   [fe80::1]:1756                  IPv6 address, port 1756
//
// Accepted forms: "http://" (port 80), "https://" (443), "zebp://" (1756), or no scheme (1756,
// the whole text is the authority). Credentials "user[:password]@" before the first "@":
// the user name is cut to 19 characters, the password to 43; the password is read only when
// ":" directly follows the (cut) user name. A host in "[...]" is an IPv6 address of lower-case
// hex digits and ":"; otherwise four dotted numbers make an IPv4 address, anything else is a
// host name to resolve. ":port" follows the host; a path after it is ignored.
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace zebplus::detail {

struct Url {
  static constexpr std::size_t kMaxUser = 19;
  static constexpr std::size_t kMaxPassword = 43;
  static constexpr const char* kDefaultUser = "mavu";

  std::string user = kDefaultUser;
  std::string password;
  std::string host;            // as written, without brackets, port or path
  sockaddr_storage address{};  // IPv4 or IPv6 with the port; AF_UNSPEC for a name
  socklen_t addressLength = 0;
  std::uint16_t port = 1756;
  bool http = false;       // the text begins with "http" (both schemes): tunnel unless port 1756
  bool encrypted = false;  // "https://"
  // The host text or port cannot be used at all: an IPv6 text that does not convert, an empty
  // host, or a port that is no number from 1 to 65535.
  bool invalid = false;
  bool ipv6Error = false;  // of those: the IPv6 text did not convert

  bool isName() const { return address.ss_family == AF_UNSPEC; }
  // The IPv4 address in host order, 0 when the host is not IPv4.
  std::uint32_t ipv4() const;

  static Url parse(const char* text);
};

}  // namespace zebplus::detail
