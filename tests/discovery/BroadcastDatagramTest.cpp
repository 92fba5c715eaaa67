/*
 * Compares the discovery datagrams byte by byte with hand-written ones, so a change of field
 * order, width or byte order fails here. Numbers go out with the high byte first; the request id
 * is the exception and keeps its bytes as they lie in memory.
 */
#include "protocol/discovery/detail/BroadcastDatagram.h"

#include <gtest/gtest.h>

#include "protocol/discovery/detail/ScanRequest.h"
#include "tests/discovery/DiscoveryFixtures.h"

using zebplus::detail::BroadcastDatagram;
using zebplus::detail::ScanRequest;
using Bytes = std::vector<unsigned char>;
using namespace discovery_test;

namespace {

const unsigned char kMac[6] = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};

// MAC, two zero bytes, address, mask and gateway, then four zero bytes: 24 in all.
TEST(BroadcastDatagram, SetAddress) {
  Bytes want = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x14,
                0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(BroadcastDatagram::setAddress(kMac, ip(192, 168, 0, 20), ip(255, 255, 255, 0),
                                          ip(192, 168, 0, 1)),
            want);
}

TEST(BroadcastDatagram, Command) {
  const unsigned char ten[4] = {0, 0, 0, 10};
  Bytes want = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x0A};
  EXPECT_EQ(BroadcastDatagram::command(kMac, 0, ten, 4), want);
  Bytes empty = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0, 0, 0x12, 0x34, 0, 0};
  EXPECT_EQ(BroadcastDatagram::command(kMac, 0x1234, nullptr, 0), empty);
  // The header takes 12 bytes, so 1488 bytes of data fill a datagram of 1500. One byte more gives
  // an empty result instead of a cut one.
  Bytes most(1488, 0x5A);
  EXPECT_EQ(BroadcastDatagram::command(kMac, 1, most.data(), most.size()).size(), 1500u);
  Bytes tooMany(1489, 0x5A);
  EXPECT_TRUE(BroadcastDatagram::command(kMac, 1, tooMany.data(), tooMany.size()).empty());
}

TEST(BroadcastDatagram, RequestPrefix) {
  const unsigned char payload[4] = {1, 0, 0, 0};
  Bytes want = {0x4B, 0xA5, 0xC3, 0x55, 0,  0,    0,    1,    0,    0,    0xC3, 0x51, 0, 0, 0,
                1,    0,    0,    0,    14, 0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 1,    0, 0, 0};
  EXPECT_EQ(BroadcastDatagram::requestPayload(1, 50001, kMac, payload, 4), want);
  // Without data only the 26 bytes up to the end of the MAC remain.
  EXPECT_EQ(BroadcastDatagram::requestPayload(0x01020304, 1, kMac, nullptr, 0).size(), 26u);
}

TEST(ScanRequest, LayoutAndIdentifiers) {
  std::uint32_t id;
  const unsigned char idBytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  // Copying the bytes makes the expected result the same on hosts of either byte order.
  memcpy(&id, idBytes, 4);
  auto r = ScanRequest::build(id, 255, 0, 1758);
  Bytes want = {0x99, 0x39, 0xA4, 0x27, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0x00, 0x06, 0xDE};
  EXPECT_EQ(Bytes(r.begin(), r.end()), want);
  // Two equal arguments must yield a different id; otherwise the second one is returned as it is.
  EXPECT_NE(ScanRequest::nextRequestId(5, 5), 5u);
  EXPECT_EQ(ScanRequest::nextRequestId(5, 9), 9u);
}

}  // namespace
