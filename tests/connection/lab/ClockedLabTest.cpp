// ZebClient against simulated devices with the test clock and with NoTcpLimits 0 in the
// registry: every connect goes through the ICMP poke, connect deferral comes into play, and
// the live check is driven tick by tick instead of by waiting for real seconds.
//
// The process-wide settings (registry values read at start-up, the clock) are made before the
// runtime starts, which is why these tests have an executable of their own. Loopback serves
// as the address that answers pings but never completes a TCP connect (a listener whose
// accept queue is full drops further SYNs).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Registry.h"
#include "protocol/connection/ZebClient.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/System.h"
#include "tests/runtime/RuntimeFixture.h"

namespace {

namespace fs = std::filesystem;
using runtime_test::eventually;
using zebplus::ZebClient;
using zebplus::ZebHeader;
using zebplus::ZebInputStream;
using zebplus::ZebOutputStream;

constexpr unsigned long kLiveCheck = 0x002F1030;
constexpr unsigned long kSetDns = 0x0A1F0831;
constexpr unsigned long kConnectFailed = 0x00120020;

// What the callbacks of one context received.
struct Inbox {
  std::mutex mu;
  std::vector<std::pair<unsigned long, int>> items;  // command, error code
  static void callback(void* ctx, const ZebHeader& h, ZebInputStream&) {
    auto* self = static_cast<Inbox*>(ctx);
    std::lock_guard<std::mutex> g(self->mu);
    self->items.emplace_back(h.command, h.errorCode);
  }
  int count(unsigned long command) {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (auto& i : items) n += i.first == command;
    return n;
  }
  int errorOf(unsigned long command) {
    std::lock_guard<std::mutex> g(mu);
    for (auto& i : items)
      if (i.first == command) return i.second;
    return -1;
  }
};

std::string readAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const fs::path kScratch = "/tmp/lanvo-clocked-lab";

// The library's log of the connections to `ip` (all its files, any day folder).
std::string libraryLog(const std::string& ip) {
  std::string all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(kScratch / "logs", ec);
       it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && it->path().filename().string().rfind(ip, 0) == 0)
      all += readAll(it->path());
  return all;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// zebsim's events of one device (by MAC) of one kind.
std::vector<nlohmann::json> simEvents(const std::string& mac, const std::string& kind) {
  std::vector<nlohmann::json> out;
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  if (!path) return out;
  std::istringstream lines(readAll(path));
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("mac", "") == mac && j.value("kind", "") == kind)
      out.push_back(j);
  }
  return out;
}

// A loopback listener that accepts nothing more: its accept queue is full, so the kernel
// drops every further SYN and connects to it stay under way.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // Backlog 0 still takes one connection; these fill the queue.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 2; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(fd);
    }
  }
  ~FullListener() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

class ClockedLab : public runtime_test::RuntimeTest {
 protected:
  // Before the runtime starts: NoTcpLimits 0 in a registry of our own, and the log folder.
  static void SetUpTestSuite() {
    if (!std::getenv("LANVO_LAB_SIM_LOG")) return;
    fs::remove_all(kScratch);
    fs::create_directories(kScratch / "logs");
    setenv("LANVO_REGISTRY_MACHINE", (kScratch / "registry").c_str(), 1);
    auto key = platform::registry::Key::create(platform::registry::Root::LocalMachine,
                                               "Software\\Tovrin\\Nivex");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->setDWord("NoTcpLimits", 0));
    ASSERT_TRUE(key->setString("ZebpLogPath", (kScratch / "logs").string()));
  }
  void SetUp() override {
    if (!std::getenv("LANVO_LAB_SIM_LOG")) GTEST_SKIP() << "runs inside scripts/lab only";
    RuntimeTest::SetUp();
    std::lock_guard<zebplus::detail::LibraryLock> hold(rt().lock());
    ASSERT_FALSE(rt().noTcpLimits());
    if (!rt().icmpOpen()) GTEST_SKIP() << "no ICMP socket may be opened here";
  }
  void TearDown() override {
    if (std::getenv("LANVO_LAB_SIM_LOG")) RuntimeTest::TearDown();
  }
};

