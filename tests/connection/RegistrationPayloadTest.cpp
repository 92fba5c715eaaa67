// Registration payloads and auth strings, byte by byte, and the tunnel request text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/connection/Md5.h"
#include "protocol/connection/RegistrationPayload.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/transport/TunnelRequest.h"

namespace {

using namespace zebplus::detail;

std::string hexOf(const zebplus::ZebOutputStream& out) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < out.size(); ++i) {
    s += d[out.getPayload()[i] >> 4];
    s += d[out.getPayload()[i] & 15];
  }
  return s;
}

TEST(RegistrationPayload, ChallengeAuthStringHasTheDigestOfChallengeUserAndPassword) {
  const std::string challenge = "0123456789ABCDEF";
  const std::string auth = challengeAuthString(challenge, "bob", "any password at all");
  EXPECT_EQ(55u, auth.size());  // 1 + 3 + 1 + 16 + 1 + 32 + 1, whatever the password
  EXPECT_EQ(55u, challengeAuthString(challenge, "bob", "").size());
  const std::string digest = Md5::hex("+" + challenge + "+++bob:any password at all+");
  EXPECT_EQ("+bob:" + challenge + ":" + digest + "+", auth);
  EXPECT_EQ("+mavu:pw+", plainAuthString("mavu", "pw"));
}

TEST(RegistrationPayload, LayoutOfTheThreeKinds) {
  const std::vector<std::uint16_t> codes{0xFF03, 0x1234};
  zebplus::ZebOutputStream challenge, plain, update;
  writeLoginPayload(challenge, LoginKind::ChallengeResponse, codes, "+a:b+");
  writeLoginPayload(plain, LoginKind::Plain, codes, "+a:b+");
  writeLoginPayload(update, LoginKind::SubscriptionUpdate, {0xFFFF}, "ignored");
  EXPECT_EQ(
      "01000000"
      "01"
      "05"
      "0002"
      "ff03"
      "1234"
      "2b613a622b",
      hexOf(challenge));
  EXPECT_EQ(
      "01000000"
      "00"
      "05"
      "0002"
      "ff03"
      "1234"
      "2b613a622b",
      hexOf(plain));
  EXPECT_EQ(
      "00000000"
      "00"
      "00"
      "0001"
      "ffff",
      hexOf(update));
}

TEST(TunnelRequest, BasicCredentialCarriesThePasswordOnlyForCookie) {
  EXPECT_EQ("GET /zeb_tunnel HTTP/1.0\r\nHost: 10.1.2.3\r\nAuthorization: Basic bWF2dTo=\r\n\r\n",
            tunnelRequest("10.1.2.3", "mavu", "secret"));  // "mavu:"
  EXPECT_EQ(
      "GET /zeb_tunnel HTTP/1.0\r\nHost: cam\r\nAuthorization: Basic Y29va2llOnRva2Vu\r\n\r\n",
      tunnelRequest("cam", "cookie", "token"));  // "cookie:token"
}

}  // namespace
