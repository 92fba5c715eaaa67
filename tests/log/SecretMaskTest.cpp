#include "protocol/log/SecretMask.h"

#include <gtest/gtest.h>

namespace zebplus::detail {
namespace {

TEST(SecretMask, CredentialsAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // The tunnel request's Basic credential ("cookie:secret").
      {"GET /zeb_tunnel HTTP/1.0\r\nHost: cam\r\nAuthorization: Basic Y29va2llOnNlY3JldA==\r\n\r\n",
       "GET /zeb_tunnel HTTP/1.0\r\nHost: cam\r\nAuthorization: Basic ********\r\n\r\n"},
      {"authorization: basic bWF2dTo=", "authorization: basic ********"},
      // Plain login string, alone and inside a line.
      {"+mavu:secret+", "+***+"},
      {"login +admin:p@ss w0rd+ sent", "login +***+ sent"},
      // A URL's password, with and without scheme; the user name stays readable.
      {"conn zebp://admin:secret@cam1:1756/x", "conn zebp://admin:***@cam1:1756/x"},
      {"admin:secret@10.1.2.3", "admin:***@10.1.2.3"},
      {"a http://u:p@h and https://v:q@i", "a http://u:***@h and https://v:***@i"},
      // A password with a space, a quote or a ':' is masked whole behind a scheme.
      {"conn http://installer:door 7:north@10.0.0.5:80", "conn http://installer:***@10.0.0.5:80"},
      {"url 'http://u:it's (x)@h'", "url 'http://u:***@h'"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
}

TEST(SecretMask, OrdinaryTextIsLeftAlone) {
  for (const char* text : {"Socket error 104", "IP = 10.1.2.3", "http://user@cam1", "a+b=c",
                           "12:30 mail me@host", "Basic", "1 + 2 + 3", "fe80::1 @ 12:00",
                           "Defer connect for 150 ms (pending=6)", "a basic setup"}) {
    EXPECT_EQ(maskSecrets(text), text);
  }
}

TEST(SecretMask, LoginRequestsAreRecognisedByCommandAndAction) {
  EXPECT_TRUE(isLoginRequest(kLoginCommand, 0x00));
  EXPECT_TRUE(isLoginRequest(kLoginCommand, 0x40));
  EXPECT_FALSE(isLoginRequest(kLoginCommand, 0x01));  // the device's reply
  EXPECT_FALSE(isLoginRequest(kLoginCommand, 0xFF));  // a local error
  EXPECT_FALSE(isLoginRequest(0xFF050C30, 0x00));     // the challenge request
}

}  // namespace
}  // namespace zebplus::detail
