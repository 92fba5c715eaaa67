// The simulated devices on the lab network, seen from the client namespace: scan answers
// (order, duplicates, foreign ids, broadcast answers), set-address, commands and requests
// by MAC address, and what the devices wrote into the event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/zebsim/LabClient.h"

using namespace labclient;

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFF;

class LabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip inside SetUp also keeps the test body from running.
    if (!inLab()) GTEST_SKIP() << "runs inside scripts/lab only";
  }
};

// A binary answer has exactly 32 bytes and starts with the first byte of the magic 9939a427; an
// XML answer starts with its first tag.
bool isBinary(const Datagram& d) { return d.bytes.size() == 32 && d.bytes[0] == 0x99; }
bool isXml(const Datagram& d) { return !d.bytes.empty() && d.bytes[0] == '<'; }
std::string text(const Datagram& d) { return std::string(d.bytes.begin(), d.bytes.end()); }

// The answers of one scan, grouped by the answering address, in arrival order.
std::map<uint32_t, std::vector<Datagram>> scan(UdpProbe& probe, uint32_t requestId,
                                               uint32_t to = kBroadcast) {
  EXPECT_TRUE(probe.send(to, 1757, scanRequest(requestId, probe.port())));
  std::map<uint32_t, std::vector<Datagram>> byDevice;
  // Listens for the full 1200 ms instead of stopping at the first answer, since the tests also
  // check how many answers come and which devices stay silent.
  for (auto& d : probe.collect(1200)) byDevice[d.from].push_back(d);
  return byDevice;
}

}  // namespace

TEST_F(LabTest, ScanGetsTheBinaryAnswerThenTheXmlAnswerFromEachDevice) {
  UdpProbe probe(1758);
  // The reply port 1758 is fixed here because the logged request is compared byte for byte below.
  auto answers = scan(probe, 0x0BADCAFE);

  // operator[] adds an empty list for a device that did not answer, so the size check reports it.
  // References into a std::map stay valid while later lookups add entries.
  auto& lobby = answers[ip("10.77.2.1")];
  ASSERT_EQ(lobby.size(), 2u);
  EXPECT_EQ(lobby[0].fromPort, 1757);
  EXPECT_EQ(lobby[0].to, ip("10.77.0.1"));  // same subnet: straight back to us
  // After the magic and the echoed request id come the MAC, 03, the type number, the address, mask
  // and gateway, and four zero bytes. The type number 0x21 is 33, the same number as in deviceID33
  // of the XML answer.
  EXPECT_EQ(toHex(lobby[0].bytes),
            "9939a427"
            "0badcafe"
            "024c56100001"
            "03"
            "21"
            "0a4d0201"
            "ffff0000"
            "0a4d00fe"
            "000000"
            "00");
  ASSERT_TRUE(isXml(lobby[1]));
  std::string x = text(lobby[1]);
  // rfind with start position 0 can only match at the beginning, so this tests the prefix of the
  // text.
  EXPECT_EQ(x.rfind("<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
                    "<deviceType>OEMExtXX:device:deviceID33</deviceType>",
                    0),
            0u);
  // The closing "<" makes each value match in full: "<Lines>1<" does not accept 10.
  for (const char* field :
       {"<physAddress>02-4c-56-10-00-01</physAddress>", "<unitIPAddress>10.77.2.1<",
        "<unitSubnetMask>255.255.0.0<", "<unitGatewayIp>10.77.0.254<", "<ZEBPort>1756<",
        "<HTTPPort>80<", "<unitName>Lobby<", "<serialNumber>21000107:06500123<", "<Lines>1<",
        "<dhcp>0<"})
    EXPECT_NE(x.find(field), std::string::npos) << field;

  // A device whose ZEB+ port is not 1756 sends only its XML answer.
  auto& xmlOnly = answers[ip("10.77.2.3")];
  ASSERT_EQ(xmlOnly.size(), 1u);
  EXPECT_TRUE(isXml(xmlOnly[0]));
  EXPECT_NE(text(xmlOnly[0]).find("<ZEBPort>1856<"), std::string::npos);

  // Outside its subnet a device answers by broadcast, still from its own address.
  auto& far = answers[ip("192.168.7.10")];
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(far[0].to, kBroadcast);
  EXPECT_TRUE(isBinary(far[0]));

  auto& doubler = answers[ip("10.77.2.5")];
  // This device sends its binary answer twice, and both copies must be identical.
  ASSERT_EQ(doubler.size(), 3u);
  EXPECT_EQ(doubler[0].bytes, doubler[1].bytes);
  EXPECT_TRUE(isXml(doubler[2]));

  auto& stranger = answers[ip("10.77.2.6")];
  ASSERT_EQ(stranger.size(), 2u);
  // Bytes 4-7 carry the request id, and this device answers with one that was not asked for.
  EXPECT_NE(toHex(Bytes(stranger[0].bytes.begin() + 4, stranger[0].bytes.begin() + 8)), "0badcafe");

  // The same two answers as usual, but in reverse order.
  auto& xmlFirst = answers[ip("10.77.2.12")];
  ASSERT_EQ(xmlFirst.size(), 2u);
  EXPECT_TRUE(isXml(xmlFirst[0]));
  EXPECT_TRUE(isBinary(xmlFirst[1]));

  // The kind is tested first: operator[] on a const json needs the key to exist, and && keeps
  // request_id from being read in entries of another kind.
  auto logged = waitForLog(1000, [](const nlohmann::json& j) {
    return j["kind"] == "scan" && j["request_id"] == "0x0badcafe";
  });
  ASSERT_TRUE(logged);
  // The request as scanRequest built it: magic, id, ff, 00 and the reply port 0x06de = 1758.
  EXPECT_EQ((*logged)["hex"], "9939a4270badcafeff0006de");
  EXPECT_EQ((*logged)["reply_port"], 1758);
}

