// lanvo-netsh as a program, with a fake nmcli and a fake ip on PATH: which tool it drives,
// and how it answers requests it refuses. Nothing here touches a real interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "tests/TimeScale.h"
#include "tests/platform-registry/TempRegistry.h"

namespace {

// The variable every fake tool of this test inherits, naming the test's own folder: another
// run of these tests (another build on the machine) has hanging tools of its own.
constexpr const char* kToolTag = "LANVO_NETSH_TEST_TOOLS";

// Processes whose command line is "sleep SECONDS", started by this test's fake tools.
std::vector<int> hangingSleeps(const std::string& seconds) {
  std::vector<int> pids;
  const std::string wanted = std::string("sleep") + '\0' + seconds + '\0';
  const char* tag = std::getenv(kToolTag);
  const std::string ours = std::string(kToolTag) + "=" + (tag ? tag : "");
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline;
    std::getline(in, cmdline, '\n');
    if (cmdline != wanted) continue;
    std::ifstream env(entry.path() / "environ");
    bool mine = false;
    for (std::string var; std::getline(env, var, '\0') && !mine;) mine = var == ours;
    if (mine) pids.push_back(std::atoi(entry.path().filename().c_str()));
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
           "  '-g GENERAL.STATE connection show id '*) [ -f '" + dir() + "/inactive' ] || echo activated ;;\n"
           "  'connection modify'*) exit $(cat '" + dir() + "/modify-exit' 2>/dev/null || echo 0) ;;\n"
           // Each activation takes the next line of up-queue: an exit status, or "sleep N" to hang.
           "  '--wait '*' connection up'*) next=$(head -n 1 '" + dir() + "/up-queue' 2>/dev/null)\n"
           "     sed -i 1d '" + dir() + "/up-queue' 2>/dev/null\n"
           "     case \"$next\" in sleep*) exec $next ;; esac\n"
           "     exit ${next:-0} ;;\n"
           "  '--wait '*' connection down'*) exit $(cat '" + dir() + "/down-exit' 2>/dev/null || echo 0) ;;\n"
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
    ::setenv(kToolTag, dir().c_str(), 1);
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
          c.find(" down ") != std::string::npos || c.rfind("ip ", 0) == 0 ||
          c.rfind("dhclient", 0) == 0)
        out.push_back(c);
    return out;
  }

  // changes() with an activation's "--wait S" read into `seconds` and written as "--wait S".
  std::vector<std::string> changesWithWait(int& seconds) const {
    std::vector<std::string> made = changes();
    std::smatch m;
    for (std::string& c : made)
      if (std::regex_search(c, m, std::regex("^nmcli --wait ([0-9]+) "))) {
        seconds = std::stoi(m[1]);
        c = "nmcli --wait S " + m.suffix().str();
      }
    return made;
  }

  lanvo::test::TempDir tmp_;
  std::string oldPath_;
};

TEST_F(NetshProgram, ConnectionNameGoesThroughNetworkManager) {
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "Office LAN", "static", "addr=10.0.0.5",
                   "mask=255.255.255.0", "gateway=10.0.0.1", "1"}),
            0);
  int seconds = 0;
  EXPECT_EQ(
      changesWithWait(seconds),
      (std::vector<std::string>{
          "nmcli connection modify id Office LAN ipv4.method manual ipv4.addresses 10.0.0.5/24 "
          "ipv4.gateway 10.0.0.1",
          "nmcli --wait S connection up id Office LAN"}));
  // The 25 s less the 8 s kept back for putting things back, less the queries.
  EXPECT_GE(seconds, 14);
  EXPECT_LE(seconds, 16);
}

