// The scan and the commands by MAC address from the library, in the set-up the lab was made
// with (scripts/lab --setup): on a link without the default route (no-route), beside a link
// that has it (uplink), and with no link up (no-link). zebsim's log tells what reached the
// devices, byte for byte and from which address.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "tests/discovery/lab/LabSupport.h"

using namespace discovery_test;
using zebplus::NetworkScanner;

namespace {

// An unset variable reads as an empty string, so callers test with empty() and never hand a null
// pointer to std::string.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Every datagram zebsim logged so far, after waiting `settleMs` for late ones.
std::vector<nlohmann::json> simEvents(int settleMs = 300) {
  // The log is read once, after the sleep, so a datagram logged later than settleMs is missing
  // from the result. Pass 0 only for a baseline count.
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  std::vector<nlohmann::json> all;
  std::ifstream f(env("LANVO_LAB_SIM_LOG"));
  std::string line;
  while (std::getline(f, line)) {
    // With exceptions off, a line that is not complete JSON, such as one still being written,
    // comes back discarded and is skipped instead of ending the test.
    auto ev = nlohmann::json::parse(line, nullptr, false);
    if (!ev.is_discarded() && ev.value("kind", "") != "started") all.push_back(ev);
  }
  return all;
}

std::vector<nlohmann::json> ofKind(const std::vector<nlohmann::json>& all,
                                   const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& ev : all)
    if (ev.value("kind", "") == kind) out.push_back(ev);
  return out;
}

// Holds the outcome of one sendRequest. The callback gets it as a raw pointer, so it has to
// outlive the request; code stays -1 until an answer or a failure is delivered.
struct Reply {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  int code = -1;
  static void callback(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream&) {
    auto* self = static_cast<Reply*>(ctx);
    std::lock_guard<std::mutex> g(self->mu);
    ++self->calls;
    self->code = h.errorCode;
    self->cv.notify_all();
  }
  bool wait(int ms) {
    std::unique_lock<std::mutex> g(mu);
    // Testing calls rather than just waiting for the signal also covers a callback that ran before
    // wait() was entered.
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return calls > 0; });
  }
};

// Runs one scan window to its end, then counts the table by asking for index 0, 1, 2 and so on
// until the result is negative. An entry that returns 0 still counts.
zebplus::types::ScanReport scanOnce(int flags, int* entries) {
  Listener l;
  NetworkScanner::triggerScan(flags, 255, 0, &Listener::callback, &l);
  // EXPECT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(l.waitEnds(1));
  // Roomy on purpose: getDeviceInfo can also return -1 when the buffer is too small for a
  // description, which would end the count early.
  std::vector<char> buf(4096);
  int n = 0;
  while (NetworkScanner::getDeviceInfo(n, buf.data(), 4095) >= 0) ++n;
  *entries = n;
  zebplus::types::ScanReport report;
  NetworkScanner::getScanReport(&report);
  return report;
}

class LinksLab : public testing::Test {
 protected:
  void SetUp() override {
    setup = env("LANVO_LAB_SETUP");
    if (setup.empty()) GTEST_SKIP() << "runs inside scripts/lab only";
    // The link restriction is static state of NetworkScanner, so each test starts by lifting what
    // an earlier one may have set.
    NetworkScanner::restrictToLink(nullptr);
  }
  std::string setup;
  const unsigned char mac2[6] = {0x02, 0x4c, 0x56, 0x00, 0x00, 0x02};
};

