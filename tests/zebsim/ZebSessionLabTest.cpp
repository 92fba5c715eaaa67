// ZEB+ sessions with the simulated devices over TCP and through the HTTP tunnel:
// registration with challenge and with plain login, DNS and name requests, keep-alive
// messages and the fault rules, as a client on the lab network sees them.
#include <gtest/gtest.h>

#include <thread>

#include "tests/zebsim/LabClient.h"

using namespace labclient;

namespace {

// GTEST_SKIP in SetUp keeps the body of a TEST_F from running, so outside the lab no test tries to
// reach the 10.77.2.x devices.
class ZebLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inLab()) GTEST_SKIP() << "runs inside scripts/lab only";
  }
};

// Registers with challenge and digest; returns the client id, or -1.
int registerWithChallenge(TcpProbe& tcp, const std::string& user, const std::string& password,
                          uint8_t* errorOut = nullptr) {
  // First step of two: ask for a challenge with sequence 1 and client id 0, because no id has been
  // assigned yet.
  if (!tcp.send(tpkt(0xFF050C30, 0, 1, 0, {}))) return -1;
  auto challenge = tcp.readPacket(2000);
  // Only a reply (action 1) with exactly 16 bytes counts as a challenge; an error reply ends the
  // attempt here and leaves errorOut untouched.
  if (!challenge || actionOf(*challenge) != 1 || payloadOf(*challenge).size() != 16) return -1;
  Bytes c = payloadOf(*challenge);
  std::string cs(c.begin(), c.end());
  // The challenge bytes go into the text as they are, not as hex. For user mavu, challenge C and
  // password P the text is "+mavu:C:" followed by the MD5 hex of "+C+++mavu:P+" and a closing "+",
  // so the password itself is never sent.
  std::string auth =
      "+" + user + ":" + cs + ":" + md5Hex("+" + cs + "+++" + user + ":" + password + "+") + "+";
  tcp.send(tpkt(0xFF000C31, 0, 2, 0, loginPayload(1, auth)));
  auto reply = tcp.readPacket(2000);
  if (!reply) return -1;
  if (actionOf(*reply) != 1) {
    // errorOut is written only for a one-byte error payload. A caller that starts it at 0 can
    // therefore tell a refusal with a code from a lost connection or a missing reply.
    if (errorOut && payloadOf(*reply).size() == 1) *errorOut = payloadOf(*reply)[0];
    return -1;
  }
  Bytes p = payloadOf(*reply);
  if (p.size() != 4) return -1;
  // The client id is the big-endian last half of the four bytes: 01 03 00 01 gives 1. The result
  // lies within 0 to 65535, so -1 stays free for failure.
  return p[2] << 8 | p[3];
}

}  // namespace