TEST_F(NetshProgram, InterfaceWithActiveConnectionUsesThatConnection) {
  std::ofstream(dir() + "/lo-connection") << "Wired connection 1\n";
  EXPECT_EQ(netsh({"interface", "ip", "set", "address", "lo", "dhcp"}), 0);
  int seconds = 0;
  EXPECT_EQ(changesWithWait(seconds),
            (std::vector<std::string>{"nmcli connection modify id Wired connection 1 ipv4.method "
                                      "auto ipv4.addresses  ipv4.gateway ",
                                      "nmcli --wait S connection up id Wired connection 1"}));
  EXPECT_LE(seconds, 16);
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

// When the activation fails or is ended, the profile gets back the ipv4.* values read before
// and the live connection is activated again with them (NetworkManager goes on with an
// activation nmcli gave up on), or taken down when it was not active before.
TEST_F(NetshProgram, FailedActivationPutsTheProfileAndTheConnectionBack) {
  const std::string restore =
      "nmcli connection modify id Office LAN ipv4.method manual ipv4.addresses 192.168.1.20/24 "
      "ipv4.gateway 192.168.1.1";
  struct Case {
    const char* why;
    const char* upQueue;  // the activations' outcomes, in order
    bool wasActive;
    const char* downExit;
    int exitCode;
    const char* message;
    const char* last;  // the step after the profile's restore
    int maxWait;       // its --wait: what is left of the deadline
  } cases[] = {
      {"NetworkManager refuses", "4\n0\n", true, "", 1,
       "failed with status 4; the connection's previous IPv4 settings were put back and "
       "activated again",
       "connection up", 12},
      {"it hangs to the deadline", "sleep 94\n0\n", true, "", 1,
       "did not finish in time; the connection's previous IPv4 settings were put back and "
       "activated again",
       "connection up", 8},
      {"the old settings do not come up either", "4\n4\n", true, "", 4,
       "failed with status 4; the connection's previous IPv4 settings were put back, but the "
       "connection does not run with them (\"nmcli --wait ",
       "connection up", 12},
      {"it was not active before", "4\n", false, "", 1,
       "the connection's previous IPv4 settings were put back and it was taken down again",
       "connection down", 12},
      {"not active before, and already down again", "4\n", false, "10\n", 1,
       "it was taken down again", "connection down", 12},
      {"not active before, and it cannot be taken down", "4\n", false, "4\n", 4,
       "but the connection does not run with them", "connection down", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(dir() + "/up-queue") << c.upQueue;
    if (!c.wasActive) std::ofstream(dir() + "/inactive") << "";
    if (*c.downExit) std::ofstream(dir() + "/down-exit") << c.downExit;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(netsh({"--time-limit=12500", "interface", "ip", "set", "address", "Office LAN",
                     "static", "addr=10.0.0.5", "mask=255.255.255.0", "gateway=10.0.0.1", "1"},
                    &out),
              c.exitCode);
    EXPECT_LT(
        std::chrono::steady_clock::now() - start,
        std::chrono::milliseconds(12500) + lanvo::test::scaled(std::chrono::milliseconds(1500)));
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    std::vector<std::string> made = changes();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_NE(made[0].find("ipv4.addresses 10.0.0.5/24"), std::string::npos) << made[0];
    EXPECT_EQ(made[2], restore);
    // Put back within the time kept for it: the second activation waits only what is left.
    EXPECT_EQ(made[3].find("nmcli --wait "), 0u) << made[3];
    EXPECT_NE(made[3].find(std::string(c.last) + " id Office LAN"), std::string::npos) << made[3];
    EXPECT_LE(std::stoi(made[3].substr(std::strlen("nmcli --wait "))), c.maxWait) << made[3];
    EXPECT_TRUE(hangingSleeps("94").empty()) << "the activation that hung still runs";
    for (const char* f : {"up-queue", "inactive", "down-exit", "calls"})
      std::remove((dir() + "/" + f).c_str());
  }
}

// A modify that was ended may have written the profile, but never touched the live connection:
// the profile is put back, and nothing is activated.
TEST_F(NetshProgram, EndedModifyPutsOnlyTheProfileBack) {
  script("nmcli-real", "");
  std::rename((dir() + "/nmcli").c_str(), (dir() + "/nmcli-real").c_str());
  script("nmcli", "case \"$*\" in *'ipv4.addresses 10.0.0.5/24'*) echo \"nmcli $*\" >> '" + dir() +
                      "/calls'; exec sleep 95 ;; esac\nexec '" + dir() + "/nmcli-real' \"$@\"\n");
  std::string out;
  EXPECT_EQ(netsh({"--time-limit=12500", "interface", "ip", "set", "address", "Office LAN",
                   "static", "addr=10.0.0.5", "mask=255.255.255.0", "gateway=none"},
                  &out),
            1);
  EXPECT_NE(out.find("did not finish in time; the connection's previous IPv4 settings were put "
                     "back"),
            std::string::npos)
      << out;
  std::vector<std::string> made = changes();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[1].find("ipv4.addresses 192.168.1.20/24"), std::string::npos) << made[1];
  for (int pid : hangingSleeps("95")) ::kill(pid, SIGKILL);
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
      {"too little left after a slow query", "12500", "1",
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
  std::ofstream(dir() + "/up-queue") << "sleep 97\n";
  std::ofstream(dir() + "/ip-hangs") << "";
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* step;
    int limit;  // the shortest that still lets the change start
  } cases[] = {
      {"NetworkManager's activation",
       {"interface", "ip", "set", "address", "Office LAN", "dhcp"},
       "connection up",
       12500},
      {"ip, without NetworkManager",
       {"interface", "ip", "set", "address", "lo", "dhcp"},
       "ip -4 -batch -",
       4500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (std::string(c.step) == "ip -4 -batch -") std::remove((dir() + "/nmcli").c_str());
    std::vector<std::string> args = {"--time-limit=" + std::to_string(c.limit)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(netsh(args, &out), 1);
    // The limit, and a margin for ending the tools and putting the settings back (stretched on
    // a slow machine: under load the fake tools' shells start slowly).
    EXPECT_LT(
        std::chrono::steady_clock::now() - start,
        std::chrono::milliseconds(c.limit) + lanvo::test::scaled(std::chrono::milliseconds(1500)));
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
    for (const char* f : {"calls", "pkexec-args"}) {
      std::ofstream(dir() + "/" + f) << "";
      ::chmod((dir() + "/" + f).c_str(), 0666);
    }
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
                         "echo \"$*\" > '" +
                         dir() +
                         "/pkexec-args'\n"
                         "shift\n"
                         // A copy that has not ended by its deadline: it reports late.
                         "[ -f '" +
                         dir() + "/lingers' ] || PKEXEC_UID=$(id -u) exec '" + copy +
                         "' \"$@\"\n"
                         "PKEXEC_UID=$(id -u) '" +
                         copy + "' \"$@\"; rc=$?; sleep 96; exit $rc\n");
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
      // The copy runs as root and cannot be ended from here; its time and a grace passed, so
      // nothing is known about the PC's settings, and "as before" would be a guess.
      {"the copy does not end in time", "lingers", "", 5,
       "the change did not report within its time; it may still be changing the PC's address",
       4500 + 2000 + 1000 + 1000},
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
    EXPECT_EQ(changed, c.exitCode == 0 || c.exitCode == 5) << out;
    std::remove((dir() + "/" + c.file).c_str());
    for (int pid : hangingSleeps("96")) ::kill(pid, SIGKILL);
  }
  std::vector<std::string> made = calls();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.front(), "ip -4 -o addr show dev lo");  // read before the change, by the copy
  EXPECT_NE(std::find(made.begin(), made.end(), "  addr replace 10.0.0.5/8 dev lo"), made.end());
}

// The time NetworkManager's questions took before the password prompt counts against the
// change: the copy run through pkexec gets only what is left of it.
TEST_F(NetshAsUser, PrivilegedCopyGetsTheTimeThatIsLeft) {
  script("nmcli", "sleep 2\nexit 8\n");  // NetworkManager does not run, as said after 2 s
  std::string out;
  EXPECT_EQ(netshAsUser({"--time-limit=9000", "interface", "ip", "set", "address", "lo", "static",
                         "addr=10.0.0.5", "mask=255.0.0.0", "gateway=none"},
                        out),
            0)
      << out;
  std::ifstream in(dir() + "/pkexec-args");
  std::string args;
  std::getline(in, args);
  const std::string option = "--time-limit=";
  const std::size_t at = args.find(option);
  ASSERT_NE(at, std::string::npos) << args;
  const int passed = std::stoi(args.substr(at + option.size()));
  EXPECT_LE(passed, 7000) << args;
  EXPECT_GE(passed, 4000) << args;  // enough to start the change, or no password is asked
}

}  // namespace