TEST_F(LabTest, ScanSentToOneAddressReachesOnlyThatDevice) {
  UdpProbe probe;
  auto answers = scan(probe, 0x5151, ip("10.77.2.1"));
  // Must hold before begin() is used below, as an empty map has no first element.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.begin()->first, ip("10.77.2.1"));
  EXPECT_EQ(answers.begin()->second.front().to, ip("10.77.0.1"));
  // The reply port of the request decides where answers go, not the sender's port.
  EXPECT_EQ(toHex(Bytes(answers.begin()->second.front().bytes.begin() + 4,
                        answers.begin()->second.front().bytes.begin() + 8)),
            "00005151");
}

TEST_F(LabTest, MulticastScanIsAnsweredLikeABroadcastScan) {
  UdpProbe probe;
  // Sent by hand, because scan() uses port 1757 and the multicast request goes to port 1800.
  ASSERT_TRUE(probe.send(ip("225.84.76.77"), 1800, scanRequest(0x3C3C, probe.port())));
  std::map<uint32_t, std::vector<Datagram>> answers;
  for (auto& d : probe.collect(1200)) answers[d.from].push_back(d);
  ASSERT_TRUE(answers.count(ip("10.77.2.1")));
  EXPECT_EQ(answers[ip("10.77.2.1")].size(), 2u);
  auto logged = waitForLog(1000, [](const nlohmann::json& j) {
    return j["kind"] == "scan-multicast" && j["request_id"] == "0x00003c3c";
  });
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["to"], "225.84.76.77");
}