// Walks one connection through its whole life: refused before login, registered, two accepted
// requests and one with a foreign id. Afterwards it compares the simulator's log and the scan
// answer with what was sent.
TEST_F(ZebLabTest, ChallengeLoginThenDnsAndNameRequestsReachTheDevice) {
  TcpProbe tcp(ip("10.77.2.1"), 1756);
  ASSERT_TRUE(tcp.connected());
  // Nothing but registration before registering.
  tcp.send(tpkt(0x002F1030, 0, 9, 0, {}));
  auto refused = tcp.readPacket(2000);
  ASSERT_TRUE(refused);
  // The length 0x15 is 21: 20 bytes of headers and one byte of error code. Action 03 marks the
  // error, and sequence 09 is echoed from the request.
  EXPECT_EQ(toHex(*refused),
            "03000015"
            "002f1030"
            "03"
            "09"
            "0000"
            "00000000"
            "0000"
            "0001"
            "20");

  int clientId = registerWithChallenge(tcp, "mavu", "lobby-secret");
  ASSERT_GT(clientId, 0);

  Bytes dns = tpkt(0x0A1F0831, 0, 3, uint16_t(clientId), hex("0a000035"));
  ASSERT_TRUE(tcp.send(dns));
  auto dnsReply = tcp.readPacket(2000);
  ASSERT_TRUE(dnsReply);
  EXPECT_EQ(actionOf(*dnsReply), 1);
  EXPECT_EQ(sequenceOf(*dnsReply), 3);
  EXPECT_EQ(clientIdOf(*dnsReply), clientId);

  ASSERT_TRUE(tcp.send(tpkt(0x00241431, 0, 4, uint16_t(clientId), wide("Front door"))));
  auto nameReply = tcp.readPacket(2000);
  ASSERT_TRUE(nameReply);
  EXPECT_EQ(actionOf(*nameReply), 1);

  // A request with a client id that is not ours.
  ASSERT_TRUE(tcp.send(tpkt(0x002F1030, 0, 5, uint16_t(clientId + 1), {})));
  auto wrongId = tcp.readPacket(2000);
  ASSERT_TRUE(wrongId);
  // Once registered, a foreign client id draws error 0x21, a different code from the 0x20 given
  // before registration.
  EXPECT_EQ(actionOf(*wrongId), 3);
  EXPECT_EQ(payloadOf(*wrongId), hex("21"));

  auto loggedDns = waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "dns"; });
  ASSERT_TRUE(loggedDns);
  EXPECT_EQ((*loggedDns)["mac"], "02-4c-56-10-00-01");
  EXPECT_EQ((*loggedDns)["dns"], "10.0.0.53");
  EXPECT_EQ((*loggedDns)["via"], "tcp");
  // The log must hold the complete request as sent, TPKT header included.
  EXPECT_EQ((*loggedDns)["hex"], toHex(dns));
  auto loggedName = waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "name"; });
  ASSERT_TRUE(loggedName);
  EXPECT_EQ((*loggedName)["name"], "Front door");
  auto login = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "login" && j["mac"] == "02-4c-56-10-00-01";
  });
  ASSERT_TRUE(login);
  EXPECT_EQ((*login)["ok"], true);
  EXPECT_EQ((*login)["method"], "challenge");
  EXPECT_EQ((*login)["user"], "mavu");
  // Login entries must not carry the raw packet, since with a plain login those bytes would
  // contain the password.
  EXPECT_FALSE(login->contains("hex"));
  EXPECT_EQ(simLogText().find("lobby-secret"), std::string::npos);

  // The new name shows in the device's next scan answer.
  UdpProbe probe;
  probe.send(0xFFFFFFFF, 1757, scanRequest(0x4242, probe.port()));
  // A broadcast can bring answers from several devices, so the filter takes only a datagram from
  // this device that starts like XML.
  auto xml = probe.waitFor(
      1500, [](const Datagram& d) { return d.from == ip("10.77.2.1") && d.bytes[0] == '<'; });
  ASSERT_TRUE(xml);
  // The trailing "<" makes the match end with the name, so "Front door 2" would not pass.
  EXPECT_NE(std::string(xml->bytes.begin(), xml->bytes.end()).find("<unitName>Front door<"),
            std::string::npos);
}

TEST_F(ZebLabTest, WrongPasswordAndPlainLoginAreRefusedByADeviceWithChallenge) {
  TcpProbe tcp(ip("10.77.2.1"), 1756);
  uint8_t code = 0;
  // Starting from code 0, the 0xA0 checked next can only have come from the device's error reply.
  EXPECT_EQ(registerWithChallenge(tcp, "mavu", "guess", &code), -1);
  EXPECT_EQ(code, 0xA0);
  // The challenge is spent after one attempt, and a plain login is no way round it.
  tcp.send(tpkt(0xFF000C31, 0, 3, 0, loginPayload(0, "+mavu:lobby-secret+")));
  auto plain = tcp.readPacket(2000);
  ASSERT_TRUE(plain);
  EXPECT_EQ(actionOf(*plain), 3);
  EXPECT_EQ(simLogText().find("lobby-secret"), std::string::npos);
}

// The same ZEB+ packets as on port 1756, but sent after an HTTP GET on port 8080. The order is
// fixed: open the tunnel, learn that there is no challenge, log in plain, then use the assigned
// client id.
TEST_F(ZebLabTest, TunnelToADeviceWithoutChallengeTakesThePlainLogin) {
  TcpProbe tcp(ip("10.77.2.2"), 8080);
  ASSERT_TRUE(tcp.connected());
  // Basic auth of "service:" as the library sends it for users other than "cookie".
  ASSERT_TRUE(
      tcp.send(std::string("GET /zeb_tunnel HTTP/1.0\r\nHost: 10.77.2.2\r\n"
                           "Authorization: Basic c2VydmljZTo=\r\n\r\n")));
  ASSERT_TRUE(tcp.send(tpkt(0xFF050C30, 0, 1, 0, {})));
  auto noChallenge = tcp.readPacket(2000);
  ASSERT_TRUE(noChallenge);
  // Error 0x40 to the challenge request is how this device says that it has none; the connection
  // stays usable, and the plain login follows on it.
  EXPECT_EQ(toHex(*noChallenge),
            "03000015"
            "ff050c30"
            "03"
            "01"
            "0000"
            "00000000"
            "0000"
            "0001"
            "40");
  ASSERT_TRUE(tcp.send(tpkt(0xFF000C31, 0, 2, 0, loginPayload(0, "+service:plain-secret+"))));
  auto reply = tcp.readPacket(2000);
  ASSERT_TRUE(reply);
  ASSERT_EQ(actionOf(*reply), 1);
  Bytes p = payloadOf(*reply);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], 1);  // result
  EXPECT_EQ(p[1], 3);  // privilege
  uint16_t clientId = uint16_t(p[2] << 8 | p[3]);
  // The new id appears twice in the reply, in the header and in the payload, and both must agree.
  EXPECT_EQ(clientIdOf(*reply), clientId);
  ASSERT_TRUE(tcp.send(tpkt(0x002F1030, 0, 3, clientId, {})));
  auto live = tcp.readPacket(2000);
  ASSERT_TRUE(live);
  EXPECT_EQ(actionOf(*live), 1);

  auto tunnel = waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "tunnel"; });
  ASSERT_TRUE(tunnel);
  EXPECT_EQ((*tunnel)["user"], "service");
  // The decoded credentials "service:" end at the colon, so the password counts as not given.
  EXPECT_EQ((*tunnel)["password_given"], false);
  EXPECT_EQ((*tunnel)["host"], "10.77.2.2");
  // Other tests leave login entries for other devices in the same log, so the search must name
  // this device's MAC address.
  auto login = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "login" && j["mac"] == "02-4c-56-10-00-02";
  });
  ASSERT_TRUE(login);
  EXPECT_EQ((*login)["method"], "plain");
  EXPECT_EQ((*login)["via"], "tunnel");
  EXPECT_EQ(simLogText().find("plain-secret"), std::string::npos);
}

