// Commands by MAC address against devices played in the lab's device namespace: the exact
// datagrams that arrive, and requests with their replies and time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/discovery/lab/FakeDevices.h"
#include "tests/discovery/lab/LabSupport.h"

using namespace discovery_test;
using zebplus::NetworkScanner;

namespace {

// The reply script answers requests for this MAC; the expected datagrams below contain the same
// six bytes.
const unsigned char kMac[6] = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};

// Waits until a datagram arrived on `port`, and returns it.
Bytes receivedOn(FakeDevices& d, int port) {
  // Gives up after 100 rounds of 20 ms, about two seconds, and then returns empty bytes. The
  // oldest match wins, so call clear() before expecting a second datagram on the same port.
  for (int i = 0; i < 100; ++i) {
    for (auto& r : d.received())
      if (r.port == port) return r.bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// Collects what the scanner hands to a request's callback. The test waits in wait() while the
// callback fills the fields, so both take `mu`. The object is passed as the raw context pointer
// and has to outlive the request.
struct Reply {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  zebplus::ZebHeader header;
  Bytes payload;
  std::chrono::steady_clock::time_point at;
  static void callback(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream& in) {
    auto* self = static_cast<Reply*>(ctx);
    Bytes b(static_cast<std::size_t>(in.available()));
    if (!b.empty()) in.read(b.data(), static_cast<int>(b.size()));
    std::lock_guard<std::mutex> g(self->mu);
    ++self->calls;
    self->header = h;
    self->payload = b;
    self->at = std::chrono::steady_clock::now();
    // Notifying under the lock means a waiter cannot see the new count, return and destroy this
    // object before notify_all() has run.
    self->cv.notify_all();
  }
  bool wait(int seconds) {
    std::unique_lock<std::mutex> g(mu);
    // The condition tests the count, so a reply that came before wait() was called is not missed.
    // On a time-out the result is false.
    return cv.wait_for(g, std::chrono::seconds(seconds), [&] { return calls > 0; });
  }
};

// Requests come first in this file: the first request of the process uses counter 1.
TEST(CommandsLab, RequestByMacGetsItsReply) {
  FakeDevices dev;
  ASSERT_TRUE(dev.ok());
  dev.onRequest([](const Bytes& q) -> std::optional<Bytes> {
    // The 16-byte header is followed by a 26-byte prefix that holds the MAC at offset 20. A
    // request for another MAC gets no reply.
    if (std::memcmp(q.data() + 16 + 20, kMac, 6) != 0) return std::nullopt;
    // The reply reuses the request's header, so command, action and sequence number come back
    // unchanged; just the reply mark and the payload length, now 4, are rewritten.
    Bytes r(q.begin(), q.begin() + 16);
    r[4] = 1;  // reply
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    r.insert(r.end(), jpeg, jpeg + 4);
    r[14] = 0;
    r[15] = 4;
    return r;
  });
  zebplus::ZebOutputStream payload;
  payload.writeOctet(1);
  payload.writeOctet(0);
  payload.writeUShort(0);
  Reply reply;
  int counter =
      NetworkScanner::sendRequest(5000, kMac, 0x099E0C30, 0, 1, payload, &Reply::callback, &reply);
  EXPECT_EQ(counter, 1);
  ASSERT_TRUE(reply.wait(6));
  EXPECT_EQ(reply.header.errorCode, 0);
  EXPECT_EQ(reply.header.command, 0x099E0C30u);
  EXPECT_EQ(reply.header.action, 1);
  EXPECT_EQ(reply.header.sequence, 1);
  EXPECT_EQ(reply.payload, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));

  Bytes q = receivedOn(dev, 1757);
  ASSERT_EQ(q.size(), 16u + 26u + 4u);
  Bytes header(q.begin(), q.begin() + 16);
  // The last two bytes are the payload length: 26 bytes of prefix and the 4 written above make 30.
  // The two before them hold the counter, 1.
  EXPECT_EQ(header, (Bytes{0x09, 0x9E, 0x0C, 0x30, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 30}));
  Bytes prefix(q.begin() + 16, q.end());
  // The port for the reply differs from run to run, so it is checked to be nonzero and then copied
  // into the expected bytes.
  std::uint16_t port = static_cast<std::uint16_t>(prefix[10] << 8 | prefix[11]);
  EXPECT_NE(port, 0);
  EXPECT_EQ(prefix, (Bytes{0x4B,       0xA5,       0xC3, 0x55, 0,    0,    0, 1, 0, 0,
                           prefix[10], prefix[11], 0,    0,    0,    1,    0, 0, 0, 14,
                           0x02,       0x00,       0x00, 0x01, 0x02, 0x03, 1, 0, 0, 0}));

  // Without payload: payload length 26, the next counter value.
  dev.clear();
  Reply second;
  EXPECT_EQ(NetworkScanner::sendRequest(5000, kMac, 0x00010030, 7, 2, &Reply::callback, &second),
            2);
  ASSERT_TRUE(second.wait(6));
  q = receivedOn(dev, 1757);
  ASSERT_EQ(q.size(), 42u);
  EXPECT_EQ(Bytes(q.begin(), q.begin() + 16),
            (Bytes{0x00, 0x01, 0x00, 0x30, 0, 2, 0, 0, 0, 0, 0, 7, 0, 2, 0, 26}));
}

TEST(CommandsLab, RequestToAnUnknownMacTimesOut) {
  FakeDevices dev;
  ASSERT_TRUE(dev.ok());
  // The script returns nothing, so the request stays unanswered until its time is up.
  dev.onRequest([](const Bytes&) { return std::nullopt; });
  const unsigned char nobody[6] = {0x02, 0xFF, 0xFF, 0, 0, 9};
  Reply reply;
  // Taken before sending, so the measured time cannot come out shorter than the time-out itself.
  auto start = std::chrono::steady_clock::now();
  NetworkScanner::sendRequest(1000, nobody, 0x099E0C30, 0, 1, &Reply::callback, &reply);
  ASSERT_TRUE(reply.wait(4));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(reply.at - start).count();
  EXPECT_GE(ms, 1000);
  EXPECT_LT(ms, 2500);
  EXPECT_EQ(reply.header.errorCode, 0x101);
  EXPECT_EQ(reply.header.action, 0xFF);
  // Leaves time for a wrong second callback; the time-out must be reported once.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(reply.calls, 1);
}

TEST(CommandsLab, SetAddressAndCommandDatagrams) {
  FakeDevices dev;
  ASSERT_TRUE(dev.ok());
  NetworkScanner::setIpAddress(kMac, ip(192, 168, 0, 20), ip(255, 255, 255, 0), ip(192, 168, 0, 1));
  // MAC, two zero bytes, then address, mask and gateway in network order, and four zero bytes: 24
  // in total.
  EXPECT_EQ(receivedOn(dev, 1759),
            (Bytes{0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x14,
                   0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));

  zebplus::ZebOutputStream blink;
  blink.writeULong(10);
  NetworkScanner::setCommand(kMac, 0, blink);
  // Bytes 10 and 11 hold the payload length, 4, and the value 10 follows as four bytes, highest
  // first.
  EXPECT_EQ(receivedOn(dev, 1760),
            (Bytes{0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x0A}));

  dev.clear();
  zebplus::ZebOutputStream empty;
  NetworkScanner::setCommand(kMac, 1, empty);
  EXPECT_EQ(receivedOn(dev, 1760), (Bytes{0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0, 0, 0, 1, 0, 0}));

  // A payload beyond one datagram is not sent (nor cut).
  dev.clear();
  zebplus::ZebOutputStream big;
  // 1489 bytes behind the 12 bytes of MAC, command and length would make a datagram of 1501 bytes.
  for (int i = 0; i < 1489; ++i) big.writeOctet(0x5A);
  NetworkScanner::setCommand(kMac, 1, big);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto& r : dev.received()) EXPECT_NE(r.port, 1760);
}

}  // namespace
