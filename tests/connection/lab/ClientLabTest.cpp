// ZebClient against simulated devices in the lab: registration (challenge, plain login after
// 0x40, cookie), the HTTP tunnel, sequence numbers, queueing before registration, time-outs,
// resets, broken framing, keep-alive answers, subscriptions, live checks, failed URLs,
// payloads sent in fragments, and suspend and resume.
// What reached a device is read from zebsim's event log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/connection/ZebClient.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/System.h"

namespace {

using namespace std::chrono_literals;
using zebplus::ZebClient;
using zebplus::ZebHeader;
using zebplus::ZebInputStream;
using zebplus::ZebOutputStream;

constexpr unsigned long kLiveCheck = 0x002F1030;
constexpr unsigned long kSetDns = 0x0A1F0831;
constexpr unsigned long kSetName = 0x00241431;

// What the callbacks of one context received, in order.
struct Inbox {
  struct Item {
    unsigned long command;
    int action;
    int sequence;
    int errorCode;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Item> items;

  static void callback(void* ctx, const ZebHeader& h, ZebInputStream&) {
    auto* self = static_cast<Inbox*>(ctx);
    std::lock_guard<std::mutex> g(self->mu);
    self->items.push_back(
        {h.command, h.action, h.sequence, h.errorCode, std::chrono::steady_clock::now()});
    self->cv.notify_all();
  }
  bool waitFor(std::size_t n, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, limit, [&] { return items.size() >= n; });
  }
  bool waitForCommand(unsigned long command, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, limit, [&] {
      for (const Item& i : items)
        if (i.command == command) return true;
      return false;
    });
  }
  std::vector<Item> copy() {
    std::lock_guard<std::mutex> g(mu);
    return items;
  }
};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// zebsim's event log, one JSON object per line.
std::vector<nlohmann::json> simEvents() {
  std::vector<nlohmann::json> out;
  const char* path = std::getenv("LANVO_LAB_SIM_LOG");
  if (!path) return out;
  std::istringstream lines(readAll(path));
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(j);
  }
  return out;
}

std::vector<nlohmann::json> simEventsOf(const std::string& mac) {
  std::vector<nlohmann::json> out;
  for (auto& j : simEvents())
    if (j.value("mac", "") == mac) out.push_back(j);
  return out;
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

std::string libraryLogs() {
  std::string all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/tmp/lanvo-client-lab-logs", ec);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) all += readAll(it->path());
  return all;
}

class ClientLab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("LANVO_LAB_SIM_LOG")) return;
    std::filesystem::remove_all("/tmp/lanvo-client-lab-logs");
    std::filesystem::create_directories("/tmp/lanvo-client-lab-logs");
    zebplus::System::setLoggingDirectory("/tmp/lanvo-client-lab-logs");
  }
  void SetUp() override {
    if (!std::getenv("LANVO_LAB_SIM_LOG")) GTEST_SKIP() << "runs inside scripts/lab only";
  }
};

