// The scanner and the commands by MAC address against zebsim, the simulated devices, which
// record every datagram they receive in a JSON-lines log: what reached the devices is
// checked there, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/discovery/lab/LabSupport.h"

using namespace discovery_test;
using zebplus::NetworkScanner;
using zebplus::types::AutoDetectResponseStruct;

namespace {

// The datagrams of `kind` that zebsim logged so far, as hex texts; waits up to 2 s for one.
std::vector<nlohmann::json> simEvents(const std::string& kind) {
  // With the variable unset, path is null, the loop body never runs and the result is empty, so
  // the caller's size check fails instead of the helper hanging.
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  std::vector<nlohmann::json> found;
  // Each round rereads the log from its start, and 100 rounds with 20 ms pauses make the 2 s. The
  // first round that finds a match is the last, so datagrams logged after it are not in the
  // result.
  for (int i = 0; i < 100 && found.empty() && path; ++i) {
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
      // Exceptions are off, so a line that zebsim has only half written gives a discarded value
      // instead of throwing; a later round can read it whole.
      auto ev = nlohmann::json::parse(line, nullptr, false);
      if (!ev.is_discarded() && ev.value("kind", "") == kind) found.push_back(ev);
    }
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return found;
}

// Two lower-case digits per byte, zero-padded: 10 becomes "0a". The three chars of b hold both
// digits and the terminating null.
std::string hex(const std::vector<unsigned char>& bytes) {
  std::string s;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}

// Hands one reply from the callback to the waiting test. The object is the callback's ctx, so it
// must outlive the request.
struct Reply {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  zebplus::ZebHeader header;
  std::vector<unsigned char> payload;
  static void callback(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream& in) {
    auto* self = static_cast<Reply*>(ctx);
    // The bytes are copied out of the stream here because the test looks at them only after the
    // callback has returned.
    std::vector<unsigned char> b(static_cast<std::size_t>(in.available()));
    if (!b.empty()) in.read(b.data(), static_cast<int>(b.size()));
    std::lock_guard<std::mutex> g(self->mu);
    ++self->calls;
    self->header = h;
    self->payload = std::move(b);
    self->cv.notify_all();
  }
  bool wait(int seconds) {
    std::unique_lock<std::mutex> g(mu);
    // The predicate makes a reply that came before the wait count too, and ignores spurious
    // wake-ups; false means the time ran out.
    return cv.wait_for(g, std::chrono::seconds(seconds), [&] { return calls > 0; });
  }
};

// Filled by the scan test, entry i being 10.77.1.(i + 1). The later tests take their MAC addresses
// from here, so the scan test must run before them in the same process.
AutoDetectResponseStruct device[3];

TEST(ZebsimLab, ScanFindsEveryDeviceWithItsDescription) {
  Listener l;
  NetworkScanner::triggerScan(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml, 255, 0,
                              &Listener::callback, &l);
  ASSERT_TRUE(l.waitEnds(1));
  const unsigned long* list = NetworkScanner::getDeviceList();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(list[i], ip(10, 77, 1, i + 1)) << i;
    ASSERT_EQ(NetworkScanner::getDeviceDetails(list[i], &device[i]), 0);
    EXPECT_EQ(device[i].ipAddress, list[i]);
  }
  EXPECT_EQ(list[3], 0UL);
  // The call is told 4095, one less than the buffer holds, which leaves the last zero in place to
  // end the text for strlen.
  std::vector<char> buf(4096, 0);
  for (int i = 0; i < 3; ++i) {
    int n = NetworkScanner::getDeviceInfo(i, buf.data(), 4095);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf.data())) + 1);  // the device's own XML
    EXPECT_NE(std::string(buf.data()).find("<HTTPPort>"), std::string::npos);
  }
  EXPECT_EQ(NetworkScanner::getDeviceInfo(3, buf.data(), 4095), -1);
  auto scans = simEvents("scan");
  // The count covers the whole log, so it must hold no scan from an earlier run.
  ASSERT_EQ(scans.size(), 1u);
  std::string request = scans[0]["hex"];
  EXPECT_EQ(request.substr(0, 8), "9939a427");
  // Digits 8 to 15, bytes 4 to 7, are left unchecked. Comparing the rest to its end also fixes the
  // length at 12 bytes; 0x06de is 1758.
  EXPECT_EQ(request.substr(16), "ff0006de");  // options 255, 0; reply port 1758
}