// No challenge is requested at all here. The second login uses the same connection, which shows
// that a refusal neither closes it nor bars another try.
TEST_F(ZebLabTest, CookieUserLogsInPlainWithoutChallenge) {
  TcpProbe tcp(ip("10.77.2.13"), 1756);
  ASSERT_TRUE(tcp.send(tpkt(0xFF000C31, 0, 1, 0, loginPayload(0, "+cookie7:wrong+"))));
  auto refused = tcp.readPacket(2000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(actionOf(*refused), 3);
  ASSERT_TRUE(tcp.send(tpkt(0xFF000C31, 0, 2, 0, loginPayload(0, "+cookie7:token-77+"))));
  auto accepted = tcp.readPacket(2000);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(actionOf(*accepted), 1);
  EXPECT_EQ(simLogText().find("token-77"), std::string::npos);
}

TEST_F(ZebLabTest, KeepAliveMessagesCountUpAndSkipWhenTold) {
  TcpProbe tcp(ip("10.77.2.11"), 1756);
  int clientId = registerWithChallenge(tcp, "mavu", "fleet-secret");
  ASSERT_GT(clientId, 0);
  std::vector<int> sequences;
  // Replies to our answers and new keep-alive messages share the connection, so the loop sorts
  // packets by command and counts only the messages. A missing packet ends the test through the
  // ASSERT.
  while (sequences.size() < 4) {
    auto m = tcp.readPacket(2000);
    ASSERT_TRUE(m);
    if (commandOf(*m) == 0x002F0830u) {  // the device's reply to our answer
      EXPECT_EQ(actionOf(*m), 1);
      continue;
    }
    ASSERT_EQ(commandOf(*m), 0xFF030030u);
    // Action 2 marks a message the device sends on its own, as opposed to a reply (1) or an error
    // (3).
    EXPECT_EQ(actionOf(*m), 2);
    EXPECT_EQ(clientIdOf(*m), clientId);
    sequences.push_back(sequenceOf(*m));
    // Each message is answered with a request of our own. Its sequence starts at 11, clear of the
    // device's own numbers expected below.
    tcp.send(tpkt(0x002F0830, 0, uint8_t(10 + sequences.size()), uint16_t(clientId), {}));
  }
  EXPECT_EQ(sequences, (std::vector<int>{1, 2, 4, 5}));  // every third one skips a number
  ASSERT_TRUE(waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "keepalive-answer" && j["mac"] == "02-4c-56-10-00-0b";
  }));
}