TEST_F(ClientLab, ChallengeLoginThroughTheTunnelThenRequestsInOrder) {
  ZebClient client("http://mavu:chal-pw@10.77.3.1:8080", 0, 7);
  Inbox events, replies;
  // Queued before the connection exists: it leaves after the registration.
  ZebOutputStream dns;
  dns.writeULong(0x0A000035);
  EXPECT_EQ(1, client.sendRequest(0, kSetDns, dns, &Inbox::callback, &replies));
  // The registration's challenge request took the next number meanwhile.
  EXPECT_EQ(3, client.sendRequest(0, kLiveCheck, &Inbox::callback, &replies));
  client.registerMessageCallback(&Inbox::callback, &events);
  ASSERT_TRUE(replies.waitFor(2));
  for (const auto& r : replies.copy()) EXPECT_EQ(0, r.errorCode) << std::hex << r.command;
  EXPECT_EQ(1, replies.copy()[0].sequence);
  EXPECT_EQ(3, replies.copy()[1].sequence);
  ASSERT_TRUE(events.waitForCommand(0x00100020));  // result byte 1
  EXPECT_GT(client.getClientId(), 0);
  EXPECT_EQ(3, client.getPrivilegeLevel());
  EXPECT_EQ(0x0A4D0001ul, ZebClient::getOwnAddress());  // 10.77.0.1, the lab client
  EXPECT_STREQ("10.77.0.1", ZebClient::getOwnUrl());
  int result = 0;
  client.connect(result);
  EXPECT_EQ(-1, result);

  // The device saw: the tunnel request, challenge, login with the codes (catch-all: 0xFFFF),
  // then the two requests in order, carrying the client id, session 0 and num 7.
  auto seen = simEventsOf("02-4c-56-20-00-01");
  std::vector<std::string> kinds;
  for (auto& e : seen)
    if (e["kind"] != "connect" && e["kind"] != "subscribe") kinds.push_back(e["kind"]);
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ((std::vector<std::string>{"tunnel", "challenge", "login", "dns", "live-check"}),
            std::vector<std::string>(kinds.begin(), kinds.begin() + 5));
  for (auto& e : seen) {
    if (e["kind"] == "tunnel") {
      EXPECT_EQ("mavu", e["user"]);
      EXPECT_EQ(false, e["password_given"]);
      EXPECT_EQ("10.77.3.1", e["host"]);
    }
    if (e["kind"] == "login") {
      EXPECT_EQ("challenge", e["method"]);
      EXPECT_EQ(true, e["ok"]);
      EXPECT_EQ(nlohmann::json::array({"0xffff"}), e["codes"]);
    }
    if (e["kind"] == "dns") {
      EXPECT_EQ("10.0.0.53", e["dns"]);
      EXPECT_EQ(client.getClientId(), e["client_id"]);
      EXPECT_EQ(7, e["num"]);
      EXPECT_EQ("tunnel", e["via"]);
    }
  }
  client.unregisterCallback(&Inbox::callback, &events);
  client.unregisterCallback(&Inbox::callback, &replies);
  client.disconnect();
  // The password never reaches a log in the clear.
  EXPECT_EQ(std::string::npos, libraryLogs().find("chal-pw"));
}

// How often zebsim logged an event of `kind` for the device.
int eventCount(const char* mac, const char* kind) {
  int n = 0;
  for (auto& e : simEventsOf(mac)) n += e["kind"] == kind;
  return n;
}

// A login that would carry the password in plain text, not allowed: nothing reaches the
// device after the challenge request (if any), and the request fails with PlainLoginRefused.
void expectPlainLoginRefused(const char* url, const char* mac) {
  SCOPED_TRACE(url);
  ZebClient refused(url);
  Inbox replies;
  refused.sendRequest(0, kLiveCheck, &Inbox::callback, &replies);
  ASSERT_TRUE(replies.waitFor(1));
  EXPECT_EQ(zebplus::PlainLoginRefused, replies.copy()[0].errorCode);
  EXPECT_EQ(0, eventCount(mac, "login")) << "the password went out in plain text";
  refused.disconnect();
}

TEST_F(ClientLab, PlainLoginAfterInvalidCmdAndNoTunnelOnThePortOf1756) {
  // Not allowed: the device answers the challenge request with InvalidCmd and gets no more.
  expectPlainLoginRefused("http://service:plain-pw@10.77.3.2:8080", "02-4c-56-20-00-02");
  EXPECT_GE(eventCount("02-4c-56-20-00-02", "challenge"), 1);
  {
    ZebClient plain("http://service:plain-pw@10.77.3.2:8080");
    plain.setPlainLoginAllowed(true);
    Inbox replies;
    plain.sendRequest(0, kLiveCheck, &Inbox::callback, &replies);
    ASSERT_TRUE(replies.waitFor(1));
    EXPECT_EQ(0, replies.copy()[0].errorCode);
    bool found = false;
    for (auto& e : simEventsOf("02-4c-56-20-00-02"))
      if (e["kind"] == "login") {
        EXPECT_EQ("plain", e["method"]);
        EXPECT_EQ(true, e["ok"]);
        found = true;
      }
    EXPECT_TRUE(found);
    plain.disconnect();
    EXPECT_EQ(std::string::npos, libraryLogs().find("plain-pw"));
  }
  {
    ZebClient direct("http://service:plain-pw@10.77.3.2:1756");
    direct.setPlainLoginAllowed(true);
    Inbox replies;
    direct.sendRequest(0, kLiveCheck, &Inbox::callback, &replies);
    ASSERT_TRUE(replies.waitFor(1));
    EXPECT_EQ(0, replies.copy()[0].errorCode);
    auto seen = simEventsOf("02-4c-56-20-00-02");
    EXPECT_EQ("tcp", seen.back()["via"]);
    direct.disconnect();
  }
}

