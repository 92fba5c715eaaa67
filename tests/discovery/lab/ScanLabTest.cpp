// The scan against devices played in the lab's device namespace: windows, listeners,
// the table rules on real datagrams, publication and the device-list notification.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "protocol/connection/Connection.h"
#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/Exception.h"
#include "protocol/runtime/Runtime.h"
#include "protocol/runtime/System.h"
#include "tests/discovery/lab/FakeDevices.h"
#include "tests/discovery/lab/Flood.h"
#include "tests/discovery/lab/LabSupport.h"

using namespace discovery_test;
using zebplus::NetworkScanner;
using zebplus::types::AutoDetectResponseStruct;

namespace {

constexpr int kKeep = zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml;

std::filesystem::path logDir;
FakeDevices* devices = nullptr;

class Lab : public ::testing::Environment {
 public:
  void SetUp() override {
    logDir = std::filesystem::temp_directory_path() / ("discovery-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(logDir);
    zebplus::System::setLoggingDirectory(logDir.c_str());
    devices = new FakeDevices;
  }
  void TearDown() override {
    delete devices;
    std::error_code ec;
    std::filesystem::remove_all(logDir, ec);
  }
};
const auto* lab = ::testing::AddGlobalTestEnvironment(new Lab);

// Messages the library posts to the local pseudo-connection's subscribers.
struct Notices {
  std::mutex mu;
  std::vector<unsigned long> commands;
  static void callback(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream&) {
    auto* self = static_cast<Notices*>(ctx);
    std::lock_guard<std::mutex> g(self->mu);
    self->commands.push_back(h.command);
  }
  int count(unsigned long command) {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (unsigned long c : commands) n += c == command;
    return n;
  }
};

// One window with a fresh listener; true when its end was heard.
bool scan(int flags, Listener& l) {
  NetworkScanner::triggerScan(flags, 255, 0, &Listener::callback, &l);
  return l.waitEnds(1);
}

int entries() {
  std::vector<char> buf(4096);
  int n = 0;
  while (NetworkScanner::getDeviceInfo(n, buf.data(), 4095) >= 0) ++n;
  return n;
}

std::string info(int index) {
  std::vector<char> buf(4096, 0);
  int n = NetworkScanner::getDeviceInfo(index, buf.data(), 4095);
  return n <= 0 ? std::string() : std::string(buf.data());
}

class ScanLab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(devices && devices->ok()) << "no device namespace (run through scripts/lab)";
    devices->clear();
    devices->answerByBroadcast(false);
  }
};

TEST_F(ScanLab, SecondTriggerJoinsTheWindowAndBothListenersHearItsEnd) {
  devices->onScan([](std::uint32_t id) {
    return std::vector<Bytes>{binaryAnswer(id, mac(1), ip(10, 77, 1, 1))};
  });
  Listener first, second;
  auto start = std::chrono::steady_clock::now();
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &first);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &second);
  ASSERT_TRUE(first.waitEnds(1));
  ASSERT_TRUE(second.waitEnds(1));
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(first.lastEnd - start).count();
  EXPECT_GE(elapsed, 2200);
  EXPECT_LT(elapsed, 2200 + lanvo::test::scaledMs(1300));
  EXPECT_EQ(devices->scanRequests(), 1);

  auto got = devices->received();
  ASSERT_FALSE(got.empty());
  const Bytes& request = got.front().bytes;
  ASSERT_EQ(request.size(), 12u);
  EXPECT_EQ(Bytes(request.begin(), request.begin() + 4), (Bytes{0x99, 0x39, 0xA4, 0x27}));
  EXPECT_EQ(request[8], 255);
  EXPECT_EQ(request[9], 0);
  EXPECT_EQ(request[10] << 8 | request[11], 1758);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(first.ends, 1);
  EXPECT_EQ(second.ends, 1);
}