// Each fault is tied to a command word on this one device. The steps share a connection, so the
// reset has to come last.
TEST_F(ZebLabTest, FaultRulesGiveErrorsLateAnswersSilenceGarbageAndResets) {
  TcpProbe tcp(ip("10.77.2.7"), 1756);
  int id = registerWithChallenge(tcp, "mavu", "fleet-secret");
  ASSERT_GT(id, 0);
  uint16_t cid = uint16_t(id);

  // Error once, then the normal answer.
  tcp.send(tpkt(0x00241431, 0, 3, cid, wide("A")));
  // The error rule applies to the first name request only; the same command with "B" must get a
  // normal reply.
  auto error = tcp.readPacket(2000);
  ASSERT_TRUE(error);
  EXPECT_EQ(actionOf(*error), 3);
  EXPECT_EQ(payloadOf(*error), hex("70"));
  tcp.send(tpkt(0x00241431, 0, 4, cid, wide("B")));
  auto ok = tcp.readPacket(2000);
  ASSERT_TRUE(ok);
  EXPECT_EQ(actionOf(*ok), 1);

  // Late answer.
  auto start = std::chrono::steady_clock::now();
  tcp.send(tpkt(0x0A1F0831, 0, 5, cid, hex("0a000001")));
  // The first read must run out with nothing received; the second then picks up the late reply.
  // The time is measured from before the send, so both waits count towards the 1400 ms.
  EXPECT_FALSE(tcp.readPacket(1000));
  auto late = tcp.readPacket(2000);
  ASSERT_TRUE(late);
  EXPECT_EQ(sequenceOf(*late), 5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));

  // Silence.
  tcp.send(tpkt(0x002F1030, 0, 6, cid, {}));
  EXPECT_FALSE(tcp.readPacket(1000));

  // Garbage: not a TPKT packet.
  tcp.send(tpkt(0x11110030, 0, 7, cid, {}));
  // Raw bytes are read here because the answer is not a packet. A TPKT packet starts with version
  // 3, so any other first byte proves the point.
  Bytes junk = tcp.readSome(2000);
  ASSERT_FALSE(junk.empty());
  EXPECT_NE(junk[0], 3);

  // Reset.
  tcp.send(tpkt(0x22220030, 0, 8, cid, {}));
  int err = 0;
  EXPECT_TRUE(tcp.closedByPeer(2000, &err));
  // ECONNRESET tells a hard reset from an orderly close, which would also end the connection.
  EXPECT_EQ(err, ECONNRESET);

  auto logged = waitForLog(2000, [](const nlohmann::json& j) {
    // Entries without a "fault" key are normal, so value() supplies an empty default. The request
    // that got the error is still logged with its name "A".
    return j["kind"] == "name" && j.value("fault", "") == "error";
  });
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["name"], "A");
}

TEST_F(ZebLabTest, BrokenFramingClosesTheConnection) {
  TcpProbe tcp(ip("10.77.2.1"), 1756);
  // The length field 0x0014 is a valid 20, so the version byte 05 in place of 03 is what breaks
  // the framing.
  ASSERT_TRUE(tcp.send(hex("0500001400000000000000000000000000000000")));
  EXPECT_TRUE(tcp.closedByPeer(2000));
  ASSERT_TRUE(
      waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "garbage-received"; }));
}

// Last in this file: its logins of 02-4c-56-10-00-02 must not be the ones earlier tests look
// for. A wrong password and a wrong user end alike: the device's login error (0xA0) to step 2,
// with challenge and with the plain login, so a client cannot tell which one was wrong.
TEST_F(ZebLabTest, WrongUserAndWrongPasswordGetTheSameRefusal) {
  // "servic" is a shortened form of the right user and "" an empty one, so a comparison that stops
  // early would show up here.
  const struct {
    bool challenge;
    const char* user;
    const char* password;
  } cases[] = {
      {true, "mavu", "guess"},      {true, "intruder", "lobby-secret"},
      {true, "intruder", "guess"},  {true, "", "lobby-secret"},
      {false, "service", "guess"},  {false, "servic", "plain-secret"},
      {false, "intruder", "guess"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.challenge ? " challenge" : " plain"));
    // Reset for every case, so that a missing reply fails the comparison with 0xA0 instead of
    // passing on an old value.
    uint8_t code = 0;
    if (c.challenge) {
      TcpProbe tcp(ip("10.77.2.1"), 1756);
      EXPECT_EQ(registerWithChallenge(tcp, c.user, c.password, &code), -1);
    } else {
      TcpProbe tcp(ip("10.77.2.2"), 1756);
      const std::string auth = std::string("+") + c.user + ":" + c.password + "+";
      ASSERT_TRUE(tcp.send(tpkt(0xFF000C31, 0, 1, 0, loginPayload(0, auth))));
      auto reply = tcp.readPacket(2000);
      ASSERT_TRUE(reply);
      EXPECT_EQ(actionOf(*reply), 3);
      if (payloadOf(*reply).size() == 1) code = payloadOf(*reply)[0];
    }
    EXPECT_EQ(code, 0xA0);
  }
  // The right login still gets in on both.
  TcpProbe challenge(ip("10.77.2.1"), 1756);
  // Shows that the refusals above were not simply devices that had stopped accepting logins.
  EXPECT_GT(registerWithChallenge(challenge, "mavu", "lobby-secret"), 0);
  TcpProbe plain(ip("10.77.2.2"), 1756);
  ASSERT_TRUE(plain.send(tpkt(0xFF000C31, 0, 1, 0, loginPayload(0, "+service:plain-secret+"))));
  auto accepted = plain.readPacket(2000);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(actionOf(*accepted), 1);
}
