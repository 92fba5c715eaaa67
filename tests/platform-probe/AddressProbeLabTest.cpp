// The address probe on the lab's link: hosts in the device namespace (zebsim's devices, the
// namespace's own address, plain addresses added for the test, the switch) are found with
// the hardware address that answered, free addresses are free, addresses in no link's subnet
// or reserved by the subnet are never called free. Run as root and again, in a child that
// became an ordinary user without capabilities, with the same answers.
#include "platform/AddressProbe.h"

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::probe::Answer;
using platform::probe::Verdict;

std::uint32_t ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (::pclose(p) != 0) ADD_FAILURE() << "failed: " << command;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string deviceNs() {
  const char* ns = std::getenv("LANVO_LAB_DEVICE_NS");
  return ns ? ns : "";
}

std::string macText(const std::array<std::uint8_t, 6>& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

// Plain host addresses on the device namespace's link, not devices; removed again.
class HeldAddresses {
 public:
  explicit HeldAddresses(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {
    std::string batch;
    for (const std::string& a : addresses_) batch += "addr add " + a + "/16 dev lab0\n";
    run("printf '" + batch + "' | ip -n " + deviceNs() + " -batch -");
  }
  ~HeldAddresses() {
    std::string batch;
    for (const std::string& a : addresses_) batch += "addr del " + a + "/16 dev lab0\n";
    run("printf '" + batch + "' | ip -n " + deviceNs() + " -batch -");
  }

 private:
  std::vector<std::string> addresses_;
};

// Runs `probe` in a child that is uid/gid 65534 without any capability and hands back its
// answers (verdict and MAC only), so that the ordinary user's view can be compared.
std::vector<Answer> probeAsOrdinaryUser(const std::vector<std::uint32_t>& addresses) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Leaving uid 0 clears every capability set.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0 || ::geteuid() == 0)
      ::_exit(3);
    std::vector<Answer> answers = platform::probe::probe(addresses);
    for (const Answer& a : answers) {
      unsigned char record[7] = {static_cast<unsigned char>(a.verdict)};
      std::copy(a.mac.begin(), a.mac.end(), record + 1);
      if (::write(fds[1], record, sizeof record) != sizeof record) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::vector<Answer> answers;
  unsigned char record[7];
  while (::read(fds[0], record, sizeof record) == sizeof record) {
    Answer a;
    a.verdict = static_cast<Verdict>(record[0]);
    std::copy(record + 1, record + 7, a.mac.begin());
    answers.push_back(a);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return answers;
}

struct Case {
  const char* address;
  Verdict verdict;
  const char* answeredBy;  // "device", "switch", "client" or ""
};

TEST(AddressProbeLab, AnswersForHostsFreeAndUnprobeableAddresses) {
  ASSERT_FALSE(deviceNs().empty()) << "run in scripts/lab";
  HeldAddresses held({"10.77.5.5", "10.77.5.6"});
  const std::string deviceMac =
      run("ip netns exec " + deviceNs() + " cat /sys/class/net/lab0/address");
  const std::string switchMac = run("ip -n " + std::string(std::getenv("LANVO_LAB_SWITCH_NS")) +
                                    " -br link show br0 | awk '{print $3}'");
  const std::string clientMac = run("cat /sys/class/net/lab0/address");

  const Case cases[] = {
      {"10.77.0.2", Verdict::InUse, "device"},  // the device namespace's own address
      {"10.77.1.1", Verdict::InUse, "device"},  // a simulated device
      {"10.77.5.5", Verdict::InUse, "device"},  // plain hosts, no devices
      {"10.77.5.6", Verdict::InUse, "device"},
      {"10.77.0.254", Verdict::InUse, "switch"},  // the switch's own address
      {"10.77.0.1", Verdict::InUse, "client"},    // this PC
      {"10.77.5.7", Verdict::Free, ""},
      {"10.77.200.9", Verdict::Free, ""},
      {"10.77.0.0", Verdict::CannotProbe, ""},      // the subnet's network address
      {"10.77.255.255", Verdict::CannotProbe, ""},  // its broadcast address
      {"192.168.7.7", Verdict::CannotProbe, ""},    // no link's subnet
  };
  std::vector<std::uint32_t> addresses;
  for (const Case& c : cases) addresses.push_back(ip(c.address));

  const std::vector<Answer> asRoot = platform::probe::probe(addresses);
  const std::vector<Answer> asUser = probeAsOrdinaryUser(addresses);
  ASSERT_EQ(asRoot.size(), std::size(cases));
  ASSERT_EQ(asUser.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string want = std::string(c.answeredBy) == "device"   ? deviceMac
                             : std::string(c.answeredBy) == "switch" ? switchMac
                             : std::string(c.answeredBy) == "client" ? clientMac
                                                                     : std::string();
    for (const auto* answers : {&asRoot, &asUser}) {
      const Answer& a = (*answers)[i];
      const char* who = answers == &asRoot ? "root" : "ordinary user";
      EXPECT_EQ(a.verdict, c.verdict) << c.address << " as " << who << ": " << a.reason;
      if (c.verdict == Verdict::InUse) {
        EXPECT_EQ(macText(a.mac), want) << c.address << " as " << who;
      }
    }
    if (c.verdict != Verdict::InUse) {
      EXPECT_EQ(asRoot[i].mac, (std::array<std::uint8_t, 6>{})) << c.address;
    }
    if (c.verdict == Verdict::CannotProbe) {
      EXPECT_FALSE(asRoot[i].reason.empty()) << c.address;
    } else {
      EXPECT_EQ(asRoot[i].link, "lab0") << c.address;
    }
  }
}

// Hundreds at once, every tenth held: all held ones found, no free one taken for held, and
// duplicates in the question get the same answer.
TEST(AddressProbeLab, ManyAddressesAtOnceAsOrdinaryUser) {
  std::vector<std::string> heldTexts;
  std::vector<std::uint32_t> addresses;
  const std::uint32_t base = ip("10.77.20.0");
  for (std::uint32_t i = 0; i < 400; ++i) {
    addresses.push_back(base + i);
    if (i % 10 == 0) {
      in_addr a{htonl(base + i)};
      heldTexts.push_back(inet_ntoa(a));
    }
  }
  addresses.push_back(base);  // asked twice
  HeldAddresses held(heldTexts);
  const std::vector<Answer> answers = probeAsOrdinaryUser(addresses);
  ASSERT_EQ(answers.size(), addresses.size());
  for (std::size_t i = 0; i < 400; ++i)
    EXPECT_EQ(answers[i].verdict, i % 10 == 0 ? Verdict::InUse : Verdict::Free) << "10.77.20." << i;
  EXPECT_EQ(answers.back().verdict, Verdict::InUse);
}

// An entry the table knew from before (stale: the host spoke lately) is not taken at its word:
// a host still there is confirmed by the kernel's unicast check, one that has gone (a device
// that moved away) comes out free.
TEST(AddressProbeLab, KnownEntriesAreCheckedAgain) {
  HeldAddresses held({"10.77.6.1"});
  const std::string deviceMac =
      run("ip netns exec " + deviceNs() + " cat /sys/class/net/lab0/address");
  for (const char* a : {"10.77.6.1", "10.77.6.2"})
    run(std::string("ip neigh replace ") + a + " lladdr " + deviceMac + " dev lab0 nud stale");
  const std::vector<Answer> answers = probeAsOrdinaryUser({ip("10.77.6.1"), ip("10.77.6.2")});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].verdict, Verdict::InUse);
  EXPECT_EQ(macText(answers[0].mac), deviceMac);
  EXPECT_EQ(answers[1].verdict, Verdict::Free);
}

