/*
 * Checks what callers can read from a finished scan: device texts, binary details and the address
 * list. Each filled scan starts as datagrams fed to a ScanCollector, whose table and answers
 * publish() then moves into a PublishedScan; the lookups run on that result. Some lookups take a
 * position in the whole scan, others an address plus an index among the devices at that address.
 * The tests pin down return values closely, because the two kinds of text count their terminating
 * zero differently.
 */
#include "protocol/discovery/detail/PublishedScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/discovery/ScanFlags.h"
#include "protocol/discovery/detail/DeviceDescription.h"
#include "protocol/discovery/detail/ScanCollector.h"
#include "tests/discovery/DiscoveryFixtures.h"

using zebplus::detail::DeviceDescription;
using zebplus::detail::PublishedScan;
using zebplus::detail::ScanCollector;
using zebplus::types::AutoDetectResponseStruct;
using namespace discovery_test;

namespace {

constexpr std::uint32_t kId = 7;
constexpr int kKeepAll = zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml;

// Addresses and entries are taken into locals first, which fixes their order; as direct arguments
// they could be evaluated in either order. The collector has given up its contents afterwards, so
// publish it once.
PublishedScan publish(ScanCollector& c) {
  auto addresses = c.table().takeAddresses();
  auto entries = c.table().takeEntries();
  return PublishedScan(std::move(addresses), std::move(entries), c.takeAnswers());
}

void feed(ScanCollector& c, const std::vector<unsigned char>& d) {
  c.accept(d.data(), static_cast<int>(d.size()), kKeepAll);
}

// Expected text for a device known by its binary answer alone. MAC, address, mask and gateway are
// those of binaryAnswer(kId, mac(10), ip(192, 168, 0, 20)) with its default mask and gateway.
const char kMinimal[] =
    "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device><deviceType>"
    "OEMExtXX:device:deviceIDYY</deviceType><physAddress>02-00-00-01-02-0a</physAddress>"
    "<unitIPAddress>192.168.0.20</unitIPAddress><unitSubnetMask>255.255.255.0</unitSubnetMask>"
    "<unitGatewayIp>192.168.0.1</unitGatewayIp></device></root>";

TEST(PublishedScan, EmptyBeforeTheFirstWindow) {
  PublishedScan p;
  EXPECT_EQ(p.addressList()[0], 0UL);
  char buf[16];
  // With nothing to find, this lookup reports -1, while the one for XML by address reports 0.
  EXPECT_EQ(p.getDeviceInfo(0, buf, sizeof buf), -1);
  EXPECT_EQ(p.getXmlDeviceDetails(ip(1, 2, 3, 4), 0, buf, sizeof buf), 0);
}

TEST(PublishedScan, DeviceInfoGivesXmlOrTheMinimalDescription) {
  ScanCollector c(kId);
  auto xml = xmlAnswer(mac(1), ip(10, 0, 0, 1), 80, 2000);
  feed(c, binaryAnswer(kId, mac(1), ip(10, 0, 0, 1)));
  feed(c, xml);
  feed(c, binaryAnswer(kId, mac(10), ip(192, 168, 0, 20)));  // its XML answer was lost
  PublishedScan p = publish(c);
  ASSERT_EQ(p.count(), 2);

  std::vector<char> big(3000, 'x');
  // For XML the result counts the terminating zero: 2000 bytes of text give 2001, and the byte
  // behind the zero stays untouched.
  EXPECT_EQ(p.getDeviceInfo(0, big.data(), 3000), 2001);
  EXPECT_EQ(0, memcmp(big.data(), xml.data(), 2000));
  EXPECT_EQ(big[2000], '\0');
  EXPECT_EQ(big[2001], 'x');

  std::vector<char> small(100, 'x');
  // XML that does not fit is cut: a buffer of 100 gets 99 bytes of text and the zero.
  EXPECT_EQ(p.getDeviceInfo(0, small.data(), 100), 100);
  EXPECT_EQ(0, memcmp(small.data(), xml.data(), 99));
  EXPECT_EQ(small[99], '\0');

  std::vector<char> buf(4096, 0);
  int n = p.getDeviceInfo(1, buf.data(), 4095);
  EXPECT_EQ(std::string(buf.data()), kMinimal);
  // Here the result leaves out the terminating zero, unlike the XML case above.
  EXPECT_EQ(n, static_cast<int>(strlen(kMinimal)));
  EXPECT_LE(n, DeviceDescription::kMaxMinimalLength);
  // Exactly fitting with its zero works; one byte less does not, and writes nothing.
  std::vector<char> exact(n + 1, 'x');
  EXPECT_EQ(p.getDeviceInfo(1, exact.data(), n + 1), n);
  std::vector<char> tight(n, 'x');
  EXPECT_EQ(p.getDeviceInfo(1, tight.data(), n), -1);
  EXPECT_EQ(small.size(), 100u);
  EXPECT_EQ(p.getDeviceInfo(1, small.data(), 100), -1);
  EXPECT_EQ(std::string(tight.begin(), tight.end()), std::string(n, 'x'));

  EXPECT_EQ(p.getDeviceInfo(2, buf.data(), 4095), -1);
  EXPECT_EQ(p.getDeviceInfo(-1, buf.data(), 4095), -1);
  EXPECT_EQ(p.getDeviceInfo(0, buf.data(), 0), -1);
}

TEST(PublishedScan, LookupsByAddressAndEntryIndex) {
  ScanCollector c(kId);
  std::uint32_t a = ip(10, 0, 0, 9);
  auto first = xmlAnswer(mac(1), a, 80);
  auto second = xmlAnswer(mac(2), a, 80);
  // Ten bytes longer than `second`, so that its length alone shows which of the two answers a
  // lookup returned.
  auto secondAgain = xmlAnswer(mac(2), a, 80, second.size() + 10);
  feed(c, binaryAnswer(kId, mac(1), a));
  feed(c, binaryAnswer(kId, mac(2), a));
  feed(c, first);
  feed(c, second);
  feed(c, secondAgain);
  PublishedScan p = publish(c);

  AutoDetectResponseStruct out{};
  ASSERT_EQ(p.getDeviceDetails(a, 1, &out), 0);
  EXPECT_EQ(out.macAddress[5], 2);
  EXPECT_EQ(out.ipAddress, a);
  EXPECT_EQ(out.answerFormat, 3);
  EXPECT_EQ(p.getDeviceDetails(a, 2, &out), -1);
  EXPECT_EQ(p.getDeviceDetails(ip(10, 0, 0, 8), 0, &out), -1);

  std::vector<char> buf(4096);
  // Newest XML answer of the second device, which is also what its entry refers to.
  int n = p.getXmlDeviceDetails(a, 1, buf.data(), 4096);
  EXPECT_EQ(n, static_cast<int>(secondAgain.size()) + 1);
  EXPECT_EQ(0, memcmp(buf.data(), secondAgain.data(), secondAgain.size()));
  // This 1 is the position in the whole scan; it equals the index at the address just because both
  // devices share that address.
  EXPECT_EQ(p.getDeviceInfo(1, buf.data(), 4096), n);
  EXPECT_EQ(p.getXmlDeviceDetails(a, 0, buf.data(), 4096), static_cast<int>(first.size()) + 1);
  EXPECT_EQ(p.getXmlDeviceDetails(a, 2, buf.data(), 4096), 0);
}

TEST(PublishedScan, ReleasedAnswersAreNoLongerFound) {
  ScanCollector c(kId);
  std::uint32_t a = ip(10, 0, 0, 9);
  feed(c, binaryAnswer(kId, mac(1), a));
  feed(c, xmlAnswer(mac(1), a));
  feed(c, binaryAnswer(kId, mac(2), ip(10, 0, 0, 3)));
  PublishedScan p = publish(c);
  p.releaseAnswers();
  char buf[4096];
  AutoDetectResponseStruct out{};
  // After the release an entry that exists gives 0, while a position beyond the two entries still
  // gives -1.
  EXPECT_EQ(p.getDeviceInfo(0, buf, sizeof buf), 0);
  EXPECT_EQ(p.getDeviceInfo(1, buf, sizeof buf), 0);
  EXPECT_EQ(p.getDeviceInfo(2, buf, sizeof buf), -1);
  EXPECT_EQ(p.getDeviceDetails(a, 0, &out), -1);
  EXPECT_EQ(p.getXmlDeviceDetails(a, 0, buf, sizeof buf), 0);
  EXPECT_EQ(p.addressList()[2], 0UL);  // the address list stays
}

TEST(PublishedScan, AddressListIsSortedByNumericValueAndComparedAsAMultiset) {
  // Each answer gets a MAC of its own; with the same MAC, a repeated address would be dropped as a
  // duplicate answer and not be listed twice.
  auto make = [](std::vector<std::uint32_t> addresses) {
    ScanCollector c(kId);
    int m = 0;
    for (std::uint32_t a : addresses) feed(c, binaryAnswer(kId, mac(++m), a));
    return publish(c);
  };
  PublishedScan p = make({ip(192, 168, 0, 2), ip(10, 0, 0, 1), ip(192, 168, 0, 2), ip(9, 255, 0, 1),
                          ip(10, 0, 0, 0x80)});
  const unsigned long* l = p.addressList();
  EXPECT_EQ(l[0], ip(9, 255, 0, 1));
  EXPECT_EQ(l[1], ip(10, 0, 0, 1));
  EXPECT_EQ(l[2], ip(10, 0, 0, 0x80));
  EXPECT_EQ(l[3], ip(192, 168, 0, 2));
  EXPECT_EQ(l[4], ip(192, 168, 0, 2));
  EXPECT_EQ(l[5], 0UL);

  PublishedScan reordered = make({ip(10, 0, 0, 0x80), ip(192, 168, 0, 2), ip(9, 255, 0, 1),
                                  ip(192, 168, 0, 2), ip(10, 0, 0, 1)});
  EXPECT_TRUE(p.sameAddresses(reordered));
  EXPECT_FALSE(p.sameAddresses(
      make({ip(10, 0, 0, 0x80), ip(192, 168, 0, 2), ip(9, 255, 0, 1), ip(10, 0, 0, 1)})));
  EXPECT_FALSE(p.sameAddresses(PublishedScan()));
  EXPECT_TRUE(PublishedScan().sameAddresses(make({})));
}

}  // namespace
