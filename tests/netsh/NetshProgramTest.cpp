// lanvo-netsh as a program, with a fake nmcli and a fake ip on PATH: which tool it drives,
// and how it answers requests it refuses. Nothing here touches a real interface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/Process.h"
#include "tests/platform-registry/TempRegistry.h"

namespace {

class NetshProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    const std::string log = dir() + "/calls";
    // NetworkManager runs, knows two connections and has "Wired connection 1" active on lo.
    script("nmcli",
           "echo \"nmcli $*\" >> '" + log + "'\n"
           "case \"$*\" in\n"
           "  '-t -f RUNNING general') echo running ;;\n"
           "  '-g NAME connection show') printf 'Office LAN\\nWired connection 1\\nVPN\\\\: home\\n' ;;\n"
           "  '-g GENERAL.CONNECTION device show lo') cat '" + dir() + "/lo-connection' 2>/dev/null ;;\n"
           "  '-g GENERAL.STATE device show lo') echo '30 (disconnected)' ;;\n"
           "  'connection modify'*) exit $(cat '" + dir() + "/modify-exit' 2>/dev/null || echo 0) ;;\n"
           "  '--wait 25 connection up'*) exit 0 ;;\n"
           "  *) exit 9 ;;\n"
           "esac\n");
    script("ip", "echo \"ip $*\" >> '" + log + "'\nexit 0\n");
    script("dhclient", "echo \"dhclient $*\" >> '" + log + "'\nexit 0\n");
    ::setenv("PATH", (dir() + ":/usr/bin:/bin").c_str(), 1);
    // These tests run in the machine's own namespace: no real tool may ever be reached.
    for (const char* tool : {"nmcli", "ip", "dhclient"})
      ASSERT_EQ(platform::process::findExecutable(tool), dir() + "/" + tool);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  const std::string& dir() const { return tmp_.path(); }

  void script(const std::string& name, const std::string& body) {
    std::string path = dir() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }

  // Runs lanvo-netsh with `args`; its exit code, with its messages in `output`.
  int netsh(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv = {"-c", "exec \"$0\" \"$@\" 2>&1", LANVO_NETSH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::process::RunResult r = platform::process::run("/bin/sh", argv, 20000);
    if (output) *output = r.output;
    return r.finished ? r.exitCode : -1;
  }

  std::vector<std::string> calls() const {
    std::ifstream in(dir() + "/calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (const std::string& c : calls())
      if (c.find(" modify ") != std::string::npos || c.find(" up ") != std::string::npos || c.rfind("ip ", 0) == 0 ||
          c.rfind("dhclient", 0) == 0)
        out.push_back(c);
    return out;
  }

  lanvo::test::TempDir tmp_;
  std::string oldPath_;
};

TEST_F(NetshProgram, ConnectionNameGoesThroughNetworkManager) {
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "Office LAN", "static", "addr=10.0.0.5",
                   "mask=255.255.255.0", "gateway=10.0.0.1", "1"}),
            0);
  EXPECT_EQ(changes(), (std::vector<std::string>{
                           "nmcli connection modify id Office LAN ipv4.method manual ipv4.addresses 10.0.0.5/24 "
                           "ipv4.gateway 10.0.0.1",
                           "nmcli --wait 25 connection up id Office LAN"}));
}

TEST_F(NetshProgram, InterfaceWithActiveConnectionUsesThatConnection) {
  std::ofstream(dir() + "/lo-connection") << "Wired connection 1\n";
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "dhcp"}), 0);
  EXPECT_EQ(changes(), (std::vector<std::string>{
                           "nmcli connection modify id Wired connection 1 ipv4.method auto ipv4.addresses  ipv4.gateway ",
                           "nmcli --wait 25 connection up id Wired connection 1"}));
}

TEST_F(NetshProgram, ManagedInterfaceWithoutConnectionIsLeftAlone) {
  std::string out;
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "static", "addr=10.0.0.5", "mask=255.0.0.0",
                   "gateway=none"},
                  &out),
            1);
  EXPECT_NE(out.find("NetworkManager manages lo"), std::string::npos) << out;
  EXPECT_TRUE(changes().empty());  // never ip addr under NetworkManager's feet
}

TEST_F(NetshProgram, FailuresAndRefusals) {
  std::ofstream(dir() + "/modify-exit") << "4\n";
  std::string out;
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "Office LAN", "dhcp"}, &out), 1);
  EXPECT_NE(out.find("failed with status 4"), std::string::npos) << out;
  // The second step never ran.
  for (const std::string& c : calls()) EXPECT_EQ(c.find(" up "), std::string::npos) << c;

  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "No such net", "dhcp"}, &out), 2);
  EXPECT_NE(out.find("no interface or connection is named \"No such net\""), std::string::npos) << out;
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "Office LAN", "static", "addr=1.2.3"}, &out), 2);
  EXPECT_EQ(netsh({}, &out), 2);
  EXPECT_NE(out.find("usage:"), std::string::npos);
  EXPECT_EQ(changes().size(), 1u);  // only the failed modify above
}

TEST_F(NetshProgram, WithoutNetworkManagerIprouteIsUsed) {
  std::remove((dir() + "/nmcli").c_str());
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "static", "addr=10.0.0.5", "mask=255.0.0.0",
                   "gateway=10.0.0.1", "7"}),
            0);
  EXPECT_EQ(changes(), (std::vector<std::string>{"ip -4 addr flush dev lo", "ip -4 addr replace 10.0.0.5/8 dev lo",
                                                 "ip link set dev lo up",
                                                 "ip -4 route flush exact 0.0.0.0/0 dev lo",
                                                 "ip -4 route replace default via 10.0.0.1 dev lo metric 7"}));
}

}  // namespace