TEST_F(ClockedLab, PokeAnsweredConnectsAndUnansweredPokesGiveUpAfterFour) {
  {
    ZebClient client("zebp://10.77.3.8");
    ZebOutputStream none;
    ZebInputStream reply;
    client.sendRequestSync(0, kLiveCheck, none, reply);  // poke, echo, connect, register
    const std::string log = libraryLog("10.77.3.8");
    ASSERT_NE(std::string::npos, log.find("Poke"));
    EXPECT_LT(log.find("Poke"), log.find("SYNC"));
    EXPECT_EQ(1, static_cast<int>(simEvents("02-4c-56-20-00-08", "connect").size()));
    client.disconnect();
  }

  // Nobody answers for 10.77.9.9: each delay expires, counts an attempt and pokes again;
  // after the fourth poke the connection gives up.
  ZebClient lost("zebp://10.77.9.9");
  Inbox events, reply;
  lost.registerMessageCallback(&Inbox::callback, &events);  // connects
  for (int i = 0; i < 12 && events.count(kConnectFailed) == 0; ++i) tick();
  EXPECT_EQ(1, events.count(kConnectFailed));
  EXPECT_EQ(4, occurrences(libraryLog("10.77.9.9"), "Poke"));
  EXPECT_EQ(std::string::npos, libraryLog("10.77.9.9").find("SYNC"));
  lost.unregisterCallback(&Inbox::callback, &events);
}

TEST_F(ClockedLab, RegistrationFailedWhileConnectingDefersTheNextConnect) {
  FullListener full;
  ASSERT_NE(0, full.port());
  const std::string port = std::to_string(full.port());
  ZebClient::setConnectTimeout(1200);
  // The registration request of a connect that never completes expires in state 5: connect
  // failed, and the connection wants its next connect deferred.
  ZebClient first(("zebp://127.0.0.2:" + port).c_str());
  Inbox events, r1;
  first.registerMessageCallback(&Inbox::callback, &events);
  first.sendRequest(20000, kLiveCheck, &Inbox::callback, &r1);
  ASSERT_TRUE(
      eventually([&] { return libraryLog("127.0.0.2").find("SYNC") != std::string::npos; }));
  for (int i = 0; i < 4 && events.count(kConnectFailed) == 0; ++i) tick();
  ASSERT_EQ(1, events.count(kConnectFailed));
  EXPECT_NE(std::string::npos, libraryLog("127.0.0.2").find("Unexpected register response"));
  tick();
  EXPECT_EQ(0x107, r1.errorOf(kLiveCheck));  // reset by the close

  // Six registrations pending at once...
  std::vector<std::unique_ptr<ZebClient>> stuck;
  Inbox quiet;
  for (int host = 3; host <= 8; ++host) {
    const std::string url = "zebp://127.0.0." + std::to_string(host) + ":" + port;
    stuck.push_back(std::make_unique<ZebClient>(url.c_str()));
    stuck.back()->sendRequest(20000, kLiveCheck, &Inbox::callback, &quiet);
  }
  ASSERT_TRUE(eventually([] {
    for (int host = 3; host <= 8; ++host)
      if (libraryLog("127.0.0." + std::to_string(host)).find("SYNC") == std::string::npos)
        return false;
    return true;
  }));
  // ...so the next connect of the first one waits: (2 mod 8)·50 + attempts·50 + 150 + 1200/6.
  Inbox r2;
  first.sendRequest(20000, kLiveCheck, &Inbox::callback, &r2);
  EXPECT_NE(std::string::npos,
            libraryLog("127.0.0.2").find("Defer connect for 450 ms (pending=6)"));
  EXPECT_EQ(1, occurrences(libraryLog("127.0.0.2"), "Poke"));  // no new poke while deferred
  tick();  // the delay ran out: one more attempt, deferred again and a little longer
  EXPECT_NE(std::string::npos,
            libraryLog("127.0.0.2").find("Defer connect for 500 ms (pending=6)"));

  for (auto& c : stuck) c->disconnect();
  first.unregisterCallback(&Inbox::callback, &events);
  first.unregisterCallback(&Inbox::callback, &r2);
  for (auto& c : stuck) c->unregisterCallback(&Inbox::callback, &quiet);
  first.disconnect();
  ZebClient::setConnectTimeout(3000);
}