TEST_F(ClientLab, CookieUserLogsInPlainRightAway) {
  const char* mac = "02-4c-56-20-00-05";
  {
    // Not allowed: its token would go in plain text, so it asks for a challenge like
    // everyone and logs in with the digest.
    ZebClient client("zebp://cookie:token-5@10.77.3.5");
    ZebOutputStream none;
    ZebInputStream reply;
    client.sendRequestSync(0, kLiveCheck, none, reply);
    EXPECT_EQ(1, eventCount(mac, "challenge"));
    ASSERT_EQ(1, eventCount(mac, "login"));
    for (auto& e : simEventsOf(mac))
      if (e["kind"] == "login") EXPECT_EQ("challenge", e.value("method", ""));
    client.disconnect();
  }
  // Allowed: plainly at once, without a challenge.
  ZebClient client("zebp://cookie:token-5@10.77.3.5");
  client.setPlainLoginAllowed(true);
  ZebOutputStream none;
  ZebInputStream reply;
  client.sendRequestSync(0, kLiveCheck, none, reply);
  EXPECT_EQ(1, eventCount(mac, "challenge"));
  EXPECT_EQ(2, eventCount(mac, "login"));
  client.disconnect();
}

TEST_F(ClientLab, RefusedLoginFailsTheWaitingRequestsWithLoginRefused) {
  // A wrong password in the challenge digest, a wrong user in a plain login, and both through
  // the HTTP tunnel: the device's refusal reaches every waiting request as LoginRefused, never
  // as a reset that a caller would take for a lost answer and send again.
  const char* urls[] = {"zebp://mavu:wr0ng-pw@10.77.3.1", "zebp://intruder:plain-pw@10.77.3.2",
                        "http://mavu:wr0ng-pw@10.77.3.1:8080"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    ZebClient client(url);
    client.setPlainLoginAllowed(true);  // the plain device must see the wrong user
    Inbox events, replies;
    client.registerMessageCallback(&Inbox::callback, &events);
    client.sendRequest(1500, kLiveCheck, &Inbox::callback, &replies);
    client.sendRequest(1500, 0x0A1F0831, &Inbox::callback, &replies);
    ASSERT_TRUE(replies.waitFor(2));
    for (const auto& reply : replies.copy()) EXPECT_EQ(zebplus::LoginRefused, reply.errorCode);
    EXPECT_FALSE(events.waitForCommand(0x00100020, 10ms));
    client.unregisterCallback(&Inbox::callback, &events);
  }
  EXPECT_NE(std::string::npos, libraryLogs().find("Unexpected register response"));
  EXPECT_EQ(std::string::npos, libraryLogs().find("wr0ng-pw"));
}

TEST_F(ClientLab, TimeOutResetAndGarbage) {
  ZebClient client("zebp://10.77.3.3");
  Inbox timeout, reset, garbage;
  const auto sent = std::chrono::steady_clock::now();
  client.sendRequest(3000, 0x12340030, &Inbox::callback, &timeout);
  ASSERT_TRUE(timeout.waitFor(1, 6000ms));
  const auto item = timeout.copy()[0];
  EXPECT_EQ(0x101, item.errorCode);
  EXPECT_EQ(0xFF, item.action);
  const auto took = item.at - sent;
  EXPECT_GE(took, 3400ms);
  EXPECT_LE(took, 4300ms);

  client.sendRequest(0, 0x22220030, &Inbox::callback, &reset);
  ASSERT_TRUE(reset.waitFor(1));
  EXPECT_EQ(0x107, reset.copy()[0].errorCode);

  Inbox pending;
  client.sendRequest(0, 0x11110030, &Inbox::callback, &garbage);
  ASSERT_TRUE(garbage.waitFor(1));
  EXPECT_EQ(0x107, garbage.copy()[0].errorCode);
  EXPECT_TRUE(
      eventually([] { return libraryLogs().find("Tpkt header mismatch") != std::string::npos; }));
}

