// MD5 and Base64 against the test vectors published with RFC 1321 and RFC 4648.
#include <gtest/gtest.h>

#include <string>

#include "protocol/connection/Md5.h"
#include "protocol/transport/Base64.h"

namespace {

using zebplus::detail::base64Encode;
using zebplus::detail::Md5;

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, Md5::hex(c.text)) << '"' << c.text << '"';
}

TEST(Md5, PiecewiseUpdatesAcrossBlockEdgesGiveTheSameDigest) {
  const std::string text(200, 'x');
  const std::string whole = Md5::hex(text);
  for (std::size_t cut : {1u, 55u, 56u, 63u, 64u, 65u, 128u}) {
    Md5 md5;
    md5.update(std::string_view(text).substr(0, cut));
    md5.update(std::string_view(text).substr(cut));
    EXPECT_EQ(whole, md5.hexDigest()) << cut;
  }
}

TEST(Base64, Rfc4648TestVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(out, base64Encode(in)) << in;
  EXPECT_EQ("+/8=", base64Encode(std::string("\xfb\xff", 2)));  // the last two alphabet letters
}

}  // namespace
