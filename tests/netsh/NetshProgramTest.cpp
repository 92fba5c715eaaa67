// lanvo-netsh as a program, with a fake nmcli and a fake ip on PATH: which tool it drives,
// and how it answers requests it refuses. Nothing here touches a real interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "tests/TimeScale.h"
#include "tests/platform-registry/TempRegistry.h"

namespace {

// Processes whose command line is "sleep SECONDS".
std::vector<int> hangingSleeps(const std::string& seconds) {
  std::vector<int> pids;
  const std::string wanted = std::string("sleep") + '\0' + seconds + '\0';
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline;
    std::getline(in, cmdline, '\n');
    if (cmdline == wanted) pids.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return pids;
}

class NetshProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    const std::string log = dir() + "/calls";
    // NetworkManager runs, knows two connections and has "Wired connection 1" active on lo.
    // The scripts read as shell, one line of theirs per line here.
    // clang-format off
    script("nmcli",
           "echo \"nmcli $*\" >> '" + log + "'\n"
           "case \"$*\" in\n"
           "  '-t -f RUNNING general') echo running ;;\n"
           "  '-g NAME connection show') printf 'Office LAN\\nWired connection 1\\nVPN\\\\: home\\n' ;;\n"
           "  '-g GENERAL.CONNECTION device show lo') cat '" + dir() + "/lo-connection' 2>/dev/null ;;\n"
           "  '-g GENERAL.STATE device show lo') echo '30 (disconnected)' ;;\n"
           "  '-t -f ipv4.method,ipv4.addresses,ipv4.gateway connection show id '*)\n"
           "     printf 'ipv4.method:manual\\nipv4.addresses:192.168.1.20/24\\nipv4.gateway:192.168.1.1\\n' ;;\n"
           "  'connection modify'*) exit $(cat '" + dir() + "/modify-exit' 2>/dev/null || echo 0) ;;\n"
           "  '--wait '*' connection up'*) [ -f '" + dir() + "/up-hangs' ] && exec sleep 97\n"
           "     exit $(cat '" + dir() + "/up-exit' 2>/dev/null || echo 0) ;;\n"
           "  *) exit 9 ;;\n"
           "esac\n");
    // ip logs its command line and, in batch mode, the commands it reads; it hangs on request.
    script("ip", "echo \"ip $*\" >> '" + log + "'\n"
                 "case \"$*\" in *-batch*) sed 's/^/  /' >> '" + log + "' ;; esac\n"
                 "[ \"$*\" = '-4 -batch -' ] && [ -f '" + dir() + "/ip-hangs' ] && exec sleep 97\n"
                 "exit 0\n");
    // clang-format on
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
  int netsh(const std::vector<std::string>& args, std::string* output = nullptr,
            const std::string& env = "") {
    std::vector<std::string> argv = {"-c", env + " exec \"$0\" \"$@\" 2>&1", LANVO_NETSH_PATH};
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
      if (c.find(" modify ") != std::string::npos || c.find(" up ") != std::string::npos ||
          c.rfind("ip ", 0) == 0 || c.rfind("dhclient", 0) == 0)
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
  EXPECT_EQ(
      changes(),
      (std::vector<std::string>{
          "nmcli connection modify id Office LAN ipv4.method manual ipv4.addresses 10.0.0.5/24 "
          "ipv4.gateway 10.0.0.1",
          "nmcli --wait 20 connection up id Office LAN"}));
}

TEST_F(NetshProgram, InterfaceWithActiveConnectionUsesThatConnection) {
  std::ofstream(dir() + "/lo-connection") << "Wired connection 1\n";
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "dhcp"}), 0);
  EXPECT_EQ(changes(),
            (std::vector<std::string>{"nmcli connection modify id Wired connection 1 ipv4.method "
                                      "auto ipv4.addresses  ipv4.gateway ",
                                      "nmcli --wait 20 connection up id Wired connection 1"}));
}

TEST_F(NetshProgram, ManagedInterfaceWithoutConnectionIsLeftAlone) {
  std::string out;
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "static", "addr=10.0.0.5",
                   "mask=255.0.0.0", "gateway=none"},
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
  EXPECT_NE(out.find("no interface or connection is named \"No such net\""), std::string::npos)
      << out;
  EXPECT_EQ(
      netsh({"interface", "ip", "set", "address", "Office LAN", "static", "addr=1.2.3"}, &out), 2);
  EXPECT_EQ(netsh({}, &out), 2);
  EXPECT_NE(out.find("usage:"), std::string::npos);
  EXPECT_EQ(changes().size(), 1u);  // only the failed modify above
}

TEST_F(NetshProgram, WithoutNetworkManagerIprouteIsUsed) {
  std::remove((dir() + "/nmcli").c_str());
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "static", "addr=10.0.0.5",
                   "mask=255.0.0.0", "gateway=10.0.0.1", "7"}),
            0);
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "ip -4 -o addr show dev lo", "ip -4 route show dev lo", "ip -4 -batch -",
                         "  addr flush dev lo", "  addr replace 10.0.0.5/8 dev lo",
                         "  link set dev lo up", "  route flush exact 0.0.0.0/0 dev lo",
                         "  route replace default via 10.0.0.1 dev lo metric 7"}));
}