TEST(ZebsimLab, SnapshotRequestByMacIsAnswered) {
  const unsigned char* mac = device[0].macAddress;
  zebplus::ZebOutputStream payload;
  payload.writeOctet(1);
  payload.writeOctet(0);
  payload.writeUShort(0);
  Reply reply;
  EXPECT_EQ(
      NetworkScanner::sendRequest(5000, mac, 0x099E0C30, 0, 1, payload, &Reply::callback, &reply),
      1);
  ASSERT_TRUE(reply.wait(7));
  EXPECT_EQ(reply.header.errorCode, 0);
  EXPECT_EQ(reply.header.command, 0x099E0C30u);
  EXPECT_EQ(reply.header.sequence, 1);
  EXPECT_GT(reply.payload.size(), 4u);

  auto requests = simEvents("mac-request");
  ASSERT_EQ(requests.size(), 1u);
  std::string sent = requests[0]["hex"];
  // The reply port is not known beforehand, so it is taken from the log and put into the expected
  // bytes, high byte first.
  int port = requests[0]["reply_port"];
  // These 36 bytes, the MAC address and the 4 payload bytes make 46. The 30 equals what follows
  // the first 16 bytes; the 14 equals its own 4-byte field plus 6 and 4.
  std::vector<unsigned char> want = {0x09,
                                     0x9E,
                                     0x0C,
                                     0x30,
                                     0,
                                     1,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     1,
                                     0,
                                     30,
                                     0x4B,
                                     0xA5,
                                     0xC3,
                                     0x55,
                                     0,
                                     0,
                                     0,
                                     1,
                                     0,
                                     0,
                                     static_cast<unsigned char>(port >> 8),
                                     static_cast<unsigned char>(port),
                                     0,
                                     0,
                                     0,
                                     1,
                                     0,
                                     0,
                                     0,
                                     14};
  want.insert(want.end(), mac, mac + 6);
  want.insert(want.end(), {1, 0, 0, 0});
  EXPECT_EQ(sent, hex(want));
  EXPECT_EQ(requests[0]["devices"], 1);
}

TEST(ZebsimLab, SetAddressAndBlinkReachTheDevice) {
  const unsigned char* mac = device[2].macAddress;
  zebplus::ZebOutputStream blink;
  blink.writeULong(10);
  // No reply is awaited here; the polling in simEvents gives the datagram time to arrive.
  NetworkScanner::setCommand(mac, 0, blink);
  auto commands = simEvents("command");
  ASSERT_EQ(commands.size(), 1u);
  std::vector<unsigned char> want(mac, mac + 6);
  // The 4 matches the size of the value written by writeULong, whose bytes 0, 0, 0, 10 come last.
  want.insert(want.end(), {0, 0, 0, 0, 0, 4, 0, 0, 0, 10});
  EXPECT_EQ(commands[0]["hex"], hex(want));

  NetworkScanner::setIpAddress(mac, ip(10, 77, 1, 50), ip(255, 255, 0, 0), ip(10, 77, 0, 254));
  auto sets = simEvents("set-address");
  ASSERT_EQ(sets.size(), 1u);
  // assign drops the blink bytes, so the expected text starts again from the MAC address.
  want.assign(mac, mac + 6);
  // The three addresses stand in argument order, first octet first, between two zero bytes and
  // four.
  want.insert(want.end(), {0, 0, 10, 77, 1, 50, 255, 255, 0, 0, 10, 77, 0, 254, 0, 0, 0, 0});
  EXPECT_EQ(sets[0]["hex"], hex(want));
}

}  // namespace