TEST_F(ClientLab, SynchronousRequestsAndWouldBlockOnTheWorker) {
  ZebClient client("zebp://10.77.3.3");
  ZebOutputStream dns;
  dns.writeULong(0x0A000036);
  ZebInputStream reply;
  client.sendRequestSync(0, kSetDns, dns, reply);  // answered 300 ms late
  EXPECT_EQ(0, reply.available());

  struct Probe {
    ZebClient* client;
    std::atomic<int> code{0};
  } probe{&client};
  auto inside = [](void* ctx, const ZebHeader&, ZebInputStream&) {
    auto* p = static_cast<Probe*>(ctx);
    ZebOutputStream none;
    ZebInputStream r;
    try {
      p->client->sendRequestSync(0, kLiveCheck, none, r);
      p->code = 1;
    } catch (zebplus::Exception* e) {
      p->code = e->getCode();
    }
  };
  client.sendRequest(0, kLiveCheck, inside, &probe);
  ASSERT_TRUE(eventually([&] { return probe.code != 0; }));
  EXPECT_EQ(0x109, probe.code);
}

TEST_F(ClientLab, KeepAliveMessagesAreAnsweredAndNotDelivered) {
  ZebClient client("zebp://10.77.3.4");
  Inbox messages;
  const unsigned long codes[] = {0x43210000};
  client.subscribeMessageCallback(&Inbox::callback, &messages, codes, 1);
  ASSERT_TRUE(eventually([] {
    int answers = 0;
    for (auto& e : simEventsOf("02-4c-56-20-00-04")) answers += e["kind"] == "keepalive-answer";
    return answers >= 2;
  }));
  for (const auto& m : messages.copy()) EXPECT_NE(0xFF030030ul, m.command);
  bool subscribed = false;
  for (auto& e : simEventsOf("02-4c-56-20-00-04"))
    if (e["kind"] == "login")
      subscribed = e["codes"] == nlohmann::json::array({"0xff03", "0x4321"});
  EXPECT_TRUE(subscribed);
  client.unregisterCallback(&Inbox::callback, &messages);
  client.disconnect();
}

TEST_F(ClientLab, ReleasedAtTheLiveCheckAndLiveCheckErrorsClose) {
  {
    ZebClient client("zebp://10.77.3.6");
    client.setLiveCheckInterval(1);
    Inbox r;
    client.sendRequest(0, kLiveCheck, &Inbox::callback, &r);
    ASSERT_TRUE(r.waitFor(1));
  }  // the last handle goes
  EXPECT_TRUE(
      eventually([] { return libraryLogs().find("released") != std::string::npos; }, 4000ms));
  EXPECT_TRUE(eventually([] {
    auto seen = simEventsOf("02-4c-56-20-00-06");
    return !seen.empty() && seen.back()["kind"] == "disconnect";
  }));

  ZebClient failing("zebp://10.77.3.7");
  failing.setLiveCheckInterval(1);
  Inbox events;
  failing.registerMessageCallback(&Inbox::callback, &events);
  ASSERT_TRUE(events.waitForCommand(0x00100020));
  ASSERT_TRUE(events.waitForCommand(0x00110020, 5000ms));  // closed after the check's error
  EXPECT_NE(std::string::npos, libraryLogs().find("LiveCheck Error 21"));
  failing.unregisterCallback(&Inbox::callback, &events);
}

TEST_F(ClientLab, RefusedConnectAndFailedAddresses) {
  ZebClient refused("zebp://10.77.3.1:1999");
  Inbox events, r;
  refused.registerMessageCallback(&Inbox::callback, &events);
  ASSERT_TRUE(events.waitForCommand(0x00120020));
  refused.unregisterCallback(&Inbox::callback, &events);

  for (const char* url : {"127.1.1.1", "zebp://127.1.1.1", "https://10.77.3.1", "[fe80::1::2]"}) {
    ZebClient failed(url);
    Inbox one;
    failed.sendRequest(0, kLiveCheck, &Inbox::callback, &one);
    ASSERT_TRUE(one.waitFor(1, 10ms)) << url;  // at once
    EXPECT_EQ(0x104, one.copy()[0].errorCode) << url;
    ZebOutputStream none;
    ZebInputStream reply;
    try {
      failed.sendRequestSync(0, kLiveCheck, none, reply);
      ADD_FAILURE() << url;
    } catch (zebplus::Exception* e) {
      EXPECT_EQ(0x104, e->getCode()) << url;
    }
  }
}

TEST_F(ClientLab, HandlesShareConnectionsByExactUrlText) {
  ZebClient a("zebp://10.0.0.5");
  ZebClient b("zebp://10.0.0.5");
  ZebClient c("10.0.0.5");
  ZebClient d(a, 1, 2);
  EXPECT_EQ(a.connection(), b.connection());
  EXPECT_EQ(a.connection(), d.connection());
  EXPECT_NE(a.connection(), c.connection());
  EXPECT_EQ(3, zebplus::System::getInfo(zebplus::InfoClientHandles, &a));
  EXPECT_EQ(1, zebplus::System::getInfo(zebplus::InfoClientHandles, &c));
  EXPECT_EQ(1ul, d.getSessionId());
  EXPECT_EQ(2, d.getNum());
}

