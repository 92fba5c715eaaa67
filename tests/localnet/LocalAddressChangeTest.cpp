/*
 * Checks how the PC's own adapter address is changed through an external netsh program, with shell
 * scripts in place of netsh and nmcli and one made-up adapter in place of the real table. A
 * typical test names the connection, makes a change and then looks at what it left behind: the
 * arguments the script wrote down, the log lines and how often the adapter source was read again.
 * The scripts take their exit status or a hang from files, so a test writes those before the
 * change. The last test only derives a path and needs none of this setup.
 */
#include "source/src/localnet/LocalAddressChange.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/Adapters.h"
#include "platform/Clock.h"
#include "settings/LogSink.h"
#include "source/src/localnet/AdapterTable.h"
#include "tests/localnet/FakePrograms.h"

namespace lanvo {
namespace {

using platform::adapters::Adapter;

// Joins each log call into one string, so that level, category, text and order are compared
// together: level 0 in "Networking" with "Error" becomes "0 Networking: Error".
struct Lines : tlmlib::LogSink {
  std::vector<std::string> lines;
  void write(int level, const char* category, const char* text) override {
    lines.push_back(std::to_string(level) + " " + category + ": " + text);
  }
};

// Equal to the hardware bytes of the adapter the fixture supplies; the change functions pick the
// adapter by this address.
const MacAddress kMac = MacAddress::fromText("00-1b-2c-3d-4e-5f");

class LocalAddressChange : public test::FakePrograms {
 protected:
  void SetUp() override {
    FakePrograms::SetUp();
    setNetshProgram(netsh());
    tlmlib::setLogSink(&log_);
    // Counts every load. The name "lo" ties the adapter to the file conn-lo, from which the fake
    // nmcli answers.
    platform::adapters::setSource([this] {
      ++loads_;
      Adapter a;
      a.name = "lo";
      a.address = "192.168.1.20";
      a.mask = "255.255.255.0";
      a.hardware = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
      a.hardwareLength = 6;
      return std::optional<std::vector<Adapter>>({a});
    });
  }
  // The source and the sink point into this fixture, so both are detached before it is destroyed.
  // The load in between replaces the made-up adapter in the table, which would otherwise reach
  // later tests.
  void TearDown() override {
    platform::adapters::setSource({});
    loadAdapters();
    tlmlib::setLogSink(nullptr);
    setNetshProgram("");
    FakePrograms::TearDown();
  }
  // The connection of the adapter, as NetworkManager would name it.
  void connectionName(const std::string& name) {
    write("conn-lo", name + "\n");
    loadAdapters();
    // Zeroed after the load above, which reads the source too, so that a test counts only the
    // loads its own change causes.
    loads_ = 0;
  }
  std::vector<std::string> prefix(const std::string& name) {
    return {"interface", "ip", "set", "address", name};
  }