// When the activation fails or is ended, the profile gets back the ipv4.* values read before.
TEST_F(NetshProgram, FailedActivationPutsTheProfileBack) {
  struct Case {
    const char* why;
    const char* file;  // makes the activation fail
    const char* content;
    const char* message;
  } cases[] = {
      {"NetworkManager refuses", "up-exit", "4\n", "failed with status 4"},
      {"it hangs to the deadline", "up-hangs", "", "did not finish in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(dir() + "/" + c.file) << c.content;
    std::string out;
    EXPECT_EQ(netsh({"--time-limit=8500", "interface", "ip", "set", "address", "Office LAN",
                     "static", "addr=10.0.0.5", "mask=255.255.255.0", "gateway=10.0.0.1", "1"},
                    &out),
              1);
    EXPECT_NE(out.find(std::string(c.message) +
                       "; the connection's previous IPv4 settings were put back"),
              std::string::npos)
        << out;
    std::vector<std::string> made = changes();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(made[0].find("ipv4.addresses 10.0.0.5/24"), std::string::npos) << made[0];
    EXPECT_EQ(
        made[2],
        "nmcli connection modify id Office LAN ipv4.method manual ipv4.addresses 192.168.1.20/24 "
        "ipv4.gateway 192.168.1.1");
    std::remove((dir() + "/" + c.file).c_str());
    std::remove((dir() + "/calls").c_str());
  }
}

// NetworkManager's queries take their time from the change's; what they leave decides whether
// the change starts at all.
TEST_F(NetshProgram, QueriesShareTheDeadline) {
  script("nmcli-slow", "");
  struct Case {
    const char* why;
    const char* limit;
    const char* sleep;  // seconds the list of connections takes
    const char* message;
  } cases[] = {
      {"a query that never answers", "1500", "30",
       "NetworkManager did not answer in time; the PC's address was not changed"},
      {"too little left after a slow query", "8500", "1",
       "too little to change the address; the PC's address was not changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(dir() + "/nmcli-slow")
        << "#!/bin/sh\n[ \"$*\" = '-g NAME connection show' ] && sleep " << c.sleep << "\nexec '"
        << dir() << "/nmcli-fast' \"$@\"\n";
    std::rename((dir() + "/nmcli").c_str(), (dir() + "/nmcli-fast").c_str());
    std::rename((dir() + "/nmcli-slow").c_str(), (dir() + "/nmcli").c_str());
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(netsh({std::string("--time-limit=") + c.limit, "interface", "ip", "set", "address",
                     "Office LAN", "dhcp"},
                    &out),
              1);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(std::stoi(c.limit) + 1500));
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(changes().empty());
    std::rename((dir() + "/nmcli").c_str(), (dir() + "/nmcli-slow").c_str());
    std::rename((dir() + "/nmcli-fast").c_str(), (dir() + "/nmcli").c_str());
  }
  for (int pid : hangingSleeps("30")) ::kill(pid, SIGKILL);
}

// The copy run through pkexec is root: it leaves NetworkManager's connections alone, which the
// user's own copy changes through NetworkManager (which asks polkit itself).
TEST_F(NetshProgram, PrivilegedCopyNeverChangesANetworkManagerConnection) {
  std::string out;
  EXPECT_EQ(
      netsh({"interface", "ip", "set", "address", "Office LAN", "dhcp"}, &out, "PKEXEC_UID=1000"),
      2);
  EXPECT_NE(out.find("its change goes through NetworkManager as the user, never through pkexec"),
            std::string::npos)
      << out;
  EXPECT_TRUE(changes().empty());
}

// Processes whose command line is "sleep 97": what the fake tools became when they hang.
std::vector<int> hangingTools() { return hangingSleeps("97"); }

TEST_F(NetshProgram, HangingToolIsEndedAtTheDeadline) {
  std::ofstream(dir() + "/up-hangs") << "";
  std::ofstream(dir() + "/ip-hangs") << "";
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* step;
  } cases[] = {
      {"NetworkManager's activation",
       {"interface", "ip", "set", "address", "Office LAN", "dhcp"},
       "connection up"},
      {"ip, without NetworkManager",
       {"interface", "ip", "set", "address", "lo", "dhcp"},
       "ip -4 -batch -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (std::string(c.step) == "ip -4 -batch -") std::remove((dir() + "/nmcli").c_str());
    // The shortest limit that still lets the change start.
    std::vector<std::string> args = {"--time-limit=8500"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(netsh(args, &out), 1);
    // The limit, and a margin for ending the tools and putting the settings back (stretched on
    // a slow machine: under load the fake tools' shells start slowly).
    EXPECT_LT(
        std::chrono::steady_clock::now() - start,
        std::chrono::milliseconds(8500) + lanvo::test::scaled(std::chrono::milliseconds(1500)));
    EXPECT_NE(out.find(c.step), std::string::npos) << out;
    EXPECT_NE(out.find("did not finish in time"), std::string::npos) << out;
    EXPECT_NE(out.find("were put back"), std::string::npos) << out;
    EXPECT_TRUE(hangingTools().empty()) << "a tool of the change still runs";
  }
  for (int pid : hangingTools()) ::kill(pid, SIGKILL);
}

}  // namespace

namespace {

// lanvo-netsh run by an ordinary user (nobody) the way the local-PC layer runs it, in a
// process group of its own, with a fake pkexec. The copy pkexec runs is a copy of lanvo-netsh
// that holds CAP_NET_ADMIN as a file capability: privileged enough for iproute2, without
// root. ip is the fake one; nothing touches a real interface.
class NetshAsUser : public NetshProgram {
 protected:
  void SetUp() override {
    NetshProgram::SetUp();
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root to run as another user and to give a file a capability";
    std::remove((dir() + "/nmcli").c_str());
    ::chmod(dir().c_str(), 0755);
    std::ofstream(dir() + "/calls") << "";
    ::chmod((dir() + "/calls").c_str(), 0666);
    // The ordinary user may not reach the build tree (a clone in a 0700 home folder): it runs
    // a copy from the test's own folder.
    std::filesystem::copy_file(LANVO_NETSH_PATH, userCopy());
    ::chmod(userCopy().c_str(), 0755);
    const std::string copy = dir() + "/lanvo-netsh-root";
    std::filesystem::copy_file(LANVO_NETSH_PATH, copy);
    ::chmod(copy.c_str(), 0755);
    std::string setcap = platform::process::findExecutable("/usr/sbin/setcap");
    if (setcap.empty()) setcap = "/sbin/setcap";
    platform::process::RunResult cap =
        platform::process::run(setcap, {"cap_net_admin+ep", copy}, 5000);
    ASSERT_TRUE(cap.finished && cap.exitCode == 0)
        << "setcap (libcap2-bin) cannot give the copy its capability";
    // pkexec: the agent's behaviour is chosen by a file; then it runs the copy as pkexec would.
    script("pkexec", "[ -f '" + dir() +
                         "/no-agent' ] && kill -TTOU $$\n"
                         "[ -f '" +
                         dir() +
                         "/deny' ] && exit 126\n"
                         "sleep $(cat '" +
                         dir() +
                         "/prompt-seconds' 2>/dev/null || echo 0)\n"
                         "shift\n"
                         "PKEXEC_UID=$(id -u) exec '" +
                         copy + "' \"$@\"\n");
  }

  // The copy of lanvo-netsh that the ordinary user runs.
  std::string userCopy() const { return dir() + "/lanvo-netsh"; }

  // Runs lanvo-netsh as nobody in a process group of its own; its exit code and messages.
  int netshAsUser(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {
        "--reuid=65534",           "--regid=65534", "--clear-groups", "/bin/sh", "-c",
        "exec \"$0\" \"$@\" 2>&1", userCopy()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::process::StartOptions options;
    options.ownProcessGroup = true;
    options.captureOutput = true;
    platform::process::Process p;
    if (!p.start("setpriv", argv, {}, options)) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!p.poll() && std::chrono::steady_clock::now() < end) {
      p.readOutput(output);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    p.readOutput(output);
    if (!p.poll()) p.kill();
    return p.poll().value_or(-1);
  }

  // Processes still running the fake pkexec.
  std::vector<int> pkexecs() const {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "cmdline");
      std::string cmdline;
      std::getline(in, cmdline, '\0');
      std::getline(in, cmdline, '\0');  // the shell's script argument
      if (cmdline == dir() + "/pkexec") pids.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return pids;
  }
};

TEST_F(NetshAsUser, AuthorizationOutcomes) {
  const std::vector<std::string> request = {
      "--time-limit=4500", "interface",      "ip",          "set", "address", "lo", "static",
      "addr=10.0.0.5",     "mask=255.0.0.0", "gateway=none"};
  struct Case {
    const char* why;
    const char* file;
    const char* content;
    int exitCode;
    const char* message;
    int atMostMs;
  } cases[] = {
      // pkexec's text agent on a terminal it does not own is stopped: fail at once, not after 30 s.
      {"no authentication agent", "no-agent", "", 3,
       "no authentication agent is running; the PC's address was not changed", 2000},
      {"the user cancels", "deny", "", 126,
       "the change was not authorized; the PC's address was not changed", 2000},
      // The password takes longer than the change's whole time: the clock starts after it.
      {"a slow password", "prompt-seconds", "5\n", 0, "", 5000 + 4500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(dir() + "/" + c.file) << c.content;
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(netshAsUser(request, out), c.exitCode) << out;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              lanvo::test::scaled(std::chrono::milliseconds(c.atMostMs)));
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(pkexecs().empty()) << "pkexec still runs";
    const bool changed = !changes().empty();
    EXPECT_EQ(changed, c.exitCode == 0) << out;
    std::remove((dir() + "/" + c.file).c_str());
  }
  std::vector<std::string> made = calls();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.front(), "ip -4 -o addr show dev lo");  // read before the change, by the copy
  EXPECT_NE(std::find(made.begin(), made.end(), "  addr replace 10.0.0.5/8 dev lo"), made.end());
}

}  // namespace