TEST_F(ClientLab, SequenceNumbersWrapAfter256) {
  ZebClient client("zebp://10.77.3.8");
  ZebOutputStream none;
  ZebInputStream reply;
  const int first = client.sendRequestSync(0, kLiveCheck, none, reply);
  EXPECT_EQ(1, first);
  int previous = client.sendRequestSync(0, kLiveCheck, none, reply);  // after the login's number
  for (int i = 0; i < 256; ++i) {
    const int next = client.sendRequestSync(0, kLiveCheck, none, reply);
    EXPECT_EQ((previous + 1) % 256, next) << i;  // 255 wraps to 0
    previous = next;
  }
}

TEST_F(ClientLab, LargePayloadsLeaveInFragmentsAndTooLargeTablesNotAtAll) {
  ZebClient client("zebp://10.77.3.8");
  // 40000 characters: 80002 payload bytes, more than one packet carries (0xFFE0).
  std::string name;
  for (int i = 0; name.size() < 40000; ++i) name += static_cast<char>('a' + i % 26);
  ZebOutputStream big;
  big.writeWString(name.c_str());
  ASSERT_EQ(80002, big.size());
  Inbox replies;
  const int sequence = client.sendRequest(0, kSetName, big, &Inbox::callback, &replies);
  ASSERT_TRUE(replies.waitFor(1));
  // The device joined the fragments back into the whole text (and refused so long a name);
  // its one answer completes the request.
  EXPECT_EQ(0x70, replies.copy()[0].errorCode);
  std::vector<nlohmann::json> names;
  for (auto& e : simEventsOf("02-4c-56-20-00-08"))
    if (e["kind"] == "name") names.push_back(e);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(80002, names[0]["payload_length"]);
  EXPECT_EQ(sequence, names[0]["sequence"]);
  EXPECT_TRUE(names[0]["name"] == name);
  // Only the last fragment is the frame's raw bytes: 20 bytes of header and the rest of the
  // payload, flag 0x80 clear.
  const std::string lastRaw = names[0]["hex"];
  EXPECT_EQ("0300", lastRaw.substr(0, 4));
  EXPECT_EQ((80002 - 0xFFE0 + 20) * 2, static_cast<int>(lastRaw.size()));
  EXPECT_EQ("00", lastRaw.substr(16, 2));  // action byte: request, no flags

  // With a value table the whole must fit one packet: BadParameter, nothing sent.
  ZebOutputStream tabled;
  tabled.writeHostId("dns.example");
  std::vector<unsigned char> filler(0xFFE0, 0x20);
  tabled.write(filler.data(), static_cast<int>(filler.size()));
  const auto before = simEventsOf("02-4c-56-20-00-08").size();
  try {
    client.sendRequest(0, kSetDns, tabled, &Inbox::callback, &replies);
    ADD_FAILURE() << "sent";
  } catch (zebplus::Exception* e) {
    EXPECT_EQ(0x102, e->getCode());
  }
  ZebInputStream reply;
  ZebOutputStream none;
  client.sendRequestSync(0, kLiveCheck, none, reply);  // what was sent before this has arrived
  const auto after = simEventsOf("02-4c-56-20-00-08");
  ASSERT_EQ(before + 1, after.size());
  EXPECT_EQ("live-check", after.back()["kind"]);
  client.unregisterCallback(&Inbox::callback, &replies);
  client.disconnect();
}

TEST_F(ClientLab, ReplyOvertakingTheCompletionOfItsSendIsMatched) {
  ZebClient client("zebp://10.77.3.8");
  ZebOutputStream none;
  ZebInputStream reply;
  client.sendRequestSync(0, kLiveCheck, none, reply);
  // Held back, so that both leave in one gathered send: the small request first, then the
  // first fragments of 1 MB, more than the socket takes at once. The device answers the
  // small one while the send is still under way.
  zebplus::System::setSuspendState(1);
  Inbox small, large;
  client.sendRequest(0, kLiveCheck, &Inbox::callback, &small);
  std::vector<unsigned char> bulk(1 << 20, 0x41);
  ZebOutputStream big;
  big.write(bulk.data(), static_cast<int>(bulk.size()));
  client.sendRequest(0, 0x55550030, big, &Inbox::callback, &large);
  zebplus::System::setSuspendState(0);
  ASSERT_TRUE(small.waitFor(1));
  ASSERT_TRUE(large.waitFor(1, 10000ms));
  EXPECT_EQ(0, small.copy()[0].errorCode);
  EXPECT_EQ(0x40, large.copy()[0].errorCode);          // the device knows no such command
  client.sendRequestSync(0, kLiveCheck, none, reply);  // the link is still fine
  client.unregisterCallback(&Inbox::callback, &small);
  client.unregisterCallback(&Inbox::callback, &large);
  client.disconnect();
}

