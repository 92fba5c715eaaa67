// lanvo-netsh and the local-PC layer changing a real interface: lab0 of the lab's client
// namespace, a veth link to a bridge with dnsmasq serving DHCP behind it.
//
// scripts/lab runs this program inside its private network namespaces. The program also
// takes a private mount namespace and lays throw-away overlays over /etc, /run and
// /var/lib/dhcp, so dhclient and its hooks write nothing to the machine's own files.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Adapters.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/LocalAddressChange.h"
#include "tests/platform-registry/TempRegistry.h"

namespace {

std::string g_if;

std::string run(const std::vector<std::string>& argv, int* exitCode = nullptr) {
  platform::process::RunResult r = platform::process::run(
      argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), 60000);
  if (exitCode) *exitCode = r.finished ? r.exitCode : -1;
  return r.output;
}

int netsh(const std::vector<std::string>& tail) {
  std::vector<std::string> argv = {
      "-c", "exec \"$0\" \"$@\" >&2", LANVO_NETSH_PATH, "interface", "ip", "set", "address"};
  argv.insert(argv.end(), tail.begin(), tail.end());
  int code = -1;
  run(
      [&] {
        std::vector<std::string> all = {"/bin/sh"};
        all.insert(all.end(), argv.begin(), argv.end());
        return all;
      }(),
      &code);
  return code;
}

// "10.77.0.1/16" lines of the interface's IPv4 addresses.
std::vector<std::string> addresses() {
  std::istringstream out(run({"ip", "-4", "-o", "addr", "show", "dev", g_if}));
  std::vector<std::string> result;
  for (std::string line; std::getline(out, line);) {
    std::istringstream words(line);
    std::string w;
    while (words >> w)
      if (w == "inet" && words >> w) result.push_back(w);
  }
  return result;
}

std::string defaultRoutes() { return run({"ip", "-4", "route", "show", "default", "dev", g_if}); }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const platform::adapters::Adapter* findAdapter(
    const std::vector<platform::adapters::Adapter>& all) {
  for (const auto& a : all)
    if (a.name == g_if) return &a;
  return nullptr;
}

class NetshLab : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    // Leave the link as the lab made it.
    netsh({g_if, "static", "addr=10.77.0.1", "mask=255.255.0.0", "gateway=none"});
    run({"ip", "route", "replace", "default", "dev", g_if});
  }
};

TEST_F(NetshLab, StaticAddressAndBack) {
  ASSERT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
  ASSERT_EQ(
      netsh({g_if, "static", "addr=10.77.5.5", "mask=255.255.0.0", "gateway=10.77.0.254", "1"}), 0);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.5.5/16"});
  EXPECT_NE(defaultRoutes().find("default via 10.77.0.254"), std::string::npos) << defaultRoutes();
  EXPECT_NE(defaultRoutes().find("metric 1"), std::string::npos) << defaultRoutes();

  // The adapter layer reads back what was set.
  auto all = platform::adapters::systemList();
  ASSERT_TRUE(all);
  const platform::adapters::Adapter* a = findAdapter(*all);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->address, "10.77.5.5");
  EXPECT_EQ(a->mask, "255.255.0.0");
  EXPECT_EQ(a->gateway, "10.77.0.254");
  EXPECT_FALSE(a->dhcpEnabled);
  EXPECT_EQ(a->hardwareLength, 6u);

  ASSERT_EQ(netsh({g_if, "static", "addr=10.77.0.1", "mask=255.255.0.0", "gateway=none"}), 0);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
  EXPECT_EQ(defaultRoutes(), "");

  // A refused request changes nothing.
  EXPECT_EQ(netsh({g_if, "static", "addr=10.77.0.0", "mask=255.255.0.0", "gateway=none"}), 2);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
}

TEST_F(NetshLab, LocalPcChangeThroughTheAdapterTable) {
  lanvo::setNetshProgram(LANVO_NETSH_PATH);
  lanvo::loadAdapters();
  ASSERT_EQ(lanvo::adapterCount(), 1u);  // lab0; loopback is no adapter
  lanvo::AdapterInfo pc = lanvo::adapterEntry(0);
  EXPECT_EQ(pc.connectionName, g_if);  // no NetworkManager here: the interface names itself
  EXPECT_EQ(pc.address.toString(), "10.77.0.1");

  EXPECT_TRUE(lanvo::setLocalAdapterAddress(pc.mac, lanvo::IpAddress("10.77.6.6"),
                                            lanvo::IpAddress("255.255.0.0"),
                                            lanvo::IpAddress("10.77.0.254")));
  EXPECT_EQ(lanvo::adapterAddress().toString(), "10.77.6.6");  // reloaded after the change
  EXPECT_EQ(lanvo::adapterGateway().toString(), "10.77.0.254");
  EXPECT_TRUE(lanvo::setLocalAdapterAddress(pc.mac, lanvo::IpAddress("10.77.0.1"),
                                            lanvo::IpAddress("255.255.0.0"), lanvo::IpAddress()));
  EXPECT_EQ(lanvo::adapterAddress().toString(), "10.77.0.1");
  EXPECT_FALSE(lanvo::adapterGateway().isSet());
  lanvo::setNetshProgram("");
}

