// Taking device URLs apart: schemes and default ports, credentials with their limits, IPv4,
// IPv6 in brackets, host names and ports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "protocol/transport/AddressText.h"
#include "protocol/transport/Url.h"

namespace {

using zebplus::detail::addressText;
using zebplus::detail::Url;

std::string addressOf(const Url& u) {
  if (u.isName()) return "name";
  return addressText(reinterpret_cast<const sockaddr*>(&u.address));
}

int portOf(const Url& u) {
  if (u.address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&u.address)->sin_port);
  if (u.address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&u.address)->sin6_port);
  return -1;
}

TEST(Url, Table) {
  struct Case {
    const char* text;
    const char* user;
    const char* password;
    const char* host;
    const char* address;
    int port;
    bool http;
    bool invalid;
  };
  const Case cases[] = {
      {"http://10.1.2.3:8080", "mavu", "", "10.1.2.3", "10.1.2.3", 8080, true, false},
      {"http://10.1.2.3", "mavu", "", "10.1.2.3", "10.1.2.3", 80, true, false},
      {"https://10.1.2.3", "mavu", "", "10.1.2.3", "10.1.2.3", 443, true, false},
      {"http://10.1.2.3:1756", "mavu", "", "10.1.2.3", "10.1.2.3", 1756, true, false},
      {"zebp://admin:s3cret@cam1", "admin", "s3cret", "cam1", "name", 1756, false, false},
      {"zebp://admin@cam1:1800/path", "admin", "", "cam1", "name", 1800, false, false},
      {"10.0.0.5", "mavu", "", "10.0.0.5", "10.0.0.5", 1756, false, false},
      {"10.0.0.5/some/path", "mavu", "", "10.0.0.5", "10.0.0.5", 1756, false, false},
      {"[fe80::1]:1756", "mavu", "", "fe80::1", "fe80::1", 1756, false, false},
      {"zebp://[2001:db8::7]", "mavu", "", "2001:db8::7", "2001:db8::7", 1756, false, false},
      // Upper-case hex digits end the host text early: "fe80::" converts, the rest is skipped.
      {"[fe80::A]:1757", "mavu", "", "fe80::", "fe80::", 1756, false, false},
      {"[fe80::1::2]", "mavu", "", "fe80::1::2", "name", 1756, false, true},
      {"zebp://user:pa:ss@10.1.1.1", "user", "pa:ss", "10.1.1.1", "10.1.1.1", 1756, false, false},
      {"zebp://:nouser@10.1.1.1", "mavu", "", "10.1.1.1", "10.1.1.1", 1756, false, false},
      {"http://10.1.2.3:99999", "mavu", "", "10.1.2.3", "10.1.2.3", 80, true, true},
      {"http://:80", "mavu", "", "", "name", 80, true, true},
      {"300.1.1.1", "mavu", "", "300.1.1.1", "name", 1756, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Url u = Url::parse(c.text);
    EXPECT_EQ(c.user, u.user);
    EXPECT_EQ(c.password, u.password);
    EXPECT_EQ(c.host, u.host);
    EXPECT_EQ(c.address, addressOf(u));
    EXPECT_EQ(c.port, u.port);
    if (!u.isName()) {
      EXPECT_EQ(c.port, portOf(u));
    }
    EXPECT_EQ(c.http, u.http);
    EXPECT_EQ(c.invalid, u.invalid);
  }
}

TEST(Url, LongCredentialsAreCut) {
  // 25 characters of user name: 19 are kept, and the password is not read because the 19
  // characters are not followed by ":".
  Url cut = Url::parse("zebp://abcdefghijklmnopqrstuvwxy:secret@10.1.1.1");
  EXPECT_EQ("abcdefghijklmnopqrs", cut.user);
  EXPECT_EQ("", cut.password);
  EXPECT_EQ("10.1.1.1", cut.host);

  Url exact = Url::parse("zebp://abcdefghijklmnopqrs:secret@10.1.1.1");
  EXPECT_EQ("abcdefghijklmnopqrs", exact.user);
  EXPECT_EQ("secret", exact.password);

  const std::string longPassword(50, 'p');
  Url pw = Url::parse(("zebp://u:" + longPassword + "@10.1.1.1").c_str());
  EXPECT_EQ(std::string(43, 'p'), pw.password);
  EXPECT_EQ("10.1.1.1", pw.host);
}

TEST(Url, AddressTextForEveryFamily) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(0x0A010203);
  EXPECT_EQ("10.1.2.3", addressText(reinterpret_cast<sockaddr*>(&v4)));
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_EQ("<unkonwn>", addressText(&other));
  EXPECT_EQ(0x0A010203u, Url::parse("10.1.2.3").ipv4());
  EXPECT_EQ(0u, Url::parse("cam").ipv4());
}

}  // namespace