// The PC's link set-ups: each address is asked on the link whose subnet holds it (the
// device link beside an uplink that has the default route), and with no link up nothing is
// asked and nothing called free.
TEST(AddressProbeLab, LinkSetUps) {
  const std::string setup = std::getenv("LANVO_LAB_SETUP") ? std::getenv("LANVO_LAB_SETUP") : "";
  const std::vector<Answer> answers =
      platform::probe::probe({ip("10.77.0.2"), ip("10.77.5.7"), ip("10.78.0.254")});
  ASSERT_EQ(answers.size(), 3u);
  if (setup == "no-link") {
    for (const Answer& a : answers) {
      EXPECT_EQ(a.verdict, Verdict::CannotProbe);
      EXPECT_EQ(a.reason, "no network link is up");
    }
    return;
  }
  EXPECT_EQ(answers[0].verdict, Verdict::InUse);
  EXPECT_EQ(answers[0].link, "lab0");
  EXPECT_EQ(answers[1].verdict, Verdict::Free);
  EXPECT_EQ(answers[1].link, "lab0");
  if (setup == "uplink") {
    EXPECT_EQ(answers[2].verdict, Verdict::InUse);  // the uplink's router, asked on up0
    EXPECT_EQ(answers[2].link, "up0");
  } else {
    EXPECT_EQ(answers[2].verdict, Verdict::CannotProbe) << answers[2].reason;
  }
}

}  // namespace