TEST_F(NetshLab, DhcpFromTheLabServer) {
  if (platform::process::findExecutable("dhclient").empty())
    GTEST_SKIP() << "dhclient is not installed";
  ASSERT_EQ(netsh({g_if, "dhcp"}), 0);
  std::vector<std::string> now = addresses();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].rfind("10.77.", 0), 0u) << now[0];
  unsigned third = std::stoul(now[0].substr(6, now[0].find('.', 6) - 6));
  EXPECT_GE(third, 200u) << now[0];  // from the lab's DHCP range
  std::string pidText = readFile("/run/dhclient." + g_if + ".pid");
  ASSERT_FALSE(pidText.empty());

  auto all = platform::adapters::systemList();
  ASSERT_TRUE(all);
  const platform::adapters::Adapter* a = findAdapter(*all);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->dhcpEnabled);
  EXPECT_EQ(a->dhcpServer, "10.77.0.254");

  // Back to static: the DHCP client is stopped, so no renewal takes the address back.
  ASSERT_EQ(netsh({g_if, "static", "addr=10.77.0.1", "mask=255.255.0.0", "gateway=none"}), 0);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
  int pid = std::atoi(pidText.c_str());
  ASSERT_GT(pid, 0);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ::kill(pid, 0) != 0 ||
           readFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") != std::string::npos;
    if (!gone) ::usleep(50000);
  }
  EXPECT_TRUE(gone) << "dhclient " << pid << " still runs";
}

// How long the fake tools below hang: 98 s, with this test process's id after the point
// (sleep 98.PID), so that it finds and ends only its own, not those of a test that runs at the
// same time.
std::string hangSleep() { return "98." + std::to_string(::getpid()); }

// Processes whose command line is "sleep 98.PID": the fake tools below once they hang.
std::vector<int> hangingTools() {
  const std::string wanted = "sleep" + std::string(1, '\0') + hangSleep() + std::string(1, '\0');
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline;
    std::getline(in, cmdline, '\n');
    if (cmdline == wanted) pids.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return pids;
}

// Tools on a private PATH that hang once called (sleep 98), for the duration of a test.
class HangingTools : public NetshLab {
 protected:
  void SetUp() override {
    realIp_ = platform::process::findExecutable("ip");
    ASSERT_FALSE(realIp_.empty());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (bin_.path() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    for (int pid : hangingTools()) ::kill(pid, SIGKILL);
    ::setenv("PATH", oldPath_.c_str(), 1);
  }
  void script(const std::string& name, const std::string& body) {
    std::string path = bin_.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }

  lanvo::test::TempDir bin_;
  std::string realIp_;
  std::string oldPath_;
};

TEST_F(HangingTools,
       NetworkManagerHangingPastTheDeadlineLeavesNothingRunningAndTheAddressAsBefore) {
  // NetworkManager runs and handles the link's connection, but its change never ends.
  script("nmcli",
         "case \"$*\" in\n"
         "  '-t -f RUNNING general') echo running ;;\n"
         "  '-g NAME connection show') echo '" +
             g_if +
             "' ;;\n"
             "  '-t -f ipv4.method,ipv4.addresses,ipv4.gateway connection show id '*)\n"
             "     printf 'ipv4.method:auto\\nipv4.addresses:\\nipv4.gateway:\\n' ;;\n"
             "  'connection modify'*'ipv4.method manual'*) exec sleep " +
             hangSleep() +
             " ;;\n"
             "esac\n"
             "exit 0\n");
  script("ip", "exec sleep " + hangSleep() + "\n");
  lanvo::setNetshProgram(LANVO_NETSH_PATH);
  lanvo::loadAdapters();
  ASSERT_EQ(lanvo::adapterCount(), 1u);
  lanvo::AdapterInfo pc = lanvo::adapterEntry(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lanvo::setLocalAdapterAddress(pc.mac, lanvo::IpAddress("10.77.8.8"),
                                             lanvo::IpAddress("255.255.0.0"), lanvo::IpAddress()));
  // lanvo-netsh gave up by itself, before the 30 s after which it would be ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(29));
  EXPECT_TRUE(hangingTools().empty()) << "a tool of the change still runs";
  ::setenv("PATH", oldPath_.c_str(), 1);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
  EXPECT_EQ(lanvo::adapterAddress().toString(), "10.77.0.1");  // the table was read again
  lanvo::setNetshProgram("");
}

TEST_F(HangingTools, IpHangingAfterItsChangeIsEndedAndWhatWasThereIsPutBack) {
  // No NetworkManager; ip makes its change, then hangs; putting back works.
  script("nmcli", "exit 1\n");
  script("ip", "'" + realIp_ + "' \"$@\"\n[ \"$*\" = '-4 -batch -' ] && exec sleep " + hangSleep() +
                   "\nexit 0\n");
  const auto start = std::chrono::steady_clock::now();
  int code = -1;
  std::string out = run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", LANVO_NETSH_PATH,
                         "--time-limit=4500", "interface", "ip", "set", "address", g_if, "static",
                         "addr=10.77.7.7", "mask=255.255.0.0", "gateway=none"},
                        &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("did not finish in time; the previous addresses and routes of " + g_if +
                     " were put back"),
            std::string::npos)
      << out;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(hangingTools().empty()) << "a tool of the change still runs";
  ::setenv("PATH", oldPath_.c_str(), 1);
  EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.0.1/16"});
}