// The order matters: the request is logged, the address is taken, the device is silent while it
// reboots, and only then does it answer. The test does not move the device back, so it keeps the
// new address afterwards.
TEST_F(LabTest, SetAddressMovesTheDeviceWhichRebootsAndAnswersAtItsNewAddress) {
  UdpProbe sender;
  Bytes mac = hex("02-4c-56-10-00-08");
  ASSERT_TRUE(sender.send(kBroadcast, 1759,
                          setAddress(mac, ip("10.77.3.3"), ip("255.255.255.0"), ip("10.77.3.1"))));
  auto logged = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "set-address" && j["mac"] == "02-4c-56-10-00-08";
  });
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["ip"], "10.77.3.3");
  EXPECT_EQ((*logged)["mask"], "255.255.255.0");
  EXPECT_EQ((*logged)["gateway"], "10.77.3.1");
  // The number of devices the MAC matched; the command test below sees 0 for an unknown MAC.
  EXPECT_EQ((*logged)["devices"], 1);
  EXPECT_EQ((*logged)["hex"],
            "024c56100008"
            "0000"
            "0a4d0303"
            "ffffff00"
            "0a4d0301"
            "00000000");
  // The address is taken in a step of its own, so the scans have to wait for this entry and not
  // just for the logged request.
  ASSERT_TRUE(waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "address-taken" && j["mac"] == "02-4c-56-10-00-08" &&
           j["ip"] == "10.77.3.3";
  }));

  UdpProbe probe;
  // This scan itself listens for 1200 ms. With the pause of 800 ms the next one starts at least
  // two seconds after the address was taken.
  auto during = scan(probe, 0x7001);  // rebooting: silent
  EXPECT_FALSE(during.count(ip("10.77.3.3")));
  EXPECT_FALSE(during.count(ip("10.77.2.8")));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  auto after = scan(probe, 0x7002);
  ASSERT_TRUE(after.count(ip("10.77.3.3")));
  EXPECT_FALSE(after.count(ip("10.77.2.8")));
  auto& moved = after[ip("10.77.3.3")];
  // 10.77.0.1 is outside 10.77.3.0/24 now: the device broadcasts its answers.
  EXPECT_EQ(moved.front().to, kBroadcast);
  // The XML answer is the last of the two, so back() is the text to search.
  EXPECT_NE(text(moved.back()).find("<unitSubnetMask>255.255.255.0<"), std::string::npos);

  // An unusable address is refused and changes nothing.
  ASSERT_TRUE(
      sender.send(kBroadcast, 1759, setAddress(mac, ip("224.0.0.5"), ip("255.255.255.0"), 0)));
  // Searching by address is needed here: the accepted request for the same MAC is still in the log
  // and would be found first.
  auto refused = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "set-address" && j["ip"] == "224.0.0.5";
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["accepted"], false);
}

TEST_F(LabTest, CommandsByMacAreRecordedAndDhcpGivesAPoolAddress) {
  UdpProbe sender;
  // Command 0 carries a four-byte value, and 0000000a is the 10 expected below.
  ASSERT_TRUE(sender.send(kBroadcast, 1760, command(hex("02-4c-56-10-00-01"), 0, hex("0000000a"))));
  auto led = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "command" && j["mac"] == "02-4c-56-10-00-01";
  });
  ASSERT_TRUE(led);
  EXPECT_EQ((*led)["action"], "led");
  EXPECT_EQ((*led)["value"], 10);
  EXPECT_EQ((*led)["devices"], 1);
  EXPECT_EQ((*led)["hex"],
            "024c56100001"
            "0000"
            "0000"
            "0004"
            "0000000a");

  // A command for a MAC that no device has is still logged, with a count of 0.
  ASSERT_TRUE(sender.send(kBroadcast, 1760, command(hex("02-4c-56-99-99-99"), 0, hex("0000000a"))));
  auto nobody = waitForLog(2000, [](const nlohmann::json& j) {
    return j["kind"] == "command" && j["mac"] == "02-4c-56-99-99-99";
  });
  ASSERT_TRUE(nobody);
  EXPECT_EQ((*nobody)["devices"], 0);

  // Command 1 with value 1 switches DHCP on. The device then reports an address it took from the
  // pool, not one named in the datagram.
  ASSERT_TRUE(sender.send(kBroadcast, 1760, command(hex("02-4c-56-10-00-09"), 1, hex("00000001"))));
  auto bound = waitForLog(3000, [](const nlohmann::json& j) {
    return j["kind"] == "address-taken" && j["mac"] == "02-4c-56-10-00-09";
  });
  ASSERT_TRUE(bound);
  EXPECT_EQ((*bound)["via"], "pool");
  std::string addr = (*bound)["ip"];
  EXPECT_EQ(addr.rfind("10.77.1", 0), 0u) << addr;  // the pool 10.77.100.1 - 10.77.199.254
  UdpProbe probe;
  auto answers = scan(probe, 0x7003);
  // The address is known only at run time, so the scan result is looked up with the one from the
  // log.
  ASSERT_TRUE(answers.count(ip(addr.c_str())));
  EXPECT_NE(text(answers[ip(addr.c_str())].back()).find("<dhcp>1<"), std::string::npos);
}