  Lines log_;
  std::atomic<int> loads_{0};
};

// The address decides the form: without one the result is plain dhcp, though mask and gateway are
// still passed in. A static address without a gateway gives "gateway=none" and drops the closing
// "1".
TEST_F(LocalAddressChange, ArgumentVectors) {
  struct Case {
    const char* address;
    const char* gateway;
    std::vector<std::string> tail;
  } cases[] = {
      {"10.0.0.5",
       "10.0.0.1",
       {"static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=10.0.0.1", "1"}},
      {"10.0.0.5", "", {"static", "addr=10.0.0.5", "mask=255.255.0.0", "gateway=none"}},
      {"", "10.0.0.1", {"dhcp"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = prefix("Office LAN");
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(netshArguments("Office LAN", IpAddress(c.address), IpAddress("255.255.0.0"),
                             IpAddress(c.gateway)),
              expected);
  }
}

TEST_F(LocalAddressChange, StaticChangeRunsNetshAndReloads) {
  connectionName("Office LAN");
  EXPECT_TRUE(setLocalAdapterAddress(kMac, IpAddress("10.0.0.5"), IpAddress("255.255.255.0"),
                                     IpAddress("10.0.0.1")));
  // The script writes one argument a line, so "Office LAN" as a single entry shows that the space
  // did not split the name.
  EXPECT_EQ(netshArgs(), (std::vector<std::string>{"interface", "ip", "set", "address",
                                                   "Office LAN", "static", "addr=10.0.0.5",
                                                   "mask=255.255.255.0", "gateway=10.0.0.1", "1"}));
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "0 Networking: Set ip address for interface Office LAN to 10.0.0.5.",
                            "0 Networking: Successfull"}));
  EXPECT_EQ(loads_, 1);
}

// Spaces, quotes and UTF-8 bytes in the name must arrive as one unchanged argument, and unchanged
// in the log.
TEST_F(LocalAddressChange, DhcpWithAQuotedName) {
  connectionName("Caf\xc3\xa9 \"North\" wing");
  EXPECT_TRUE(setLocalAdapterDhcp(kMac));
  EXPECT_EQ(netshArgs(), (std::vector<std::string>{"interface", "ip", "set", "address",
                                                   "Caf\xc3\xa9 \"North\" wing", "dhcp"}));
  ASSERT_EQ(log_.lines.size(), 2u);
  EXPECT_EQ(log_.lines[0],
            "0 Networking: Set ip address for interface Caf\xc3\xa9 \"North\" wing to dhcp.");
}

TEST_F(LocalAddressChange, FailuresReportFalseAndStillReload) {
  connectionName("eth0");
  // Unknown MAC: nothing is run or logged.
  EXPECT_FALSE(setLocalAdapterDhcp(MacAddress::fromText("00-00-00-00-00-01")));
  EXPECT_TRUE(netshArgs().empty());
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(loads_, 0);

  // A failed change may have changed part of the settings: the table shows what the PC has.
  write("exit", "1\n");
  EXPECT_FALSE(setLocalAdapterDhcp(kMac));
  EXPECT_EQ(log_.lines.back(), "0 Networking: Error");
  EXPECT_EQ(loads_, 1);

  // A program that cannot be started ends like one that fails: the announcement is logged before
  // the start, then the error.
  setNetshProgram(dir() + "/missing-netsh");
  log_.lines.clear();
  EXPECT_FALSE(setLocalAdapterDhcp(kMac));
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"0 Networking: Set ip address for interface eth0 to dhcp.",
                                      "0 Networking: Error"}));
}

// The helper's exit status tells the caller how the change ended (lanvo-netsh(8)).
TEST_F(LocalAddressChange, ExitStatusBecomesTheOutcome) {
  connectionName("eth0");
  struct Case {
    const char* exit;
    LocalChangeOutcome outcome;
    const wchar_t* text;
  } cases[] = {
      {"0", LocalChangeOutcome::kChanged, L"This PC's address was changed"},
      {"1", LocalChangeOutcome::kFailed,
       L"Changing this PC's address failed; its previous settings were kept"},
      {"2", LocalChangeOutcome::kRefused,
       L"The new settings do not fit this PC; its address was not changed"},
      {"3", LocalChangeOutcome::kNoAgent,
       L"No authentication agent is running; the PC's address was not changed"},
      {"4", LocalChangeOutcome::kHalfDone,
       L"Changing this PC's address failed, and its previous settings could not all be put back"},
      {"5", LocalChangeOutcome::kUnknown,
       L"Changing this PC's address did not end in time; its settings may still be changing"},
      // A status the helper never uses (a crash, a signal): it may have been cut off half-way.
      {"139", LocalChangeOutcome::kUnknown,
       L"Changing this PC's address did not end in time; its settings may still be changing"},
      {"126", LocalChangeOutcome::kNotAuthorized, L"Changing this PC's address was not authorized"},
      {"127", LocalChangeOutcome::kNotAuthorized, L"Changing this PC's address was not authorized"},
  };
  // Each status is run twice, once for the detailed outcome and once through the yes-or-no call,
  // which is true for status 0 alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit);
    write("exit", std::string(c.exit) + "\n");
    const LocalChangeOutcome got =
        changeLocalAdapter(kMac, IpAddress("10.0.0.5"), IpAddress("255.0.0.0"), IpAddress());
    EXPECT_EQ(got, c.outcome);
    EXPECT_EQ(localChangeText(got), c.text);
    EXPECT_EQ(
        setLocalAdapterAddress(kMac, IpAddress("10.0.0.5"), IpAddress("255.0.0.0"), IpAddress()),
        c.outcome == LocalChangeOutcome::kChanged);
  }
}