// Last: suspending closes every connection of the process.
TEST_F(ClientLab, SuspendHoldsRequestsClosesConnectionsAndResumeReconnectsSubscribers) {
  auto count = [](const char* mac, const char* kind) {
    int n = 0;
    for (auto& e : simEventsOf(mac)) n += e["kind"] == kind;
    return n;
  };
  const char* subscribedMac = "02-4c-56-20-00-03";
  const char* plainMac = "02-4c-56-20-00-08";
  ZebClient subscribed("zebp://10.77.3.3");
  ZebClient plain("zebp://10.77.3.8");
  Inbox events;
  subscribed.registerMessageCallback(&Inbox::callback, &events);
  ZebOutputStream none;
  ZebInputStream reply;
  subscribed.sendRequestSync(0, kLiveCheck, none, reply);
  plain.sendRequestSync(0, kLiveCheck, none, reply);

  // 1: sending paused, requests wait in the queue and leave on resume.
  const int checks = count(plainMac, "live-check");
  zebplus::System::setSuspendState(1);
  Inbox held;
  plain.sendRequest(0, kLiveCheck, &Inbox::callback, &held);
  EXPECT_FALSE(held.waitFor(1, 300ms));
  EXPECT_EQ(checks, count(plainMac, "live-check"));
  zebplus::System::setSuspendState(0);
  ASSERT_TRUE(held.waitFor(1));
  EXPECT_EQ(0, held.copy()[0].errorCode);

  // 2: every connection closes; a request waiting for its reply is reset.
  auto silentSeen = [&] {
    int n = 0;
    for (auto& e : simEventsOf(subscribedMac)) n += e.value("command", "") == "0x12340030";
    return n;
  };
  const int silentBefore = silentSeen();
  Inbox pending;
  subscribed.sendRequest(0, 0x12340030, &Inbox::callback, &pending);  // never answered
  ASSERT_TRUE(eventually([&] { return silentSeen() == silentBefore + 1; }));
  const int subscribedConnects = count(subscribedMac, "connect");
  const int plainConnects = count(plainMac, "connect");
  zebplus::System::setSuspendState(2);
  EXPECT_EQ(2, zebplus::System::getSuspendState());
  EXPECT_TRUE(events.waitForCommand(0x00110020));
  ASSERT_TRUE(pending.waitFor(1));
  EXPECT_EQ(0x107, pending.copy()[0].errorCode);
  EXPECT_TRUE(eventually([&] { return libraryLogs().find("Suspend") != std::string::npos; }));
  EXPECT_TRUE(eventually([&] {
    return count(subscribedMac, "disconnect") >= 1 && !simEventsOf(plainMac).empty() &&
           simEventsOf(plainMac).back()["kind"] == "disconnect";
  }));
  EXPECT_EQ(0, zebplus::System::getInfo(zebplus::InfoActiveConnections));

  // Resume: the connection with a subscriber connects and registers again; the other stays
  // closed until it is used.
  const std::size_t registeredBefore = [&] {
    std::size_t n = 0;
    for (auto& e : events.copy()) n += e.command == 0x00100020;
    return n;
  }();
  zebplus::System::setSuspendState(0);
  ASSERT_TRUE(eventually([&] {
    std::size_t n = 0;
    for (auto& e : events.copy()) n += e.command == 0x00100020;
    return n > registeredBefore;
  }));
  EXPECT_EQ(subscribedConnects + 1, count(subscribedMac, "connect"));
  EXPECT_EQ(plainConnects, count(plainMac, "connect"));
  subscribed.unregisterCallback(&Inbox::callback, &events);
  subscribed.unregisterCallback(&Inbox::callback, &pending);
  subscribed.disconnect();
}

}  // namespace