TEST_F(ScanLab, OneWindowWithEveryKindOfAnswer) {
  const std::uint32_t a = ip(10, 77, 1, 1), shared = ip(10, 77, 1, 2), d = ip(10, 77, 1, 4),
                      e = ip(10, 77, 1, 5), f = ip(10, 77, 1, 9);
  Bytes xmlB = xmlAnswer(mac(2), shared, 80);
  Bytes xmlC = xmlAnswer(mac(3), shared, 80, 700);
  Bytes xmlF = xmlAnswer(mac(6), f, 80, 2000);
  devices->onScan([&](std::uint32_t id) {
    Bytes shortMagic = binaryAnswer(id, mac(7), ip(10, 77, 1, 7));
    shortMagic.resize(24);
    return std::vector<Bytes>{
        binaryAnswer(id, mac(1), a),
        binaryAnswer(id, mac(1), a),       // the same answer again: a duplicate
        xmlAnswer(mac(1), a, 8080),        // joins A, port 8080
        xmlAnswer(mac(1), a, 8081),        // a second server on A: an entry of its own
        binaryAnswer(id, mac(2), shared),  // two devices at one address
        binaryAnswer(id, mac(3), shared),
        xmlB,
        xmlC,
        xmlAnswer(mac(4), d, -1),     // XML only, no HTTPPort
        binaryAnswer(id, mac(5), e),  // binary only
        binaryAnswer(id, mac(6), f),
        xmlF,                                             // a long description
        xmlAnswer("02-00-00-01-02", "10.77.1.6"),         // five MAC fields
        xmlAnswer(mac(8), ip(10, 77, 1, 8), 80, 3000),    // 3000 bytes
        binaryAnswer(id + 1, mac(9), ip(10, 77, 1, 10)),  // another scan's answer
        binaryAnswer(id, mac(10), 0),                     // address 0
        shortMagic,                                       // too short to be one
        Bytes{},                                          // empty: not the window's end
    };
  });
  Listener keeper, raw;
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &keeper);
  ASSERT_TRUE(scan(zebplus::ScanFlagRaw, raw));
  ASSERT_TRUE(keeper.waitEnds(1));

  // Raw listeners see every datagram but the duplicate and the empty one, and hear the end
  // of the window once.
  EXPECT_EQ(raw.raw.size(), 16u);
  EXPECT_EQ(raw.ends, 1);
  EXPECT_TRUE(keeper.raw.empty());

  ASSERT_EQ(entries(), 7);  // A, A:8081, B, C, D, E, F
  const unsigned long* list = NetworkScanner::getDeviceList();
  const std::uint32_t sorted[] = {a, a, shared, shared, d, e, f, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], sorted[i]) << i;

  // Entry 0: A with its XML (8080); entry 1: the 8081 server.
  EXPECT_NE(info(0).find("<HTTPPort>8080<"), std::string::npos);
  EXPECT_NE(info(1).find("<HTTPPort>8081<"), std::string::npos);
  // Two devices at one address: indexes 0 and 1.
  AutoDetectResponseStruct out{};
  ASSERT_EQ(NetworkScanner::getDeviceDetails(shared, 1, &out), 0);
  EXPECT_EQ(out.macAddress[5], 3);
  EXPECT_EQ(NetworkScanner::getDeviceDetails(shared, 2, &out), -1);
  std::vector<char> buf(4096, 0);
  EXPECT_EQ(NetworkScanner::getXmlDeviceDetails(shared, 1, buf.data(), 4096),
            static_cast<int>(xmlC.size()) + 1);
  EXPECT_EQ(0, std::memcmp(buf.data(), xmlC.data(), xmlC.size()));
  EXPECT_EQ(NetworkScanner::getXmlDeviceDetails(shared, 2, buf.data(), 4096), 0);
  // XML only: its own text; binary only: the minimal description.
  EXPECT_NE(info(4).find("<physAddress>02-00-00-01-02-04<"), std::string::npos);
  EXPECT_EQ(info(5),
            "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device><deviceType>"
            "OEMExtXX:device:deviceIDYY</deviceType><physAddress>02-00-00-01-02-05</physAddress>"
            "<unitIPAddress>10.77.1.5</unitIPAddress><unitSubnetMask>255.255.255.0</unitSubnetMask>"
            "<unitGatewayIp>192.168.0.1</unitGatewayIp></device></root>");
  // Buffer rules on the 2000-byte description and on the minimal one.
  std::vector<char> b3000(3000), b100(100);
  EXPECT_EQ(NetworkScanner::getDeviceInfo(6, b3000.data(), 3000), 2001);
  EXPECT_EQ(NetworkScanner::getDeviceInfo(6, b100.data(), 100), 100);
  EXPECT_EQ(b100[99], '\0');
  EXPECT_EQ(0, std::memcmp(b100.data(), xmlF.data(), 99));
  EXPECT_EQ(NetworkScanner::getDeviceInfo(5, b100.data(), 100), -1);
  EXPECT_EQ(NetworkScanner::getDeviceInfo(7, buf.data(), 4095), -1);
  // The one-index form throws for an address nobody has.
  try {
    NetworkScanner::getDeviceDetails(ip(10, 77, 9, 9), &out);
    ADD_FAILURE() << "no exception";
  } catch (zebplus::Exception* ex) {
    EXPECT_EQ(ex->getCode(), 0x105);
  }

  std::string logs = readLogs(logDir);
  EXPECT_EQ(countOf(logs, "Duplicate detected 01014d0a 02-00-00-01-02-01"), 1) << logs;
  EXPECT_EQ(countOf(logs, "First packet not received for 01014d0a 02-00-00-01-02-01"), 1);
  EXPECT_EQ(countOf(logs, "First packet not received for 04014d0a 02-00-00-01-02-04"), 1);
}