std::atomic<std::uint64_t> g_now{0};
// Every reading moves the time on by 500 (500, 1000, 1500, ...), so a time limit runs out after
// some readings instead of a real wait.
std::uint64_t racingClock() { return g_now += 500; }

// Polls up to 200 times, 10 ms apart, so about two seconds at most. A process counts as gone when
// its stat file cannot be read or shows state Z after the name, as in "123 (sleep) Z": ended, but
// not yet collected by its parent.
bool processGone(int pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text) || text.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(LocalAddressChange, HangingNetshIsKilledWithWhatItStarted) {
  connectionName("eth0");
  write("hang", "");
  platform::clock::setSource(racingClock);
  const LocalChangeOutcome outcome =
      changeLocalAdapter(kMac, IpAddress(), IpAddress(), IpAddress());
  // Put back before the first check, so that a failed assertion cannot leave the racing clock to
  // later tests.
  platform::clock::setSource(nullptr);
  // Given up on, not failed: a copy running as root may go on changing the address.
  EXPECT_EQ(outcome, LocalChangeOutcome::kUnknown);
  EXPECT_EQ(log_.lines.back(), "0 Networking: Error");
  EXPECT_EQ(loads_, 1);
  // The tool the hanging netsh had started (as lanvo-netsh starts nmcli or ip) ends with it.
  std::ifstream childFile(dir() + "/child");
  int child = 0;
  // Stops here without a process id: child would be 0, and kill() with 0 signals the test's own
  // process group.
  ASSERT_TRUE(childFile >> child) << "the fake netsh started no child";
  EXPECT_TRUE(processGone(child)) << "process " << child << " of the change still runs";
  // Keeps a surviving sleep from outliving a failed test.
  if (!processGone(child)) ::kill(child, SIGKILL);
}

// The MAC matches, so it is the empty name that stops the change, before anything is announced in
// the log. The fake nmcli has no conn-nosuchif9 file and prints nothing.
TEST_F(LocalAddressChange, EmptyConnectionNameRunsNothing) {
  platform::adapters::setSource([] {
    Adapter a;
    a.name = "nosuchif9";  // no connection key: empty name
    a.address = "192.168.1.20";
    a.hardware = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    a.hardwareLength = 6;
    return std::optional<std::vector<Adapter>>({a});
  });
  loadAdapters();
  EXPECT_FALSE(setLocalAdapterDhcp(kMac));
  EXPECT_TRUE(log_.lines.empty());
}

// The installed helper is found from the program's own folder, with the folders the build
// installs into (LANVO_INSTALL_BINDIR and LANVO_INSTALL_HELPERDIR, relative to the prefix).
TEST(InstalledNetshPath, FollowsThePrefixOfTheProgram) {
  const std::string bin = LANVO_INSTALL_BINDIR;
  // Begins with a slash so that it can follow any prefix, even the empty one left when the program
  // sits directly under the root.
  const std::string helper = std::string("/") + LANVO_INSTALL_HELPERDIR + "/lanvo-netsh";
  struct Case {
    std::string self;
    std::string expected;
  } cases[] = {
      {"/usr/" + bin + "/lanvo", "/usr" + helper},
      {"/opt/lanvo/" + bin + "/lanvo-cli", "/opt/lanvo" + helper},
      {"/" + bin + "/lanvo", helper},
      // Not in an install folder: the build tree, a copy elsewhere, a folder merely ending
      // in the same letters.
      {"/work/build/release/source/src/lanvo", ""},
      {"/usr/s" + bin + "/lanvo", ""},
      {"lanvo", ""},
      {"", ""},
  };
  // The prefix is what remains before the whole folder name: "/opt/lanvo" for lanvo-cli. Without
  // that folder the result is empty.
  for (const Case& c : cases) EXPECT_EQ(installedNetshPath(c.self), c.expected) << c.self;
}

}  // namespace
}  // namespace lanvo