TEST_F(LabTest, RequestByMacReturnsTheSnapshotOrAnErrorReply) {
  UdpProbe probe;
  Bytes snap = macRequest(hex("02-4c-56-10-00-01"), 0x099E0C30, 1, probe.port(), hex("01000000"));
  ASSERT_TRUE(probe.send(kBroadcast, 1757, snap));
  // The reply repeats the command word, so its first byte 0x09 picks it out; more than 16 bytes
  // means that a payload follows the header.
  auto reply = probe.waitFor(
      2000, [](const Datagram& d) { return d.bytes.size() > 16 && d.bytes[0] == 0x09; });
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->from, ip("10.77.2.1"));
  const Bytes& r = reply->bytes;
  // The fifth byte is 01 for a reply and the sixth is the low byte of the counter. The length
  // after these 14 bytes depends on the picture and is checked separately.
  EXPECT_EQ(toHex(Bytes(r.begin(), r.begin() + 14)),
            "099e0c30"
            "01"
            "01"
            "0000"
            "00000000"
            "0001");
  size_t payloadLength = size_t(r[14]) << 8 | r[15];
  ASSERT_EQ(payloadLength, r.size() - 16);  // it spans several IP fragments
  ASSERT_GT(r.size(), 1500u);
  // The 16-byte header and 12 bytes of picture data come before the JPEG, which runs from its
  // start marker ffd8 to its end marker ffd9.
  Bytes jpeg(r.begin() + 16 + 12, r.end());
  EXPECT_EQ(toHex(Bytes(jpeg.begin(), jpeg.begin() + 2)), "ffd8");
  EXPECT_EQ(toHex(Bytes(jpeg.end() - 2, jpeg.end())), "ffd9");

  auto logged =
      waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "mac-request"; });
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["mac"], "02-4c-56-10-00-01");
  EXPECT_EQ((*logged)["command"], "0x099e0c30");
  EXPECT_EQ((*logged)["counter"], 1);
  EXPECT_EQ((*logged)["payload_hex"], "01000000");
  // 26 bytes from the magic to the MAC plus the 4-byte body.
  EXPECT_EQ((*logged)["payload_length"], 30);

  // Another command word: an error reply with the device's code.
  ASSERT_TRUE(probe.send(kBroadcast, 1757,
                         macRequest(hex("02-4c-56-10-00-01"), 0x12340C30, 2, probe.port(), {})));
  auto error = probe.waitFor(
      2000, [](const Datagram& d) { return d.bytes.size() >= 16 && d.bytes[0] == 0x12; });
  ASSERT_TRUE(error);
  // 03 marks an error and 02 repeats the counter of this request; the payload is a single byte,
  // the error code 0x40.
  EXPECT_EQ(toHex(error->bytes),
            "12340c30"
            "03"
            "02"
            "0000"
            "00000000"
            "0001"
            "0001"
            "40");
  // A device without snapshot answers with its configured error code.
  ASSERT_TRUE(probe.send(kBroadcast, 1757,
                         macRequest(hex("02-4c-56-10-00-0a"), 0x099E0C30, 3, probe.port(), {})));
  // The command word is the same as in the first request, so the reply is recognised by its
  // sequence byte, the counter 3.
  auto blind = probe.waitFor(
      2000, [](const Datagram& d) { return d.bytes.size() >= 16 && d.bytes[5] == 3; });
  ASSERT_TRUE(blind);
  EXPECT_EQ(blind->bytes[4], 3);
  // Everything after the 16-byte header is the one-byte error code.
  EXPECT_EQ(toHex(Bytes(blind->bytes.begin() + 16, blind->bytes.end())), "90");
}