TEST_F(ScanLab, AnswersSentByBroadcastAreHeardOnce) {
  // Where the scan port is read by a group of sockets, each of them gets a copy.
  const std::uint32_t g = ip(10, 77, 4, 1);
  devices->answerByBroadcast(true);
  // The device answers the first trigger's request; it holds its answer until the second
  // listener has joined the window, which a loaded machine may otherwise let it beat.
  std::atomic<bool> bothListening{false};
  devices->onScan([&](std::uint32_t id) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bothListening && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    return std::vector<Bytes>{binaryAnswer(id, mac(11), g), xmlAnswer(mac(11), g, 8080)};
  });
  Listener keeper, raw;
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &keeper);
  NetworkScanner::triggerScan(zebplus::ScanFlagRaw, 255, 0, &Listener::callback, &raw);
  bothListening = true;
  ASSERT_TRUE(raw.waitEnds(1));
  ASSERT_TRUE(keeper.waitEnds(1));
  EXPECT_EQ(raw.raw.size(), 2u);
  ASSERT_EQ(entries(), 1);
  EXPECT_NE(info(0).find("<HTTPPort>8080<"), std::string::npos);
  zebplus::types::ScanReport report;
  NetworkScanner::getScanReport(&report);
  EXPECT_EQ(report.datagramsDropped, 0u);
  std::string logs = readLogs(logDir);
  EXPECT_EQ(countOf(logs, "Duplicate detected 01044d0a"), 0) << logs;
  EXPECT_EQ(countOf(logs, "First packet not received for 01044d0a"), 0) << logs;
}

// A host that floods the scan port neither keeps the window from ending on time nor makes it
// say it listened to nothing; what it sent is dropped and counted, not queued without bound.
TEST_F(ScanLab, WindowEndsOnTimeWhileAHostFloodsTheScanPort) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer the receiver runs many times slower than the flood it is meant
  // to outlast, so the window's timing says nothing there; the other builds run it.
  GTEST_SKIP() << "timing under a flood is not meaningful with the thread sanitizer";