// The live check of a registered connection, tick by tick: table of devices and outcomes.
TEST_F(ClockedLab, LiveCheckAfterTheIntervalAndItsFailures) {
  struct Case {
    const char* url;
    const char* mac;
    bool keepHandle;        // else the last handle goes before the check
    bool subscribe;         // a subscription keeps the connection referenced
    const char* closeText;  // expected in the log, or null: the check passes
  };
  const Case cases[] = {
      {"zebp://mavu:chal-pw@10.77.3.1", "02-4c-56-20-00-01", true, false, nullptr},
      {"zebp://10.77.3.7", "02-4c-56-20-00-07", true, false, "LiveCheck Error 21"},
      {"zebp://10.77.3.6", "02-4c-56-20-00-06", false, false, "released"},
      {"zebp://service:plain-pw@10.77.3.2", "02-4c-56-20-00-02", false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string ip = std::string(c.url).substr(
        std::string(c.url).rfind('@') == std::string::npos ? 7 : std::string(c.url).rfind('@') + 1);
    auto client = std::make_unique<ZebClient>(c.url);
    client->setPlainLoginAllowed(true);  // the device without challenge takes only that
    client->setLiveCheckInterval(2);
    Inbox events;
    if (c.subscribe) {
      const unsigned long codes[] = {0x43210000};
      client->subscribeMessageCallback(&Inbox::callback, &events, codes, 1);
    }
    ZebOutputStream dns;
    dns.writeULong(0x0A000035);
    ZebInputStream reply;
    client->sendRequestSync(0, kSetDns, dns, reply);
    const int clientId = client->getClientId();
    const auto checksBefore = simEvents(c.mac, "live-check").size();
    if (!c.keepHandle) client.reset();

    // 3 ticks of 600 ms: 1800 ms without traffic is within the 2 s interval.
    for (int i = 0; i < 3; ++i) tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(checksBefore, simEvents(c.mac, "live-check").size());
    EXPECT_TRUE(simEvents(c.mac, "disconnect").empty());

    tick();  // 2400 ms: due
    const bool released = !c.keepHandle && !c.subscribe;
    if (released) {
      char text[48];
      std::snprintf(text, sizeof text, "Connection %04x released", clientId);
      EXPECT_TRUE(eventually([&] { return libraryLog(ip).find(text) != std::string::npos; }))
          << text;
      EXPECT_EQ(checksBefore, simEvents(c.mac, "live-check").size());  // closed, not checked
    } else {
      ASSERT_TRUE(
          eventually([&] { return simEvents(c.mac, "live-check").size() == checksBefore + 1; }));
      EXPECT_EQ(clientId, simEvents(c.mac, "live-check").back()["client_id"]);
    }
    if (c.closeText) {
      EXPECT_TRUE(
          eventually([&] { return libraryLog(ip).find(c.closeText) != std::string::npos; }));
      EXPECT_TRUE(eventually([&] { return simEvents(c.mac, "disconnect").size() == 1; }));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      EXPECT_TRUE(simEvents(c.mac, "disconnect").empty());
    }
    if (c.subscribe) {
      ZebClient again(c.url);
      again.unsubscribeMessageCallback(&events);
      again.disconnect();
    } else if (client) {
      client->disconnect();
    }
  }
}

}  // namespace
