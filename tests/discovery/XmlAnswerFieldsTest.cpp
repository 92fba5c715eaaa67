#include "protocol/discovery/detail/XmlAnswerFields.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/discovery/DiscoveryFixtures.h"

using zebplus::detail::XmlAnswerFields;
using namespace discovery_test;

namespace {

XmlAnswerFields readText(const std::string& t) {
  return XmlAnswerFields::read(reinterpret_cast<const unsigned char*>(t.data()), t.size());
}

TEST(XmlAnswerFields, ReadsAddressMacAndPortOfADeviceAnswer) {
  auto d = xmlAnswer("0a-1B-2c-03-04-ff", "192.168.0.20", 8080);
  XmlAnswerFields f = XmlAnswerFields::read(d.data(), d.size());
  EXPECT_EQ(f.address, ip(192, 168, 0, 20));
  EXPECT_EQ(f.httpPort, 8080);
  ASSERT_TRUE(f.hasMac());
  const unsigned char want[6] = {0x0a, 0x1b, 0x2c, 0x03, 0x04, 0xff};
  EXPECT_EQ(0, memcmp(f.mac, want, 6));
  EXPECT_EQ(f.macText, "0a-1B-2c-03-04-ff");
}

struct FieldCase {
  const char* text;
  std::uint32_t address;
  int port;
  int macFields;
  bool macElement;
};

TEST(XmlAnswerFields, FieldCases) {
  const FieldCase cases[] = {
      // HTTPPort absent: 80.
      {"<physAddress>1-2-3-4-5-6</physAddress><unitIPAddress>10.0.0.1</unitIPAddress>",
       ip(10, 0, 0, 1), 80, 6, true},
      // one-digit fields and white space before fields, as scanf's %2x takes them
      {"<physAddress> a- b-c-d-e-f<unitIPAddress> 10.0.0.2 <HTTPPort> 81<", ip(10, 0, 0, 2), 81, 6,
       true},
      // MAC text with five fields, and with a three-digit field
      {"<physAddress>01-02-03-04-05</physAddress><unitIPAddress>10.0.0.1<", ip(10, 0, 0, 1), 80, 5,
       true},
      {"<physAddress>012-02-03-04-05-06<unitIPAddress>10.0.0.1<", ip(10, 0, 0, 1), 80, 1, true},
      // no MAC element at all
      {"<unitIPAddress>10.0.0.1</unitIPAddress>", ip(10, 0, 0, 1), 80, 0, false},
      // no address element; an address that is no dotted quad
      {"<physAddress>1-2-3-4-5-6<HTTPPort>8081</HTTPPort>", 0, 8081, 6, true},
      {"<unitIPAddress>10.0.0.256<physAddress>1-2-3-4-5-6<", 0, 80, 6, true},
      {"<unitIPAddress>10.0.0<physAddress>1-2-3-4-5-6<", 0, 80, 6, true},
      {"<unitIPAddress>cam.local<physAddress>1-2-3-4-5-6<", 0, 80, 6, true},
      // a port that is no 16-bit number counts as absent
      {"<HTTPPort>70000</HTTPPort>", 0, 80, 0, false},
      {"<HTTPPort></HTTPPort>", 0, 80, 0, false},
      {"<HTTPPort>65535", 0, 65535, 0, false},
      // the MAC text ends at the next '<': fields behind it are not read
      {"<physAddress>1-2-3<b>-4-5-6</physAddress>", 0, 80, 3, true},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.text);
    XmlAnswerFields f = readText(c.text);
    EXPECT_EQ(f.address, c.address);
    EXPECT_EQ(f.httpPort, c.port);
    EXPECT_EQ(f.macFields, c.macFields);
    EXPECT_EQ(f.hasMacElement, c.macElement);
  }
}

TEST(XmlAnswerFields, NeverReadsPastTheDatagram) {
  // The datagram ends in the middle of the elements; the bytes behind it must not count.
  std::string all = "<unitIPAddress>10.0.0.1</unitIPAddress><physAddress>01-02-03-04-05-06";
  std::string cut = all.substr(0, all.size() - 3);          // ends "...04-05"
  std::vector<unsigned char> heap(cut.begin(), cut.end());  // exact-size block for ASan
  XmlAnswerFields f = XmlAnswerFields::read(heap.data(), heap.size());
  EXPECT_EQ(f.macFields, 5);
  EXPECT_EQ(f.macText, "01-02-03-04-05");

  std::string tag = "<HTTPPort>80";
  std::vector<unsigned char> tail(tag.begin(), tag.end());
  EXPECT_EQ(XmlAnswerFields::read(tail.data(), tail.size()).httpPort, 80);
  std::string bare = "<unitIPAddress>";
  std::vector<unsigned char> b(bare.begin(), bare.end());
  EXPECT_EQ(XmlAnswerFields::read(b.data(), b.size()).address, 0u);
}

}  // namespace