// A real change through iproute2 whose last step fails (the default route, as when its
// gateway cannot be reached): the address, prefix and routes read before come back.
TEST_F(HangingTools, FailedRouteStepPutsBackAddressesAndRoutes) {
  for (const char* cmd :
       {"addr add 10.78.0.1/24 dev IF", "route replace default via 10.77.0.254 dev IF metric 1",
        "route add 192.168.50.0/24 via 10.77.0.9 dev IF"}) {
    std::vector<std::string> argv = {"ip"};
    std::istringstream words(cmd);
    for (std::string w; words >> w;) argv.push_back(w == "IF" ? g_if : w);
    int code = -1;
    run(argv, &code);
    ASSERT_EQ(code, 0) << cmd;
  }
  const std::vector<std::string> addressesBefore = addresses();
  const std::string routesBefore = run({"ip", "-4", "route", "show", "dev", g_if});
  ASSERT_EQ(addressesBefore, (std::vector<std::string>{"10.77.0.1/16", "10.78.0.1/24"}));
  ASSERT_NE(routesBefore.find("192.168.50.0/24 via 10.77.0.9"), std::string::npos) << routesBefore;

  struct Case {
    const char* why;
    const char* restoreFails;  // "" or a shell condition under which the putting back fails
    int exitCode;
    const char* message;
  } cases[] = {
      {"put back", "", 1, "were put back"},
      {"putting back fails too", "yes", 4, "putting back the previous addresses and routes of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The change's batch runs without its default route, then fails as ip does.
    script("nmcli", "exit 1\n");
    script("ip", std::string("if [ \"$*\" = '-4 -batch -' ]; then\n"
                             "  grep -v '^route replace default' | '" +
                             realIp_ +
                             "' -4 -batch -\n"
                             "  echo 'Error: Nexthop has invalid gateway.' >&2; exit 2\n"
                             "fi\n") +
                     (*c.restoreFails ? "case \"$*\" in *-force*) cat >/dev/null; exit 1 ;; esac\n"
                                      : "") +
                     "exec '" + realIp_ + "' \"$@\"\n");
    int code = -1;
    std::string out = run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", LANVO_NETSH_PATH,
                           "interface", "ip", "set", "address", g_if, "static", "addr=10.77.5.5",
                           "mask=255.255.0.0", "gateway=10.77.0.254", "1"},
                          &code);
    EXPECT_EQ(code, c.exitCode) << out;
    EXPECT_NE(out.find("Error: Nexthop has invalid gateway."), std::string::npos)
        << out;  // ip's own words
    EXPECT_NE(out.find("\"ip -4 -batch -\" failed with status 2; "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    if (c.exitCode == 1) {
      EXPECT_EQ(addresses(), addressesBefore);
      EXPECT_EQ(run({"ip", "-4", "route", "show", "dev", g_if}), routesBefore);
    } else {
      EXPECT_EQ(addresses(), std::vector<std::string>{"10.77.5.5/16"}) << "half made, and said so";
    }
  }
  // As the lab made it.
  run({"ip", "addr", "flush", "dev", g_if});
  run({"ip", "addr", "add", "10.77.0.1/16", "dev", g_if});
}

// A private mount namespace with writable throw-away layers over the folders dhclient and its
// hooks write to. False when the kernel refuses.
bool isolateFiles(std::string& scratch) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  char tmpl[] = "/tmp/lanvo-netsh-lab.XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  scratch = tmpl;
  if (::mount("tmpfs", tmpl, "tmpfs", 0, "size=16m") != 0) return false;
  int n = 0;
  for (const char* target : {"/etc", "/run", "/var/lib/dhcp"}) {
    ::mkdir(target, 0755);
    std::string upper = scratch + "/u" + std::to_string(n),
                work = scratch + "/w" + std::to_string(n);
    ++n;
    ::mkdir(upper.c_str(), 0755);
    ::mkdir(work.c_str(), 0755);
    std::string options =
        std::string("lowerdir=") + target + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", target, "overlay", 0, options.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* ifname = std::getenv("LANVO_LAB_CLIENT_IF");
  if (!ifname || ::geteuid() != 0) {
    std::fprintf(stderr, "netsh-lab-test: run me through scripts/lab (as root)\n");
    return 77;
  }
  g_if = ifname;
  std::string scratch;
  if (!isolateFiles(scratch)) {
    std::perror("netsh-lab-test: cannot isolate the system's files");
    if (!scratch.empty()) ::rmdir(scratch.c_str());
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  for (const char* target : {"/var/lib/dhcp", "/run", "/etc"}) ::umount2(target, MNT_DETACH);
  ::umount2(scratch.c_str(), MNT_DETACH);
  ::rmdir(scratch.c_str());
  return rc;
}