TEST_F(LinksLab, ScanAndCommandsReachTheDevicesOrFailPlainly) {
  // Links expected to be up: uplink 2, no-link 0, any other set-up 1.
  const int links = setup == "uplink" ? 2 : setup == "no-link" ? 0 : 1;
  int entries = 0;
  zebplus::types::ScanReport report =
      scanOnce(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml, &entries);
  EXPECT_EQ(report.linksTried, links);
  EXPECT_EQ(report.linksSent, links);

  zebplus::ZebOutputStream blink;
  blink.writeULong(10);
  // The results are kept and compared later, since the right value depends on the set-up: 0 with a
  // link, ENETDOWN without.
  const int commandError = NetworkScanner::setCommand(mac2, 0, blink);
  const int setError =
      NetworkScanner::setIpAddress(mac2, ip(10, 77, 5, 20), ip(255, 255, 0, 0), ip(10, 77, 0, 254));
  zebplus::ZebOutputStream snapshot;
  snapshot.writeOctet(1);
  snapshot.writeOctet(0);
  snapshot.writeUShort(0);
  Reply reply;
  const auto sentAt = std::chrono::steady_clock::now();
  NetworkScanner::sendRequest(5000, mac2, 0x099E0C30, 0, 1, snapshot, &Reply::callback, &reply);
  // The wait exceeds the request's 5000 ms time-out, so a time-out would also arrive as a reply,
  // with its own code.
  ASSERT_TRUE(reply.wait(7000));
  const auto replyMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - sentAt)
                           .count();
  const auto events = simEvents();

  if (setup == "no-link") {
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(commandError, ENETDOWN);
    EXPECT_EQ(setError, ENETDOWN);
    EXPECT_EQ(reply.code, zebplus::NotSent);
    EXPECT_LT(replyMs, 1500) << "a request that left on no link does not wait for its time-out";
    EXPECT_TRUE(events.empty()) << events.size() << " datagrams reached the devices";
    return;
  }
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(commandError, 0);
  EXPECT_EQ(setError, 0);
  EXPECT_EQ(reply.code, 0);
  const std::string me = env("LANVO_LAB_CLIENT_IP");
  // One datagram of each, from lab0's own address, with today's bytes.
  auto scans = ofKind(events, "scan");
  // The log is cumulative and no baseline is taken here, so these exact counts need a log without
  // earlier datagrams of these kinds. With the uplink up the scan leaves on two links, yet the
  // devices still see one.
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0]["from"], me);
  EXPECT_EQ(scans[0]["hex"].get<std::string>().substr(0, 8), "9939a427");
  // Hex digits 8 to 15 are the request identifier, which differs per scan, and are left out. The
  // rest is 255 and 0 from triggerScan, then 0x06de, port 1758; comparing to the end also fixes
  // the length at 12 bytes.
  EXPECT_EQ(scans[0]["hex"].get<std::string>().substr(16), "ff0006de");
  auto commands = ofKind(events, "command");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]["from"], me);
  // Starts with mac2 and ends with the payload, 10 as four bytes in network order.
  EXPECT_EQ(commands[0]["hex"], "024c560000020000000000040000000a");
  auto sets = ofKind(events, "set-address");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["from"], me);
  EXPECT_EQ(sets[0]["hex"], "024c5600000200000a4d0514ffff00000a4d00fe00000000");
  auto requests = ofKind(events, "mac-request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["from"], me);
  EXPECT_EQ(requests[0]["devices"], 1);
}

TEST_F(LinksLab, MulticastScanJoinsAndSendsOnEveryLink) {
  if (setup == "no-link") GTEST_SKIP() << "no link to join on";
  // Earlier tests share the log, so only the growth since this count is checked.
  const std::size_t before = ofKind(simEvents(0), "scan-multicast").size();
  int entries = 0;
  zebplus::types::ScanReport report =
      scanOnce(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml | zebplus::ScanFlagMulticast,
               &entries);
  EXPECT_EQ(report.linksSent, setup == "uplink" ? 2 : 1);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(ofKind(simEvents(), "scan-multicast").size(), before + 1);
}

TEST_F(LinksLab, RestrictedToTheEmptyUplinkNothingIsFound) {
  if (setup != "uplink") GTEST_SKIP() << "needs the uplink set-up";
  // Counts every kind of datagram, so the check at the end covers both the scan and the blink
  // command.
  const std::size_t before = simEvents(0).size();
  NetworkScanner::restrictToLink(env("LANVO_LAB_UPLINK_IF").c_str());
  int entries = 0;
  zebplus::types::ScanReport report =
      scanOnce(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml, &entries);
  zebplus::ZebOutputStream blink;
  blink.writeULong(10);
  EXPECT_EQ(NetworkScanner::setCommand(mac2, 0, blink), 0) << "it left, on the uplink";
  // Lifted before the checks; report already holds its own copy of the scan's figures.
  NetworkScanner::restrictToLink(nullptr);
  EXPECT_EQ(report.linksSent, 1);
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(simEvents().size(), before) << "nothing reached the devices";
}

}  // namespace
