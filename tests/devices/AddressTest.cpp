/*
 * Pins down how address text becomes a value and how that value is compared, ordered and numbered.
 * IP text goes through a constructor that has no result to report failure with, so unreadable text
 * becomes the unset IPv4 address, which isSet tells apart. MAC text goes through parse, which
 * returns false and zeroes the value on failure. IP equality takes in family, address and port,
 * and the map, the plan keys and the socket round trip are all checked against it. The tests share
 * no state and can run in any order.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>

#include "source/src/devices/AddressKeys.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

using lanvo::IpAddress;
using lanvo::MacAddress;

namespace {

// One text and what it must become. The formatted column leaves out an IPv4 port, which is checked
// by itself, but an IPv6 address with a port is printed with brackets and port.
struct ParseCase {
  const char* text;
  int family;
  const char* formatted;
  std::uint16_t port;
  bool set;
};

// Without an opening bracket the host ends at the first colon, so IPv6 needs the bracket, though
// the closing one may be missing. An unreadable port costs just the port (it becomes 0), while an
// unreadable host makes the whole address unset.
TEST(IpAddressTest, ParsesAndFormats) {
  const ParseCase cases[] = {
      {"192.168.0.10", AF_INET, "192.168.0.10", 0, true},
      {"192.168.0.10:8080", AF_INET, "192.168.0.10", 8080, true},
      {"0.0.0.0:80", AF_INET, "0.0.0.0", 0, false},  // zero address drops the port
      {"255.255.255.255", AF_INET, "255.255.255.255", 0, true},
      {"255.255.255.255:1757", AF_INET, "255.255.255.255", 1757, true},
      {"256.1.1.1", AF_INET, "0.0.0.0", 0, false},
      {"camera.local:80", AF_INET, "0.0.0.0", 0, false},
      {"", AF_INET, "0.0.0.0", 0, false},
      {"10.1.2.3:", AF_INET, "10.1.2.3", 0, true},
      {"10.1.2.3:abc", AF_INET, "10.1.2.3", 0, true},
      {"10.1.2.3:65535", AF_INET, "10.1.2.3", 65535, true},
      {"10.1.2.3:65536", AF_INET, "10.1.2.3", 0, true},  // no wrap to another port
      {"10.1.2.3:99999999999999999999", AF_INET, "10.1.2.3", 0, true},
      // the host part is cut after 20 characters
      {"10.1.2.3            xyz", AF_INET, "10.1.2.3", 0, true},
      {"[fe80::1]", AF_INET6, "fe80::1", 0, true},
      {"[fe80::1", AF_INET6, "fe80::1", 0, true},
      {"[::1]:8080", AF_INET6, "[::1]:8080", 8080, true},
      {"[fe80::2%3]", AF_INET6, "fe80::2%3", 0, true},
      {"[::]", AF_INET6, "::", 0, true},  // IPv6 any differs from the IPv4 unset value
      {"[nonsense]", AF_INET, "0.0.0.0", 0, false},
      {"[192.168.0.1]", AF_INET, "0.0.0.0", 0, false},
      {"[::1]x", AF_INET, "0.0.0.0", 0, false},
      {"::1", AF_INET, "0.0.0.0", 0, false},  // no bracket: host text before ':' is empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress ip(c.text);
    EXPECT_EQ(ip.family(), c.family);
    EXPECT_EQ(ip.toString(), c.formatted);
    EXPECT_EQ(ip.isSet(), c.set);
    EXPECT_EQ(ip.port(), c.port);
    if (!c.set) {
      EXPECT_EQ(ip, IpAddress());
    }
  }
}

TEST(IpAddressTest, UnsetValueAndSocketLayout) {
  IpAddress ip;
  EXPECT_FALSE(ip.isSet());
  EXPECT_FALSE(IpAddress(std::string_view()).isSet());  // a missing text
  EXPECT_EQ(ip.family(), AF_INET);
  EXPECT_EQ(ip.toHostOrder(), 0u);
  EXPECT_EQ(ip.sockaddrLength(), sizeof(sockaddr_in));

  IpAddress a("192.168.0.10:8080");
  // The value is laid out as a socket address, with port and address in network byte order, hence
  // htons and inet_addr on the expected side.
  const auto* in = reinterpret_cast<const sockaddr_in*>(a.sockaddr());
  EXPECT_EQ(in->sin_family, AF_INET);
  EXPECT_EQ(in->sin_port, htons(8080));
  EXPECT_EQ(in->sin_addr.s_addr, inet_addr("192.168.0.10"));
  EXPECT_EQ(IpAddress::fromSockaddr(a.sockaddr(), a.sockaddrLength()), a);

  IpAddress v6("[::1]:80");
  EXPECT_EQ(v6.sockaddrLength(), sizeof(sockaddr_in6));
  EXPECT_EQ(IpAddress::fromSockaddr(v6.sockaddr(), v6.sockaddrLength()), v6);
  // A sockaddr_in length is too short for an IPv6 address, so the result is unset instead of being
  // read from beyond the stated length.
  EXPECT_FALSE(IpAddress::fromSockaddr(v6.sockaddr(), sizeof(sockaddr_in)).isSet());
  // IPv6 has no 32-bit number and gives 0, the same as the unset address, so 0 alone does not mean
  // unset.
  EXPECT_EQ(v6.toHostOrder(), 0u);
}

// The first octet is the highest byte: C0 A8 00 0A is 192.168.0.10. A port is lost on the way
// through the number.
TEST(IpAddressTest, HostOrderRoundTrip) {
  EXPECT_EQ(IpAddress::fromHostOrder(0xC0A8000Au), IpAddress("192.168.0.10"));
  EXPECT_EQ(IpAddress("192.168.0.10").toHostOrder(), 0xC0A8000Au);
  EXPECT_EQ(IpAddress::fromHostOrder(0xFFFFFFFFu).toString(), "255.255.255.255");
  EXPECT_FALSE(IpAddress::fromHostOrder(0).isSet());
  // port is not part of the number
  EXPECT_EQ(IpAddress("10.0.0.1:99").toHostOrder(), 0x0A000001u);
}

TEST(IpAddressTest, EqualityAndOrder) {
  IpAddress p80("10.0.0.1:80"), p81("10.0.0.1:81"), b("10.0.0.2"), v6("[::1]"), v6p("[::1]:1");
  EXPECT_NE(p80, p81);
  EXPECT_LT(p80, p81);
  EXPECT_LT(p81, b);                                             // address before port
  EXPECT_LT(IpAddress("9.255.255.255"), IpAddress("10.0.0.0"));  // bytes, not text
  EXPECT_LT(IpAddress("10.0.0.255"), IpAddress("10.0.1.0"));
  EXPECT_LT(b, v6);  // family first: AF_INET < AF_INET6
  EXPECT_NE(v6, v6p);
  EXPECT_LT(v6, v6p);
  EXPECT_EQ(IpAddress("[::1]"), IpAddress("[0:0::1]"));

  // Three increments make two entries: the address from text and the one from a number are the
  // same key, the one with port 80 is its own.
  std::map<IpAddress, int> m;
  m[IpAddress("10.0.0.1")]++;
  m[IpAddress::fromHostOrder(0x0A000001)]++;
  m[p80]++;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m[IpAddress("10.0.0.1")], 2);
}

// Plan keys must agree exactly with address equality, or the plan would merge or split
// addresses; the unset address is key 0.
TEST(AddressKeysTest, EqualAddressesShareAKeyAndOnlyThey) {
  const IpAddress addresses[] = {
      IpAddress(),           IpAddress("10.0.0.1"),    IpAddress("10.0.0.1:80"),
      IpAddress("10.0.0.2"), IpAddress("[::1]"),       IpAddress("[0:0::1]"),
      IpAddress("[::1]:80"), IpAddress("[fe80::1%2]"), IpAddress("[fe80::1]")};
  lanvo::AddressKeys keys;
  // Has to come before the loop, which gives [::1] its number.
  EXPECT_FALSE(keys.find(IpAddress("[::1]")).has_value());  // not numbered before first use
  for (const IpAddress& a : addresses)
    for (const IpAddress& b : addresses)
      EXPECT_EQ(keys.key(a) == keys.key(b), a == b) << a.toString() << " " << b.toString();
  EXPECT_EQ(keys.key(IpAddress()), 0u);
  EXPECT_EQ(keys.find(IpAddress("[::1]")), keys.key(IpAddress("[::1]")));
  EXPECT_EQ(keys.find(IpAddress("10.0.0.9")), keys.key(IpAddress("10.0.0.9")));
}

TEST(IpAddressTest, SameSubnet) {
  const struct {
    const char *a, *b, *mask;
    bool same;
  } cases[] = {
      {"10.0.0.5", "10.0.1.5", "255.255.255.0", false},
      {"10.0.0.5", "10.0.1.5", "255.255.0.0", true},
      {"10.0.0.5", "[::1]", "255.255.0.0", false},
      {"[::1]", "10.0.0.5", "255.255.0.0", false},
      {"10.0.0.5", "10.0.1.5", "[ffff::]", false},
      {"10.0.0.5", "99.1.1.1", "0.0.0.0", true},  // unset mask: everything is one subnet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + " " + c.mask);
    EXPECT_EQ(IpAddress(c.a).sameSubnet(IpAddress(c.b), IpAddress(c.mask)), c.same);
  }
}

// Groups are hexadecimal, may be of uneven length and may mix both separators; 1ff keeps its low
// byte ff. Too few groups or a bad digit fails the whole text and leaves no partial address
// behind.
TEST(MacAddressTest, ParsesBothSeparatorsAndRequiresSixGroups) {
  const struct {
    const char* text;
    bool ok;
    const char* printed;
  } cases[] = {
      {"00:1B:2c:3d:4e:5f", true, "00-1b-2c-3d-4e-5f"},
      {"00-1b-2c-3d-4e-5f", true, "00-1b-2c-3d-4e-5f"},
      {"0-1b:2c-3d:4e-5f", true, "00-1b-2c-3d-4e-5f"},
      {"100-1ff-2c-3d-4e-5f", true, "00-ff-2c-3d-4e-5f"},  // low byte of each group
      {"00-1b-2c", false, "00-00-00-00-00-00"},
      {"00 1b 2c 3d 4e 5f", false, "00-00-00-00-00-00"},
      {"zz-1b-2c-3d-4e-5f", false, "00-00-00-00-00-00"},
      {"", false, "00-00-00-00-00-00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MacAddress m;
    EXPECT_EQ(m.parse(c.text), c.ok);
    EXPECT_EQ(m.toString(), c.printed);
    EXPECT_EQ(m.isZero(), !c.ok);
  }
  // Filled first, so that the failed parse is seen to clear an old value.
  MacAddress m = MacAddress::fromText("00-1b-2c-3d-4e-5f");
  EXPECT_FALSE(m.parse(nullptr));
  EXPECT_TRUE(m.isZero());
  EXPECT_EQ(MacAddress::fromText("00:1B:2c:3d:4e:5f"), MacAddress::fromText("00-1b-2c-3d-4e-5f"));
}

// Earlier bytes outweigh later ones, so 01-00 follows 00-ff at the end. Compared as signed bytes,
// 80 would be -128 and sort before 7f.
TEST(MacAddressTest, OrdersBytewiseUnsigned) {
  EXPECT_LT(MacAddress::fromText("00-00-00-00-00-ff"), MacAddress::fromText("00-00-00-00-01-00"));
  EXPECT_LT(MacAddress::fromText("7f-00-00-00-00-00"), MacAddress::fromText("80-00-00-00-00-00"));
  EXPECT_TRUE(MacAddress().isZero());
  EXPECT_FALSE(MacAddress::fromText("00-00-00-00-00-01").isZero());
}

}  // namespace
