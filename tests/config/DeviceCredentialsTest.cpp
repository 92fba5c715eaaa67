// Device credentials into URL parts: what the library's own URL reader gets back out of the
// joined text (also after the job's split and join), the limits, and the characters the URL
// form cannot carry.
#include <gtest/gtest.h>

#include "protocol/transport/Url.h"
#include "source/src/config/DeviceCredentials.h"
#include "source/src/config/DeviceUrl.h"

namespace lanvo {
namespace {

DeviceEntry deviceAt(const char* ip, std::int32_t deviceClass) {
  DeviceEntry entry;
  entry.currentIp = IpAddress(ip);
  entry.httpPort = 80;
  entry.deviceClass = deviceClass;
  return entry;
}

TEST(DeviceCredentials, AcceptedOnesReachTheLibraryIntact) {
  const struct {
    DeviceCredentials login;
    std::int32_t deviceClass;
    const char* url;
    const char* user;  // as the library reads it back
  } cases[] = {
      {{"installer", "s3cret"}, 0, "http://installer:s3cret@10.0.0.5:80", "installer"},
      // ':' may stand in a password: only the first ':' ends the user name.
      {{"installer", "a:b::c"}, 0, "http://installer:a:b::c@10.0.0.5:80", "installer"},
      {{"installer", ":lead"}, 0, "http://installer::lead@10.0.0.5:80", "installer"},
      {{"u", "with space/and#?%20"}, 0, "http://u:with space/and#?%20@10.0.0.5:80", "u"},
      // No user: the class's default user carries the password.
      {{"", "pw"}, 0, "http://mavu:pw@10.0.0.5:80", "mavu"},
      {{"", "pw"}, 4, "http://techuser:pw@10.0.0.5:80", "techuser"},
      // A changed user with an empty password.
      {{"service", ""}, 4, "http://service@10.0.0.5:80", "service"},
      // Exactly at the limits, and UTF-8 counted in bytes.
      {{std::string(19, 'u'), std::string(43, 'p')}, 0, nullptr, nullptr},
      {{"j\xc3\xbcrgen", "gr\xc3\xbc\xc3\x9f" + std::string(37, 'x')}, 0, nullptr, "j\xc3\xbcrgen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login.user + "|" + std::to_string(c.deviceClass));
    EXPECT_EQ(credentialsProblem(c.login), "");
    const std::string url = deviceUrlParts(deviceAt("10.0.0.5", c.deviceClass), &c.login).join();
    if (c.url != nullptr) {
      EXPECT_EQ(url, c.url);
    }
    // A job splits the URL to put the device's new address in, and joins it again.
    UrlParts moved = UrlParts::split(url);
    moved.host = "10.0.9.9";
    const std::string movedUrl = moved.join();
    for (const std::string& text : {url, movedUrl}) {
      const auto read = zebplus::detail::Url::parse(text.c_str());
      EXPECT_EQ(read.user, c.user != nullptr ? std::string(c.user) : c.login.user) << text;
      EXPECT_EQ(read.password, c.login.password) << text;
      EXPECT_FALSE(read.invalid) << text;
      EXPECT_EQ(read.port, 80);
    }
    EXPECT_EQ(zebplus::detail::Url::parse(movedUrl.c_str()).host, "10.0.9.9");
  }
}

TEST(DeviceCredentials, RefusedOnesSayWhyAndNeverShowThePassword) {
  const struct {
    DeviceCredentials login;
    const char* reason;
  } cases[] = {
      {{std::string(20, 'u'), ""}, "The user name has 20 characters; a device takes at most 19."},
      {{"u", std::string(44, 'p')}, "The password has 44 characters; a device takes at most 43."},
      {{"u", "\xc3\xa4" + std::string(42, 'p')},
       "The password takes 44 bytes in UTF-8; a device takes at most 43."},
      {{"u", "pass@word"}, "The password cannot contain '@': a device URL cannot carry it."},
      {{"in:staller", "p"}, "The user name cannot contain ':', '@' or '/'."},
      {{"in@staller", "p"}, "The user name cannot contain ':', '@' or '/'."},
      {{"in/staller", "p"}, "The user name cannot contain ':', '@' or '/'."},
      {{"u", "line\nbreak"}, "The password contains a control character (such as a line break)."},
      {{"u", std::string("nul\0byte", 8)},
       "The password contains a control character (such as a line break)."},
      {{"u\t", "p"}, "The user name contains a control character."},
  };
  for (const auto& c : cases) {
    const std::string why = credentialsProblem(c.login);
    EXPECT_EQ(why, c.reason) << c.login.user;
    if (!c.login.password.empty()) {
      EXPECT_EQ(why.find(c.login.password), std::string::npos);
    }
  }
}

TEST(DeviceCredentials, WithoutCredentialsTheDefaultLoginStays) {
  EXPECT_EQ(deviceUrlParts(deviceAt("10.0.0.5", 4)).join(), "http://techuser@10.0.0.5:80");
  EXPECT_EQ(deviceUrlParts(deviceAt("10.0.0.5", 1)).join(), "http://10.0.0.5:80");
  const auto read =
      zebplus::detail::Url::parse(deviceUrlParts(deviceAt("10.0.0.5", 1)).join().c_str());
  EXPECT_EQ(read.user, "mavu");
  EXPECT_EQ(read.password, "");
}

}  // namespace
}  // namespace lanvo