#endif
  const std::uint32_t a = ip(10, 77, 5, 1);
  devices->onScan(
      [&](std::uint32_t id) { return std::vector<Bytes>{binaryAnswer(id, mac(21), a)}; });
  Flood flood(1758, 2, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Listener l;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(scan(kKeep, l));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(l.lastEnd - start).count();
  const unsigned long sent = flood.sent();
  flood.stop();
  EXPECT_GT(sent, 100000u) << "no flood";
  // The window ends at 2200 ms, on the next tick; the flood goes on for 10 s. The margin is
  // for a busy machine whose processors the flood shares.
  EXPECT_LT(took, 2200 + lanvo::test::scaledMs(2800)) << "the window waited for the flood";
  zebplus::types::ScanReport report;
  NetworkScanner::getScanReport(&report);
  EXPECT_EQ(report.receiveError, 0);
}

TEST_F(ScanLab, XmlFlagOnlyOpensEntriesFromBinaryAnswersWithoutKeepingThem) {
  const std::uint32_t x = ip(10, 77, 2, 1), y = ip(10, 77, 2, 2);
  devices->onScan([&](std::uint32_t id) {
    return std::vector<Bytes>{binaryAnswer(id, mac(1), x), xmlAnswer(mac(1), x, 80),
                              binaryAnswer(id, mac(2), y), xmlAnswer(mac(2), y, 8080)};
  });
  Listener l;
  ASSERT_TRUE(scan(zebplus::ScanFlagKeepXml, l));
  EXPECT_EQ(entries(), 3);
  EXPECT_NE(info(0).find("<HTTPPort>80<"), std::string::npos);
  std::vector<char> buf(4096);
  EXPECT_EQ(NetworkScanner::getDeviceInfo(1, buf.data(), 4095), 0);  // y's binary entry
  AutoDetectResponseStruct out{};
  EXPECT_EQ(NetworkScanner::getDeviceDetails(x, 0, &out), -1);
  std::string logs = readLogs(logDir);
  EXPECT_EQ(countOf(logs, "First packet not received for 02024d0a 02-00-00-01-02-02"), 1);
}

TEST_F(ScanLab, ManyDevicesGrowTheTableAndKeepArrivalOrder) {
  devices->onScan([](std::uint32_t id) {
    std::vector<Bytes> all;
    for (int i = 0; i < 300; ++i) {
      std::uint32_t a = ip(10, 77, 3 + i / 200, i % 200 + 1);
      all.push_back(binaryAnswer(id, mac(i & 0xFF, 0x02 + 4 * (i >> 8)), a));
      all.push_back(xmlAnswer(mac(i & 0xFF, 0x02 + 4 * (i >> 8)), a, 80));
    }
    return all;
  });
  Listener l;
  ASSERT_TRUE(scan(kKeep, l));
  ASSERT_EQ(entries(), 300);
  for (int i : {0, 254, 255, 256, 299})
    EXPECT_NE(info(i).find("<unitIPAddress>10.77." + std::to_string(3 + i / 200) + "." +
                           std::to_string(i % 200 + 1) + "<"),
              std::string::npos)
        << i;
}

