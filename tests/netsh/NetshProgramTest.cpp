// lanvo-netsh as a program, with a fake nmcli and a fake ip on PATH: which tool it drives,
// and how it answers requests it refuses. Nothing here touches a real interface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Clock.h"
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
           "  '--wait 20 connection up'*) [ -f '" + dir() + "/up-hangs' ] && exec sleep 97 ; exit 0 ;;\n"
           "  *) exit 9 ;;\n"
           "esac\n");
    // ip logs its command line and, in batch mode, the commands it reads; it hangs on request.
    script("ip", "echo \"ip $*\" >> '" + log + "'\n"
                 "[ \"$*\" = '-4 -batch -' ] && sed 's/^/  /' >> '" + log + "'\n"
                 "[ -f '" + dir() + "/ip-hangs' ] && exec sleep 97\n"
                 "exit 0\n");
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
                           "nmcli --wait 20 connection up id Office LAN"}));
}

TEST_F(NetshProgram, InterfaceWithActiveConnectionUsesThatConnection) {
  std::ofstream(dir() + "/lo-connection") << "Wired connection 1\n";
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "dhcp"}), 0);
  EXPECT_EQ(changes(), (std::vector<std::string>{
                           "nmcli connection modify id Wired connection 1 ipv4.method auto ipv4.addresses  ipv4.gateway ",
                           "nmcli --wait 20 connection up id Wired connection 1"}));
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
  EXPECT_EQ(calls(), (std::vector<std::string>{"ip -4 -batch -", "  addr flush dev lo", "  addr replace 10.0.0.5/8 dev lo",
                                               "  link set dev lo up", "  route flush exact 0.0.0.0/0 dev lo",
                                               "  route replace default via 10.0.0.1 dev lo metric 7"}));
}

// Processes whose command line is "sleep 97": what the fake tools became when they hang.
std::vector<int> hangingTools() {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline;
    std::getline(in, cmdline, '\n');
    if (cmdline == std::string("sleep\0" "97\0", 9)) pids.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return pids;
}

TEST_F(NetshProgram, HangingToolIsEndedAtTheDeadline) {
  std::ofstream(dir() + "/up-hangs") << "";
  std::ofstream(dir() + "/ip-hangs") << "";
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* step;
  } cases[] = {
      {"NetworkManager's activation", {"interface", "ip", "set", "address", "Office LAN", "dhcp"}, "connection up"},
      {"ip, without NetworkManager", {"interface", "ip", "set", "address", "lo", "dhcp"}, "ip -4 -batch -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (std::string(c.step) == "ip -4 -batch -") std::remove((dir() + "/nmcli").c_str());
    // The deadline given as the copy run through pkexec gets it: 1.5 s from now.
    std::vector<std::string> args = {"--deadline=" + std::to_string(platform::clock::systemMs() + 1500)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(netsh(args, &out), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(out.find(c.step), std::string::npos) << out;
    EXPECT_NE(out.find("did not finish in time"), std::string::npos) << out;
    EXPECT_TRUE(hangingTools().empty()) << "a tool of the change still runs";
  }
  for (int pid : hangingTools()) ::kill(pid, SIGKILL);
}

}  // namespace
