// Runs inside scripts/lab: the lab's network works as tests rely on it. A scan from the
// client namespace reaches every simulated device and brings both answers back, the loss
// rule drops about the share asked for, and dnsmasq hands out addresses to the client and
// to devices switched to DHCP.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/zebsim/LabClient.h"

using namespace labclient;

namespace {

int env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number of devices zebsim plays, from its start record.
int deviceCount() {
  auto started = waitForLog(2000, [](const nlohmann::json& j) { return j["kind"] == "started"; });
  return started ? (*started)["devices"].get<int>() : -1;
}

class LabSelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inLab()) GTEST_SKIP() << "runs inside scripts/lab only";
  }
};

}  // namespace

TEST_F(LabSelfTest, ScanFromTheClientNamespaceGetsBothAnswersOfEveryDevice) {
  if (env("LANVO_LAB_LOSS", 0) > 0) GTEST_SKIP() << "needs a lab without loss";
  int devices = deviceCount();
  ASSERT_GT(devices, 0);
  UdpProbe probe(1758);
  for (uint32_t round = 1; round <= 3; ++round) {
    ASSERT_TRUE(probe.send(0xFFFFFFFF, 1757, scanRequest(0xC0DE0000 + round, probe.port())));
    std::set<uint32_t> binary, xml;
    for (const auto& d : probe.collect(800)) {
      if (d.bytes.size() == 32 && d.bytes[0] == 0x99) {
        // The address in the answer is the address it came from.
        uint32_t inside = uint32_t(d.bytes[16]) << 24 | uint32_t(d.bytes[17]) << 16 |
                          uint32_t(d.bytes[18]) << 8 | d.bytes[19];
        EXPECT_EQ(inside, d.from);
        EXPECT_EQ(d.bytes[7], uint8_t(round));
        binary.insert(d.from);
      } else if (!d.bytes.empty() && d.bytes[0] == '<') {
        xml.insert(d.from);
      }
    }
    EXPECT_EQ(int(binary.size()), devices) << "round " << round;
    EXPECT_EQ(xml, binary) << "round " << round;
  }
}

TEST_F(LabSelfTest, LossDropsAboutTheShareAskedFor) {
  int loss = env("LANVO_LAB_LOSS", 0);
  int devices = deviceCount();
  ASSERT_GT(devices, 0);
  const int scans = 20;
  UdpProbe probe;
  int answers = 0;
  for (int k = 0; k < scans; ++k) {
    probe.send(0xFFFFFFFF, 1757, scanRequest(0xAB000000 + uint32_t(k), probe.port()));
    answers += int(probe.collect(300).size());
  }
  answers += int(probe.collect(1000).size());  // late ones on a busy machine
  // The devices' own record tells which requests reached them.
  int reached = 0;
  for (const auto& j : simLog())
    if (j["kind"] == "scan" && j["request_id"].get<std::string>().rfind("0xab0000", 0) == 0)
      ++reached;
  if (loss == 0) {
    EXPECT_EQ(reached, scans);
    EXPECT_EQ(answers, scans * devices * 2);
    return;
  }
  // Requests are lost on the way out and answers on the way in, each with the
  // probability asked for.
  EXPECT_LT(reached, scans) << "no scan request was lost";
  ASSERT_GT(reached, 0);
  double share = double(answers) / (double(reached) * devices * 2);
  double expected = 1.0 - loss / 100.0;
  EXPECT_NEAR(share, expected, 0.08)
      << answers << " answers to " << reached << " scans that arrived";
}

TEST_F(LabSelfTest, DnsmasqHandsAddressesToTheClientAndToDevices) {
  const char* leases = std::getenv("LANVO_LAB_DHCP_LEASES");
  if (!leases || !*leases) GTEST_SKIP() << "needs a lab with --dhcp";
  std::string dir = std::getenv("LANVO_LAB_DIR");
  // The client: a real DHCP client, told to apply nothing to the system.
  std::string cmd = "timeout 20 dhclient -1 -sf /bin/true -lf " + dir + "/client.leases -pf " +
                    dir + "/client.pid lab0 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string pid = readFile(dir + "/client.pid");
  if (!pid.empty()) kill(std::atoi(pid.c_str()), SIGTERM);
  std::string lease = readFile(dir + "/client.leases");
  EXPECT_NE(lease.find("fixed-address 10.77.2"), std::string::npos) << lease;

  // A device switched to DHCP by command 1 takes its address from the same server.
  UdpProbe probe;
  ASSERT_TRUE(probe.send(0xFFFFFFFF, 1760, command(hex("02-4c-56-00-00-03"), 1, hex("00000001"))));
  auto bound = waitForLog(10000, [](const nlohmann::json& j) {
    return j["kind"] == "address-taken" && j["mac"] == "02-4c-56-00-00-03";
  });
  ASSERT_TRUE(bound);
  EXPECT_EQ((*bound)["via"], "dhcp");
  std::string addr = (*bound)["ip"];
  EXPECT_EQ(addr.rfind("10.77.2", 0), 0u) << addr;
  EXPECT_EQ((*bound)["gateway"], "10.77.0.254");
  EXPECT_NE(readFile(leases).find("02:4c:56:00:00:03 " + addr), std::string::npos)
      << readFile(leases);
  // And it answers scans from there, reporting DHCP.
  probe.send(0xFFFFFFFF, 1757, scanRequest(0xD4C9, probe.port()));
  auto xml = probe.waitFor(
      1500, [&](const Datagram& d) { return d.from == ip(addr.c_str()) && d.bytes[0] == '<'; });
  ASSERT_TRUE(xml);
  EXPECT_NE(std::string(xml->bytes.begin(), xml->bytes.end()).find("<dhcp>1</dhcp>"),
            std::string::npos);
}
