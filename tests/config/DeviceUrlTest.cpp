// The URL the Apply command builds for each row, and the corners of the URL split that such
// URLs and their hosts can reach (first ':' wins, '@' and '/' placement, empty pieces).
#include <gtest/gtest.h>

#include "source/src/config/DeviceUrl.h"
#include "source/src/config/UrlParts.h"

using lanvo::UrlParts;

namespace {

TEST(DeviceUrlTest, ServiceLoginOnlyForClass4) {
  const struct {
    std::int32_t deviceClass;
    std::uint16_t httpPort;
    const char* url;
  } cases[] = {
      {4, 80, "http://techuser@192.168.0.30:80"}, {0, 80, "http://192.168.0.30:80"},
      {1, 8080, "http://192.168.0.30:8080"},      {4096, 80, "http://192.168.0.30:80"},
      {4097, 0, "http://192.168.0.30:0"},
  };
  for (const auto& c : cases) {
    lanvo::DeviceEntry entry;
    entry.currentIp = lanvo::IpAddress("192.168.0.30");
    entry.httpPort = c.httpPort;
    entry.deviceClass = c.deviceClass;
    UrlParts parts = lanvo::deviceUrlParts(entry);
    EXPECT_EQ(parts.join(), c.url) << c.deviceClass;
    EXPECT_EQ(parts, UrlParts::split(c.url)) << c.deviceClass;
    EXPECT_EQ(parts.scheme, "http");
    EXPECT_EQ(parts.host, "192.168.0.30");
    EXPECT_TRUE(parts.password.empty());
    EXPECT_TRUE(parts.path.empty());
  }
}

TEST(DeviceUrlTest, SplitCorners) {
  const struct {
    const char* text;
    UrlParts parts;  // scheme, user, password, host, port, path
    bool roundTrip;  // join() gives the text back
  } cases[] = {
      {"10.1.2.3:1756", {"", "", "", "10.1.2.3", "1756", ""}, true},
      {"http://host/", {"http", "", "", "host", "", "/"}, true},
      // Only the first '@' ends the login part.
      {"a@b@c", {"", "a", "", "b@c", "", ""}, true},
      // ":/" without a second '/' is no scheme: the ':' ends the host.
      {"http:/x", {"", "", "", "http", "", "/x"}, false},
      // A ':' anywhere ends the host, also one after a '/'.
      {"h/p:x/y", {"", "", "", "h/p", "x", "/y"}, true},
      // An IPv6-looking host is cut at its first ':'.
      {"[fe80::1]:80", {"", "", "", "[fe80", ":1]:80", ""}, true},
      {"http://[::1]/x", {"http", "", "", "[", ":1]", "/x"}, true},
      // Empty pieces stay empty.
      {"http://", {"http", "", "", "", "", ""}, true},
      {"http://:@:/", {"http", "", "", "", "", "/"}, false},
      {"@host:", {"", "", "", "host", "", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UrlParts parts = UrlParts::split(c.text);
    EXPECT_EQ(parts, c.parts) << parts.scheme << "|" << parts.user << "|" << parts.password << "|"
                              << parts.host << "|" << parts.port << "|" << parts.path;
    if (c.roundTrip) {
      EXPECT_EQ(parts.join(), c.text);
    }
  }
}

}  // namespace