TEST_F(ScanLab, DeviceListNotificationOnlyWhenTheAddressesChange) {
  Notices notices;
  {
    auto& rt = zebplus::detail::Runtime::instance();
    std::lock_guard<zebplus::detail::LibraryLock> g(rt.lock());
    rt.localConnection().registerMessageCallback(&Notices::callback, &notices, nullptr, -1);
  }
  auto answer = [](std::vector<int> hosts) {
    return [hosts](std::uint32_t id) {
      std::vector<Bytes> all;
      int m = 0;  // a MAC of its own for each device, also at a shared address
      for (int h : hosts) all.push_back(binaryAnswer(id, mac(++m), ip(10, 77, 4, h)));
      return all;
    };
  };
  const unsigned long changed = 0x00200020;
  devices->onScan(answer({1, 2, 2}));
  Listener w1, w2, w3, w4;
  ASSERT_TRUE(scan(kKeep, w1));
  int before = notices.count(changed);
  EXPECT_GE(before, 1);
  devices->onScan(answer({2, 1, 2}));  // the same multiset in another order
  ASSERT_TRUE(scan(kKeep, w2));
  EXPECT_EQ(notices.count(changed), before);
  devices->onScan(answer({2, 1, 2, 3}));  // one more
  ASSERT_TRUE(scan(kKeep, w3));
  EXPECT_EQ(notices.count(changed), before + 1);
  devices->onScan(answer({2, 1, 3}));  // one less
  ASSERT_TRUE(scan(kKeep, w4));
  EXPECT_EQ(notices.count(changed), before + 2);

  // Released answers are gone until the next window ends; the entries stay.
  NetworkScanner::releaseDetailBuffers();
  std::vector<char> buf(4096);
  AutoDetectResponseStruct out{};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NetworkScanner::getDeviceInfo(i, buf.data(), 4095), 0);
  EXPECT_EQ(NetworkScanner::getDeviceInfo(3, buf.data(), 4095), -1);
  EXPECT_EQ(NetworkScanner::getDeviceDetails(ip(10, 77, 4, 1), 0, &out), -1);
  Listener w5;
  ASSERT_TRUE(scan(kKeep, w5));
  EXPECT_EQ(NetworkScanner::getDeviceDetails(ip(10, 77, 4, 1), 0, &out), 0);

  auto& rt = zebplus::detail::Runtime::instance();
  std::lock_guard<zebplus::detail::LibraryLock> g(rt.lock());
  rt.localConnection().unsubscribeMessageCallback(&notices);
}

TEST_F(ScanLab, UnregisteredListenerHearsNoEnd) {
  devices->onScan([](std::uint32_t) { return std::vector<Bytes>{}; });
  Listener gone, stays;
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &gone);
  NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &stays);
  zebplus::System::unregisterCallback(nullptr, &gone);
  ASSERT_TRUE(stays.waitEnds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(gone.ends, 0);
  EXPECT_EQ(entries(), 0);
}

// Opens the next window from the device-list notification, once.
struct Rescanner {
  Listener next;
  std::atomic<bool> triggered{false};
  static void callback(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream&) {
    auto* self = static_cast<Rescanner*>(ctx);
    if (h.command != 0x00200020 || self->triggered.exchange(true)) return;
    NetworkScanner::triggerScan(kKeep, 255, 0, &Listener::callback, &self->next);
  }
};

TEST_F(ScanLab, WindowOpenedFromTheDeviceListNotificationKeepsItsListener) {
  devices->onScan([](std::uint32_t id) {
    return std::vector<Bytes>{
        binaryAnswer(id, mac(1), ip(10, 77, 5, 1))};  // an address no other test has
  });
  Rescanner rescanner;
  auto& rt = zebplus::detail::Runtime::instance();
  {
    std::lock_guard<zebplus::detail::LibraryLock> g(rt.lock());
    rt.localConnection().subscribeMessageCallback(&Rescanner::callback, &rescanner, nullptr, -1);
  }
  Listener first;
  ASSERT_TRUE(scan(kKeep, first));
  for (int i = 0; i < 100 && !rescanner.triggered; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(rescanner.triggered) << "no device-list notification";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard<std::mutex> g(rescanner.next.mu);
    EXPECT_EQ(rescanner.next.ends, 0) << "told at once that a window it never saw had ended";
  }
  ASSERT_TRUE(rescanner.next.waitEnds(1));
  EXPECT_GE(
      std::chrono::duration_cast<std::chrono::milliseconds>(rescanner.next.lastEnd - first.lastEnd)
          .count(),
      2000);
  EXPECT_EQ(rescanner.next.ends, 1);
  std::lock_guard<zebplus::detail::LibraryLock> g(rt.lock());
  rt.localConnection().unsubscribeMessageCallback(&rescanner);
}

}  // namespace
