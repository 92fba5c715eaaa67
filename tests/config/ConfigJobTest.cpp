// The rules of a configuration run: what each job sends, how it reads the scans over time,
// how the manager folds the jobs, and what happens to requests still in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "source/src/config/ConfigJob.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/DeviceResult.h"
#include "tests/config/ConfigFakes.h"

namespace lanvo {
namespace {

using test::RecordedScan;
using test::RecordingLink;
using test::ScanDevice;
using test::Sent;
using test::TestClock;

// The same MAC that a default ScanDevice reports, so a record built by at() belongs to the job for
// kMac unless the test sets another mac. A scan with two devices needs kOtherMac on the second
// record.
const MacAddress kMac = MacAddress::fromText("00-1b-2c-00-00-01");
const MacAddress kOtherMac = MacAddress::fromText("00-1b-2c-00-00-02");
constexpr const char* kUrl = "http://10.0.0.5:80";

// One run with one device, driven by the test.
struct OneRun {
  // The order of these members matters. The clock comes first because its constructor sets the
  // time to 1000000, which t0 then reads. The manager comes last, so it is destroyed first: its
  // jobs still unregister and drop their clients at that point, and both are recorded in link.
  TestClock clock;
  std::uint64_t t0 = clock.now();
  RecordingLink link;
  RecordedScan scan;
  LocalChangeRequest localChange;
  int localChanges = 0;
  LocalChangeOutcome localOutcome = LocalChangeOutcome::kChanged;
  // The callbacks capture this, so a OneRun must stay where it was built. The scan is read anew on
  // every call, which lets a test replace scan.devices between two polls.
  ConfigJobManager manager{[this](int i, char* b, int n) { return scan.read(i, b, n); }, link,
                           [this](const LocalChangeRequest& c) {
                             // Runs on the change's own thread, so the tests look at localChange
                             // and localChanges after pollPastLocalChange, not straight after
                             // startAll.
                             localChange = c;
                             ++localChanges;
                             // A marker in the same list as the device traffic, so a test can
                             // compare the order of the PC's change and the first broadcast. It
                             // has the kind Open, so count(Sent::Open) includes it in a run with a
                             // local change.
                             link.sent.push_back(Sent::of(Sent::Open, "local-change"));
                             return localOutcome;
                           }};

  // Polls until the PC's change, which runs on a thread of its own, has ended; the last result.
  RunResult pollPastLocalChange() {
    RunResult result = RunResult::kBusy;
    // Waits in real time, at most 5000 rounds of about 1 ms, while the test clock stands still, so
    // no job's time limit runs out here. If the outcome is already known on entry, nothing is
    // polled and kBusy comes back.
    for (int i = 0; i < 5000 && !manager.localOutcome(); ++i) {
      result = manager.poll();
      if (!manager.localOutcome()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
  }

  // Poll at t0 + ms with the device reported as given (nothing: missing).
  int pollAt(std::uint64_t ms, std::optional<ScanDevice> seen) {
    // Times count from the start of the run, not from the previous poll: pollAt(500) followed by
    // pollAt(1000) is a step of 500 ms. The result is the RunResult of the whole run as a number,
    // which is not the state of the job.
    clock.set(t0 + ms);
    scan.devices.clear();
    if (seen) scan.devices.push_back(*seen);
    return static_cast<int>(manager.poll());
  }
  // Needs a MAC whose row addJob accepted. Refused rows are not in jobs(); they are read through
  // refused().
  const ConfigJob& job(const MacAddress& mac = kMac) const { return *manager.jobs().at(mac); }
};

// Leaves the MAC, HTTP port 80 and dhcp 0 at their defaults. The default mask and gateway are the
// ones most tests pass to setNetwork, so naming the new IP alone gives a full match.
ScanDevice at(const char* ip, const char* mask = "255.255.255.0",
              const char* gateway = "10.0.0.1") {
  ScanDevice d;
  d.ip = ip;
  d.mask = mask;
  d.gateway = gateway;
  return d;
}

// One poll and the job state expected right after it. States are plain numbers here: 1 waiting, 2
// missing, 4 done, 5 failed.
struct Step {
  std::uint64_t ms;
  std::optional<ScanDevice> seen;
  int state;
};

struct AddressCase {
  const char* what;
  const char* newIp;
  // When newIp equals the host in kUrl, only the mask changes and the address cannot show whether
  // the device has restarted. Such a job accepts no match in the first 15 s: the right mask at
  // 14999 leaves it waiting, while the same report at 15500 completes it.
  const char* mask;
  std::vector<Step> steps;
  // Counts the broadcast made by startAll as well, so 1 means no repeat and 2 means the job used
  // its one repeat.
  int broadcasts;  // setIpAddress sent in total
  ConfigJob::Failure failure;
};

ScanDevice withPort(ScanDevice d, int port) {
  d.httpPort = port;
  return d;
}

class AddressJobRules : public ::testing::TestWithParam<AddressCase> {};

// Plays the steps of a case against one job. With an empty name and no DNS address there is
// nothing to send once the address is taken, so a full match leads straight to done.
TEST_P(AddressJobRules, FollowsTheScans) {
  const AddressCase& c = GetParam();
  OneRun run;
  run.manager.setNetwork(IpAddress(c.mask), IpAddress("10.0.0.1"), IpAddress());
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress(c.newIp)));
  run.manager.startAll();
  // The broadcast goes out inside startAll, so the job is already waiting before the first scan is
  // read.
  ASSERT_EQ(run.job().state(), ConfigJob::kWaiting);
  for (const Step& s : c.steps) {
    // Every step is played even if an earlier expectation failed, because later steps depend on
    // the limits that earlier polls started.
    run.pollAt(s.ms, s.seen);
    EXPECT_EQ(run.job().state(), s.state) << c.what << " at " << s.ms << " ms";
  }
  EXPECT_EQ(run.link.count(Sent::Address), c.broadcasts) << c.what;
  // Stays kNone for cases that stop in the middle, such as the one whose last step leaves the job
  // missing; a reason is set when the job fails.
  EXPECT_EQ(run.job().failure(), c.failure) << c.what;
  EXPECT_EQ(run.link.count(Sent::Open), 0) << c.what << ": nothing to send, so no client";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressJobRules,
    ::testing::Values(
        AddressCase{"takes the address at once",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("10.0.0.50"), 4}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"keeps answering at the old address",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("10.0.0.5"), 1},
                     {30000, at("10.0.0.5"), 1},
                     {30001, at("10.0.0.5"), 1},  // second broadcast, the 30 s start again
                     {60001, at("10.0.0.5"), 1},
                     {60002, at("10.0.0.5"), 5},
                     {90000, at("10.0.0.50"), 5}},  // final: a late match changes nothing
                    2,
                    ConfigJob::Failure::kNeverReported},
        AddressCase{"mask-only change waits 15 s",
                    "10.0.0.5",
                    "255.255.0.0",
                    {{500, at("10.0.0.5", "255.255.0.0"), 1},
                     {14999, at("10.0.0.5", "255.255.0.0"), 1},
                     {15001, at("10.0.0.5"), 1},
                     {15500, at("10.0.0.5", "255.255.0.0"), 4}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"reports no address while it restarts, then the new one",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("0.0.0.0"), 1}, {5000, at("0.0.0.0"), 1}, {5500, at("10.0.0.50"), 4}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"falls back to a link-local address for a while",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("169.254.17.3", "255.255.0.0", "0.0.0.0"), 1},
                     {20000, at("169.254.17.3", "255.255.0.0", "0.0.0.0"), 1},
                     {21000, at("10.0.0.50"), 4}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"restart reports keep the 30 s limit",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("0.0.0.0"), 1},
                     {30001, at("0.0.0.0"), 1},  // second broadcast
                     {60002, at("169.254.1.1"), 5}},
                    2,
                    ConfigJob::Failure::kNeverReported},
        AddressCase{"restart reports while missing keep the 90 s limit",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, std::nullopt, 2}, {60000, at("0.0.0.0"), 2}, {90501, at("0.0.0.0"), 5}},
                    1,
                    ConfigJob::Failure::kVanished},
        AddressCase{"a routable third address still fails",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("10.0.0.77"), 5}},
                    1,
                    ConfigJob::Failure::kThirdAddress},
        AddressCase{"missing for 60 s, then found at the new address",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, std::nullopt, 2}, {60500, std::nullopt, 2}, {61000, at("10.0.0.50"), 4}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"missing for over 90 s",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, std::nullopt, 2}, {90500, std::nullopt, 2}, {90501, std::nullopt, 5}},
                    1,
                    ConfigJob::Failure::kVanished},
        AddressCase{"missing, then back at the old address waits again",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, std::nullopt, 2}, {1000, at("10.0.0.5"), 1}, {1500, std::nullopt, 2}},
                    1,
                    ConfigJob::Failure::kNone},
        AddressCase{"a third address fails at once",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("10.0.0.77"), 5}},
                    1,
                    ConfigJob::Failure::kThirdAddress},
        AddressCase{"wrong gateway at the new address is a third address",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, at("10.0.0.50", "255.255.255.0", "10.0.0.2"), 5}},
                    1,
                    ConfigJob::Failure::kThirdAddress},
        AddressCase{"another HTTP port behind the MAC counts as missing",
                    "10.0.0.50",
                    "255.255.255.0",
                    {{500, withPort(at("10.0.0.50"), 8080), 2}},
                    1,
                    ConfigJob::Failure::kNone}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ConfigJob, BroadcastsTheWantedAddressByMac) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.0.0"), IpAddress(), IpAddress());
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.1.0.50")));
  run.manager.startAll();
  // Exactly one entry: startAll sends one broadcast for the row and opens no client while the
  // address is still to be confirmed.
  ASSERT_EQ(run.link.sent.size(), 1u);
  const Sent& s = run.link.sent[0];
  EXPECT_EQ(s.kind, Sent::Address);
  EXPECT_EQ(s.mac, kMac);
  EXPECT_EQ(s.address, "10.1.0.50");
  EXPECT_EQ(s.mask, "255.255.0.0");
  EXPECT_EQ(s.gateway, "0.0.0.0");  // no gateway goes out as 0
  // The device then reports no gateway.
  run.pollAt(500, at("10.1.0.50", "255.255.0.0", "0.0.0.0"));
  EXPECT_EQ(run.job().state(), ConfigJob::kDone);
}

TEST(ConfigJob, DhcpWaits15SecondsThenUsesTheReportedAddress) {
  OneRun run;  // no setNetwork: DHCP mode
  ASSERT_TRUE(run.manager.addJob(true, kMac, "http://techuser@10.0.0.5:8080", L"Gate",
                                 IpAddress("10.0.0.99")));
  run.manager.startAll();
  ASSERT_EQ(run.link.sent.size(), 1u);
  EXPECT_EQ(run.link.sent[0].kind, Sent::Command);
  EXPECT_EQ(run.link.sent[0].command, 1);
  EXPECT_EQ(run.link.sent[0].payload, (std::vector<unsigned char>{0, 0, 0, 1}));

  // The port has to equal the 8080 in the job's URL; a record with another HTTP port would count
  // as a missing device.
  ScanDevice leased = withPort(at("10.0.200.7"), 8080);
  leased.dhcp = 1;
  ScanDevice still = withPort(at("10.0.0.5"), 8080);
  // The record already looks right, with dhcp 1 and a new address, but the job trusts no match in
  // the first 15 s and keeps waiting.
  EXPECT_EQ(run.pollAt(500, leased), 1);
  EXPECT_EQ(run.job().state(), ConfigJob::kWaiting);
  EXPECT_EQ(run.pollAt(15001, still), 1);  // not on DHCP yet
  EXPECT_EQ(run.job().state(), ConfigJob::kWaiting);
  // The first report that is both past 15 s and on DHCP. The same poll opens the client and sends
  // the name, so the run stays busy until the reply is in.
  EXPECT_EQ(run.pollAt(15500, leased), 1);
  EXPECT_EQ(run.job().state(), ConfigJob::kRequests);
  // The pointers lead into link.sent, so they hold only until the link records something more.
  // Fetch them again after a poll that may send or drop a client.
  auto requests = run.link.requests();
  ASSERT_EQ(requests.size(), 1u);  // no DNS in DHCP mode: only the name
  // Only the host is replaced; the user name and the port of the original URL are kept.
  EXPECT_EQ(requests[0]->url, "http://techuser@10.0.200.7:8080");
  EXPECT_EQ(requests[0]->word, ConfigJob::kNameCommand);
  ASSERT_TRUE(run.link.answer(ConfigJob::kNameCommand, zebplus::ZebHeader::kReply));
  EXPECT_EQ(run.pollAt(16000, leased), 4);
}

TEST(ConfigJob, DhcpDeviceThatNeverSwitchesIsRetriedOnceThenFails) {
  OneRun run;
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress()));
  run.manager.startAll();
  // One poll is enough to reach a limit, because limits are measured on the clock and not by the
  // number of polls. The device still reports dhcp 0 at its old address, so at 30001 the command
  // goes out again, and at 60002, more than 30 s after that, the job fails.
  run.pollAt(30001, at("10.0.0.5"));
  EXPECT_EQ(run.link.count(Sent::Command), 2);
  run.pollAt(60002, at("10.0.0.5"));
  EXPECT_EQ(run.job().state(), ConfigJob::kFailed);
  EXPECT_EQ(run.job().failure(), ConfigJob::Failure::kNeverReported);
}

// The first argument of addJob is false here, so the row's new address and the DNS address from
// setNetwork are both left unsent. Only the name goes to the device, at the address in its URL.
TEST(ConfigJob, RenameOnlySendsTheNameToTheCurrentAddress) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress("10.0.0.53"));
  ASSERT_TRUE(run.manager.addJob(false, kMac, kUrl, L"Hall \u00e9", IpAddress("10.0.0.50")));
  run.manager.startAll();
  // No scan is needed first: without an address change the request goes out during startAll.
  EXPECT_EQ(run.job().state(), ConfigJob::kRequests);
  EXPECT_EQ(run.link.count(Sent::Address) + run.link.count(Sent::Command), 0);
  auto requests = run.link.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->url, kUrl);
  // Compared with the literal number and not with kNameCommand, so a changed constant fails here
  // instead of passing unnoticed through the tests that use the constant on both sides.
  EXPECT_EQ(requests[0]->word, 0x00241431u);
  // 16-bit big-endian units with the terminating zero.
  EXPECT_EQ(requests[0]->payload,
            (std::vector<unsigned char>{0, 'H', 0, 'a', 0, 'l', 0, 'l', 0, ' ', 0, 0xE9, 0, 0}));
  run.link.answer(ConfigJob::kNameCommand, zebplus::ZebHeader::kReply);
  EXPECT_EQ(run.pollAt(500, at("10.0.0.5")), 4);
}

// The first answers to the DNS and the name request, the request expected to go out again, if any,
// and the answer to that one. The action is the kind of reply, and the error code is put in the
// header handed to the callback.
struct RequestCase {
  const char* what;
  unsigned char dnsAction;
  int dnsError;
  unsigned char nameAction;
  int nameError;
  unsigned long resent;  // the command word sent a second time, 0 for none
  // Used only when resent is not 0. An action other than kReply is then delivered with error code
  // 0x101.
  unsigned char secondAction;
  int state;
  ConfigJob::Failure failure;
};

class RequestOutcomes : public ::testing::TestWithParam<RequestCase> {};

// Each case takes the job through the address change first, so that both requests are out, then
// gives both answers and checks whether the job ends or sends one request again.
TEST_P(RequestOutcomes, DecideTheJob) {
  const RequestCase& c = GetParam();
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress("10.0.0.53"));
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"Door", IpAddress("10.0.0.50")));
  run.manager.startAll();
  // The new address is confirmed at this poll and both requests leave in it, DNS first and then
  // the name; the checks on requests[0] and requests[1] rely on that order.
  EXPECT_EQ(run.pollAt(500, at("10.0.0.50")), 1);
  auto requests = run.link.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->url, "http://10.0.0.50:80");  // the new address as host
  EXPECT_EQ(requests[0]->word, 0x0A1F0831u);
  EXPECT_EQ(requests[1]->word, 0x00241431u);
  EXPECT_EQ(run.job().pending(), 2);

  // Calls the job's callback at once on the test's thread. The run's result is read from the next
  // poll, and with one answer still out it must stay busy even when the first was a refusal.
  run.link.answer(ConfigJob::kDnsCommand, c.dnsAction, c.dnsError);
  EXPECT_EQ(run.pollAt(1000, at("10.0.0.50")), 1) << c.what << ": one answer still out";
  run.link.answer(ConfigJob::kNameCommand, c.nameAction, c.nameError);
  // With both answers in, this poll either ends the job or sends the unanswered request a second
  // time.
  run.pollAt(1500, at("10.0.0.50"));
  // Fetched again because the poll may have added entries to link.sent, which can move its
  // elements and leave the earlier pointers dangling.
  requests = run.link.requests();
  if (c.resent != 0) {
    ASSERT_EQ(requests.size(), 3u) << c.what;
    EXPECT_EQ(requests[2]->word, c.resent) << c.what;
    EXPECT_EQ(run.job().state(), ConfigJob::kRequests) << c.what;
    run.link.answer(c.resent, c.secondAction,
                    c.secondAction == zebplus::ZebHeader::kReply ? 0 : 0x101);
    // The second answer is final whatever it is: a reply completes the job and another 0x101 fails
    // it, with no third try.
    run.pollAt(4500, at("10.0.0.50"));
  } else {
    EXPECT_EQ(requests.size(), 2u) << c.what << ": nothing sent again";
  }
  EXPECT_EQ(run.job().state(), c.state) << c.what;
  EXPECT_EQ(run.job().failure(), c.failure) << c.what;
}

constexpr unsigned char kReply = zebplus::ZebHeader::kReply;
constexpr unsigned char kError = zebplus::ZebHeader::kErrorReply;
// With this action the error code decides. In the cases below 0x101 and 0x104 mean no answer came
// and allow a second try, while 0x10B, 0x10C, 0xF001 and 0xF012 end the request at once.
constexpr unsigned char kLocal = zebplus::ZebHeader::kLocalError;
constexpr unsigned long kDns = ConfigJob::kDnsCommand;
constexpr unsigned long kName = ConfigJob::kNameCommand;

// One refused request settles the job, so an unanswered one beside it is not repeated and counts
// as failed too: DNS refused with 0x40 and the name at 0x101 gives kBothRequests with nothing sent
// again. Two login errors get a reason of their own instead of kBothRequests.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestOutcomes,
    ::testing::Values(
        RequestCase{"both answered", kReply, 0, kReply, 0, 0, 0, 4, ConfigJob::Failure::kNone},
        RequestCase{"DNS refused, name done", kError, 0x40, kReply, 0, 0, 0, 5,
                    ConfigJob::Failure::kDnsRequest},
        RequestCase{"both refused", kError, 0x40, kError, 0x70, 0, 0, 5,
                    ConfigJob::Failure::kBothRequests},
        RequestCase{"name timed out, answered the second time", kReply, 0, kLocal, 0x101, kName,
                    kReply, 4, ConfigJob::Failure::kNone},
        RequestCase{"DNS unanswered twice", kLocal, 0x104, kReply, 0, kDns, kLocal, 5,
                    ConfigJob::Failure::kDnsRequest},
        RequestCase{"a refusal is final, also for the unanswered one", kError, 0x40, kLocal, 0x101,
                    0, 0, 5, ConfigJob::Failure::kBothRequests},
        RequestCase{"login refused: told apart, and never sent again", kLocal, 0x10B, kLocal, 0x10B,
                    0, 0, 5, ConfigJob::Failure::kLoginRefused},
        RequestCase{"a plain-text login not allowed: told apart, never retried", kLocal, 0x10C,
                    kLocal, 0x10C, 0, 0, 5, ConfigJob::Failure::kPlainLoginRefused},
        // Devices refuse with extended codes too; they come as action 0xFF like the
        // library's own "no answer" codes, but they are answers.
        RequestCase{"an extended refusal is final", kLocal, 0xF012, kReply, 0, 0, 0, 5,
                    ConfigJob::Failure::kDnsRequest},
        RequestCase{"an extended refusal of the name is final", kReply, 0, kLocal, 0xF001, 0, 0, 5,
                    ConfigJob::Failure::kNameRequest}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ConfigJob, AClientThatCannotBeMadeFailsItsRequests) {
  OneRun run;
  // openClient then records the attempt and returns null, so attempts can be counted although no
  // request is ever recorded.
  run.link.refuseClients = true;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress(), IpAddress("10.0.0.53"));
  ASSERT_TRUE(run.manager.addJob(false, kMac, kUrl, L"Door", IpAddress()));
  run.manager.startAll();
  // The first attempt was made in startAll. This poll makes the second one and leaves the run
  // busy; the poll at 1000 finds that it failed too and ends the job.
  EXPECT_EQ(run.pollAt(500, at("10.0.0.5")), 1) << "tried once more";
  EXPECT_EQ(run.pollAt(1000, at("10.0.0.5")), 5);
  EXPECT_EQ(run.link.count(Sent::Open), 2);
  // Not kBothRequests although a DNS address is set, because a row without an address change has
  // only its name to send.
  EXPECT_EQ(run.job().failure(), ConfigJob::Failure::kNameRequest);
}

TEST(ConfigJobManager, AddJobRefusals) {
  struct Case {
    const char* what;
    // Whether setNetwork is called at all. Without that call the manager stays in DHCP mode.
    bool manual;
    const char* mask;
    // The first argument of addJob: whether the row's address is to be changed. An unchecked row
    // needs no address or mask even in manual mode.
    bool checked;
    MacAddress mac;
    const char* url;
    const char* newIp;
    bool added;
    ConfigJob::Failure refusal;
  };
  using F = ConfigJob::Failure;
  // An empty string stands for a missing address or mask. Either one missing in manual mode gives
  // the same refusal, kRefusedNoAddress.
  const Case cases[] = {
      {"zero MAC", true, "255.255.255.0", true, MacAddress(), kUrl, "10.0.0.50", false,
       F::kRefusedNoMac},
      {"empty URL", true, "255.255.255.0", true, kMac, "", "10.0.0.50", false, F::kRefusedNoUrl},
      {"manual without address", true, "255.255.255.0", true, kMac, kUrl, "", false,
       F::kRefusedNoAddress},
      {"manual without mask", true, "", true, kMac, kUrl, "10.0.0.50", false, F::kRefusedNoAddress},
      {"manual complete", true, "255.255.255.0", true, kMac, kUrl, "10.0.0.50", true, F::kNone},
      {"DHCP needs no address", false, "", true, kMac, kUrl, "", true, F::kNone},
      {"unchecked rename needs no address", true, "", false, kMac, kUrl, "", true, F::kNone},
  };
  for (const Case& c : cases) {
    OneRun run;
    if (c.manual) run.manager.setNetwork(IpAddress(c.mask), IpAddress(), IpAddress());
    EXPECT_EQ(run.manager.addJob(c.checked, c.mac, c.url, L"N", IpAddress(c.newIp)), c.added)
        << c.what;
    EXPECT_EQ(run.manager.jobs().size(), c.added ? 1u : 0u) << c.what;
    // A refused row is still part of the run: a failed job that never sends anything.
    ASSERT_EQ(run.manager.refused().size(), c.added ? 0u : 1u) << c.what;
    // Also run when the only row was refused, to show that starting such a run sends nothing and
    // leaves the refused job failed.
    run.manager.startAll();
    if (c.added) continue;
    // A refused row gets a job object of its own, already failed and carrying the reason, so it
    // can be reported like a job that ran.
    const ConfigJob& refused = *run.manager.refused().front();
    EXPECT_EQ(refused.state(), ConfigJob::kFailed) << c.what;
    EXPECT_EQ(refused.failure(), c.refusal) << c.what;
    EXPECT_TRUE(run.link.sent.empty()) << c.what;
    EXPECT_EQ(run.manager.poll(), RunResult::kFailed)
        << c.what << ": a run of refused rows only has failed";
  }
}

TEST(ConfigJobManager, SecondRowWithTheSameMacGetsNoJob) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress(), IpAddress());
  EXPECT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.50")));
  // The URL and the address both differ from the first row; the MAC alone makes it a duplicate.
  // The first row wins and keeps its job.
  EXPECT_FALSE(run.manager.addJob(true, kMac, "http://10.0.0.6:80", L"", IpAddress("10.0.0.51")));
  run.manager.startAll();
  ASSERT_EQ(run.link.count(Sent::Address), 1);
  EXPECT_EQ(run.link.sent[0].address, "10.0.0.50");
  // The second row is reported, not dropped: its result is a failure with the reason, and the
  // run cannot end "finished" while it is there.
  ASSERT_EQ(run.manager.refused().size(), 1u);
  EXPECT_EQ(run.manager.refused()[0]->failure(), ConfigJob::Failure::kRefusedDuplicate);
  // The refused job keeps the address its row asked for, so the result can say which change was
  // not made.
  EXPECT_EQ(run.manager.refused()[0]->newAddress(), IpAddress("10.0.0.51"));
  EXPECT_EQ(run.pollAt(500, at("10.0.0.50", "255.255.255.0", "0.0.0.0")),
            static_cast<int>(RunResult::kFailed));
  EXPECT_EQ(run.job().state(), ConfigJob::kDone);
}

TEST(ConfigJobManager, FoldsBusyFailedAndDone) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.50")));
  ASSERT_TRUE(
      run.manager.addJob(true, kOtherMac, "http://10.0.0.6:80", L"", IpAddress("10.0.0.51")));
  EXPECT_EQ(run.manager.poll(), RunResult::kNothingStarted) << "no job started yet";
  run.manager.startAll();
  ScanDevice first = at("10.0.0.50");
  ScanDevice second = at("10.0.0.6");
  // Without its own MAC this record would be taken for the first device as well.
  second.mac = kOtherMac.toString();
  auto pollBoth = [&](std::uint64_t ms) {
    run.clock.set(run.t0 + ms);
    run.scan.devices = {first, second};
    return run.manager.poll();
  };
  // A single busy job keeps the whole run busy, whatever the others have reached. The failure of
  // one job shows in the result only when no job is left running.
  EXPECT_EQ(pollBoth(500), RunResult::kBusy) << "one done, one still at its old address";
  EXPECT_EQ(run.job(kMac).state(), ConfigJob::kDone);
  EXPECT_EQ(pollBoth(30001), RunResult::kBusy) << "second broadcast";
  EXPECT_EQ(pollBoth(60002), RunResult::kFailed) << "the last one failed";
  EXPECT_EQ(run.job(kOtherMac).state(), ConfigJob::kFailed);
  EXPECT_EQ(run.job(kMac).state(), ConfigJob::kDone);
}

TEST(ConfigJobManager, FinishedJobsSendNothingMoreWhileOthersAreBusy) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
  ASSERT_TRUE(run.manager.addJob(false, kMac, kUrl, L"Renamed", IpAddress()));
  ASSERT_TRUE(
      run.manager.addJob(true, kOtherMac, "http://10.0.0.6:80", L"", IpAddress("10.0.0.51")));
  run.manager.startAll();
  // Answered before the first poll, so the renamed device's job finishes at 500 while the other
  // one still has its whole wait ahead.
  run.link.answer(ConfigJob::kNameCommand, zebplus::ZebHeader::kReply);
  ScanDevice renamed = at("10.0.0.5");
  ScanDevice slow = at("10.0.0.6");
  slow.mac = kOtherMac.toString();
  // Polls every 500 ms, 140 times, long enough to cover the slow job's whole life. The first poll
  // past 30 s is at 30500, which sends the second broadcast, and the first one more than 30 s
  // after that is at 61000, where the job fails.
  for (std::uint64_t ms = 500; ms <= 70000; ms += 500) {
    run.clock.set(run.t0 + ms);
    run.scan.devices = {renamed, slow};
    run.manager.poll();
  }
  EXPECT_EQ(run.job(kMac).state(), ConfigJob::kDone);
  EXPECT_EQ(run.link.requests().size(), 1u) << "the name went out once";
  EXPECT_EQ(run.link.count(Sent::Open), 1);
}

TEST(ConfigJobManager, LocalChangeGoesFirstAndIgnoresTheDns) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.0.0"), IpAddress("10.0.0.1"), IpAddress("10.0.0.53"));
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.50")));
  // Takes just the PC's new address; the mask and the gateway come from setNetwork, as for the
  // devices. The DNS address given there is not part of the request.
  run.manager.requestLocalChange(IpAddress("10.0.0.2"));
  run.manager.startAll();
  run.pollPastLocalChange();
  ASSERT_EQ(run.localChanges, 1);
  EXPECT_FALSE(run.localChange.dhcp);
  EXPECT_EQ(run.localChange.address, IpAddress("10.0.0.2"));
  EXPECT_EQ(run.localChange.mask, IpAddress("255.255.0.0"));
  EXPECT_EQ(run.localChange.gateway, IpAddress("10.0.0.1"));
  // Two entries: the marker of the PC's change and then the device's broadcast. The broadcast is
  // already there when the outcome is known, without a further poll.
  ASSERT_EQ(run.link.sent.size(), 2u);
  EXPECT_EQ(run.link.sent[0].url, "local-change");
  EXPECT_EQ(run.link.sent[1].kind, Sent::Address);
}

TEST(ConfigJobManager, OnlyTheLocalChangeEndsAtOnce) {
  OneRun run;  // DHCP mode
  // An empty address in DHCP mode asks for the PC itself to be put on DHCP.
  run.manager.requestLocalChange(IpAddress());
  run.manager.startAll();
  // With no rows there is no job to wait for, so a successful change ends the run with
  // kNothingStarted, and later polls keep giving that result.
  EXPECT_EQ(run.pollPastLocalChange(), RunResult::kNothingStarted);
  ASSERT_EQ(run.localChanges, 1);
  EXPECT_TRUE(run.localChange.dhcp);
  EXPECT_EQ(run.pollAt(5000, std::nullopt), 0);
}

// A new address that another moving device holds: the job waits until the holder's scans show
// it moved, then the address is asked; the job is sent only when no other host answers.
TEST(ConfigJobManager, AddressGivenUpIsCheckedOnceFree) {
  using State = AddressAnswer::State;
  const MacAddress third = MacAddress::fromText("02-00-00-00-00-99");
  struct Case {
    const char* what;
    // The script for the prober. An entry in use by the holder's own MAC is taken as a leftover of
    // the old owner and leads to another question; any other MAC ends the job.
    std::vector<std::pair<State, MacAddress>> answers;  // one per question, in order
    bool holderMoves;
    bool sent;  // the held job was sent its address
    MacAddress inUseBy;
  };
  // An address the prober could not check does not hold the job back: it is sent as if the address
  // were free. A holder that stays put is never asked about, so its script is empty and the job
  // fails naming the holder.
  const Case cases[] = {
      {"free once left", {{State::Free, {}}}, true, true, {}},
      {"another host answers", {{State::InUse, third}}, true, false, third},
      {"the holder's entry first, then free",
       {{State::InUse, kMac}, {State::InUse, kMac}, {State::Free, {}}},
       true,
       true,
       {}},
      {"outside every link", {{State::NotChecked, {}}}, true, true, {}},
      {"the holder never leaves", {}, false, false, kMac},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneRun run;
    // The prober runs on a thread of its own, so asked and questions are touched there and read by
    // the test under this lock.
    std::mutex lock;
    std::size_t asked = 0;
    std::vector<std::string> questions;
    run.manager.setAddressProber([&](const std::vector<IpAddress>& q, const ProbeProgress&) {
      std::lock_guard<std::mutex> hold(lock);
      std::vector<AddressAnswer> out;
      for (const IpAddress& a : q) {
        questions.push_back(a.toString());
        AddressAnswer answer;
        answer.address = a;
        // Past the end of the script the answer keeps its default state, but asked still counts
        // up, so one question too many shows in the final comparison.
        if (asked < c.answers.size()) {
          answer.state = c.answers[asked].first;
          answer.mac = c.answers[asked].second;
        }
        ++asked;
        out.push_back(answer);
      }
      return out;
    });
    run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
    // kMac moves from .5 to .50; kOtherMac from .6 to .5, kMac's address.
    ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.50")));
    ASSERT_TRUE(
        run.manager.addJob(true, kOtherMac, "http://10.0.0.6:80", L"", IpAddress("10.0.0.5")));
    run.manager.startAll();
    ASSERT_EQ(run.manager.handovers().size(), 1u);
    EXPECT_EQ(run.manager.handovers().at(kOtherMac).holder, kMac);
    auto sentTo = [&](const MacAddress& mac) {
      int n = 0;
      for (const Sent& s : run.link.sent) n += s.kind == Sent::Address && s.mac == mac;
      return n;
    };
    EXPECT_EQ(sentTo(kMac), 1);
    EXPECT_EQ(sentTo(kOtherMac), 0) << "held while its address is kMac's";

    ScanDevice holder = at(c.holderMoves ? "10.0.0.50" : "10.0.0.5");
    ScanDevice other = at("10.0.0.6");
    other.mac = kOtherMac.toString();
    // Polls (a second of test time each) until the held job has left state 0, awaiting the
    // probe's thread with a bound.
    std::uint64_t ms = 0;
    for (int i = 0; i < 20000 && run.job(kOtherMac).state() == ConfigJob::kCreated; ++i) {
      // Test time moves 1 s every 20 rounds, while each round sleeps about 1 ms of real time. The
      // probe's thread thus gets time to answer between steps of the clock, and 20000 rounds cover
      // up to 1000 s of test time.
      if (i % 20 == 0) ms += 1000;
      run.clock.set(run.t0 + ms);
      run.scan.devices = {holder, other};
      run.manager.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(run.job(kOtherMac).state(), ConfigJob::kCreated)
        << "the held job neither started nor failed";
    EXPECT_EQ(sentTo(kOtherMac), c.sent ? 1 : 0);
    {
      std::lock_guard<std::mutex> hold(lock);
      // Equal counts show that each scripted answer was used exactly once. For the holder that
      // never leaves both are 0: the address is not asked about while its holder is still seen
      // there.
      EXPECT_EQ(asked, c.answers.size()) << "asked once per answer, never before the move";
      for (const std::string& q : questions) EXPECT_EQ(q, "10.0.0.5");
    }
    if (!c.sent) {
      // The reason is the same whether a stranger or the holder has the address; inUseBy tells
      // them apart, and the reason text is built from the address and that MAC.
      EXPECT_EQ(run.job(kOtherMac).failure(), ConfigJob::Failure::kAddressInUse);
      EXPECT_EQ(run.job(kOtherMac).inUseBy(), c.inUseBy);
      EXPECT_EQ(resultOf(run.job(kOtherMac)).reason,
                "10.0.0.5 is in use by " + c.inUseBy.toString());
    }
  }
}

// The PC's own address, planned for a device while the PC moves: its change goes first, then
// the address is asked; when the change did not happen the PC still holds it.
TEST(ConfigJobManager, AddressThePcGivesUpIsCheckedOnceFree) {
  const MacAddress pc = MacAddress::fromText("02-00-00-00-00-0a");
  const MacAddress third = MacAddress::fromText("02-00-00-00-00-99");
  for (const LocalChangeOutcome outcome :
       {LocalChangeOutcome::kChanged, LocalChangeOutcome::kRefused}) {
    const bool changed = outcome == LocalChangeOutcome::kChanged;
    SCOPED_TRACE(changed ? "changed" : "refused");
    OneRun run;
    // Has to be set before startAll, because the change's thread returns this value.
    run.localOutcome = outcome;
    std::atomic<int> asked{0};
    // Answers that a third host has every address, so the job fails in both rounds. What tells the
    // rounds apart is who is named and whether the question was asked at all.
    run.manager.setAddressProber([&](const std::vector<IpAddress>& q, const ProbeProgress&) {
      ++asked;
      std::vector<AddressAnswer> out(q.size());
      for (std::size_t i = 0; i < q.size(); ++i) {
        out[i].address = q[i];
        out[i].state = AddressAnswer::State::InUse;
        out[i].mac = third;
      }
      return out;
    });
    run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
    ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.2")));
    run.manager.requestLocalChange(IpAddress("10.0.0.3"), IpAddress("10.0.0.2"), pc);
    run.manager.startAll();
    run.pollPastLocalChange();
    // Read after the change has ended. When it took place the job still waits for the address
    // check; when it was refused there is nothing left to wait for and the job names the PC.
    ASSERT_EQ(run.manager.handovers().size(), changed ? 1u : 0u);
    // In the changed round the probe's answer comes from another thread, so the test polls until
    // the job has left its first state.
    for (int i = 0; i < 5000 && run.job().state() == ConfigJob::kCreated; ++i) {
      run.manager.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(run.job().failure(), ConfigJob::Failure::kAddressInUse);
    EXPECT_EQ(run.job().inUseBy(), changed ? third : pc);
    EXPECT_EQ(asked.load(), changed ? 1 : 0) << "asked only once the PC has left it";
    EXPECT_EQ(run.link.count(Sent::Address), 0);
  }
}

// Two devices that swap addresses: each address is held by the other until it moves, so
// neither can be checked; both fail with nothing sent. Without a prober the run is as before.
TEST(ConfigJobManager, SwappedAddressesAreNotSent) {
  for (const bool withProber : {true, false}) {
    SCOPED_TRACE(withProber ? "with a prober" : "without a prober");
    OneRun run;
    int asked = 0;
    // The check for held addresses depends on a prober being set. Without one nothing is held back
    // and both broadcasts go out in startAll.
    if (withProber)
      run.manager.setAddressProber([&](const std::vector<IpAddress>& q, const ProbeProgress&) {
        ++asked;
        return std::vector<AddressAnswer>(q.size());
      });
    run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
    ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.6")));
    ASSERT_TRUE(
        run.manager.addJob(true, kOtherMac, "http://10.0.0.6:80", L"", IpAddress("10.0.0.5")));
    run.manager.startAll();
    // One poll is enough: neither job can wait for the other, so both have failed by now, each
    // naming the other device as the holder.
    const RunResult r = run.manager.poll();
    if (withProber) {
      EXPECT_EQ(r, RunResult::kFailed);
      EXPECT_EQ(run.link.count(Sent::Address), 0);
      EXPECT_EQ(asked, 0);
      EXPECT_EQ(resultOf(run.job(kMac)).reason, "10.0.0.6 is in use by " + kOtherMac.toString());
      EXPECT_EQ(resultOf(run.job(kOtherMac)).reason, "10.0.0.5 is in use by " + kMac.toString());
    } else {
      EXPECT_EQ(r, RunResult::kBusy);
      EXPECT_EQ(run.link.count(Sent::Address), 2);
    }
  }
}

// The PC's change may wait for a password and then take up to 30 s: startAll returns at once,
// the run is busy meanwhile, and no device is sent anything before it has ended.
TEST(ConfigJobManager, LocalChangeRunsBesideTheCaller) {
  TestClock clock;
  RecordingLink link;
  std::promise<void> release;
  // A shared_future can be copied into the callback, which a plain future cannot. The wait inside
  // blocks the change until the test sets the value.
  std::shared_future<void> released = release.get_future().share();
  ConfigJobManager manager([](int, char*, int) { return -1; }, link,
                           [released](const LocalChangeRequest&) {
                             released.wait();
                             return LocalChangeOutcome::kChanged;
                           });
  manager.setNetwork(IpAddress("255.255.255.0"), IpAddress(), IpAddress());
  ASSERT_TRUE(manager.addJob(true, kMac, kUrl, L"", IpAddress("10.0.0.50")));
  manager.requestLocalChange(IpAddress("10.0.0.2"));
  manager.startAll();  // returns while the change waits
  // Busy although no device job has started, because the PC's change is still running and the jobs
  // wait for it.
  EXPECT_EQ(manager.poll(), RunResult::kBusy);
  EXPECT_FALSE(manager.localOutcome());
  EXPECT_TRUE(link.sent.empty()) << "a device was sent something before the PC's change ended";
  release.set_value();
  RunResult result = RunResult::kBusy;
  // The outcome appears some time after the release, since the change ends on its own thread, so
  // the test polls for it with a bound of 5000 rounds.
  for (int i = 0; i < 5000 && !manager.localOutcome(); ++i) {
    result = manager.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(manager.localOutcome(), LocalChangeOutcome::kChanged);
  EXPECT_EQ(result, RunResult::kBusy) << "the device's job has only started";
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent[0].kind, Sent::Address);
}

// A PC change that did not happen is a failed run, never "finished".
TEST(ConfigJobManager, FailedLocalChangeFailsTheRun) {
  struct Case {
    LocalChangeOutcome outcome;
    RunResult result;
  } cases[] = {{LocalChangeOutcome::kChanged, RunResult::kNothingStarted},
               {LocalChangeOutcome::kFailed, RunResult::kFailed},
               {LocalChangeOutcome::kNoAgent, RunResult::kFailed},
               {LocalChangeOutcome::kHalfDone, RunResult::kFailed},
               {LocalChangeOutcome::kNotAuthorized, RunResult::kFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    OneRun run;
    run.localOutcome = c.outcome;
    run.manager.requestLocalChange(IpAddress());
    run.manager.startAll();
    EXPECT_EQ(run.pollPastLocalChange(), c.result);
    EXPECT_EQ(run.manager.localOutcome(), c.outcome);
  }
}

TEST(ConfigJobManager, AbandonedRunUnregistersEachJobBeforeItsClientGoes) {
  TestClock clock;
  // Declared outside the block of the manager, so the record of what happens while the manager is
  // destroyed can still be read afterwards.
  RecordingLink link;
  // Kept only for comparison with the recorded ctx; the job is gone by then, so it must not be
  // dereferenced.
  void* jobAddress = nullptr;
  {
    ConfigJobManager manager(
        [](int, char*, int) { return -1; }, link,
        [](const LocalChangeRequest&) { return LocalChangeOutcome::kChanged; });
    manager.setNetwork(IpAddress("255.255.255.0"), IpAddress(), IpAddress("10.0.0.53"));
    ASSERT_TRUE(manager.addJob(false, kMac, kUrl, L"Door", IpAddress()));
    manager.startAll();
    jobAddress = manager.jobs().at(kMac).get();
    // One request is out, the name, and it is left unanswered, so the manager is destroyed with a
    // callback still registered.
    ASSERT_EQ(manager.jobs().at(kMac)->pending(), 1);
  }
  ASSERT_EQ(link.sent.back().kind, Sent::ClientGone);
  // The entry just before the client's end. The order matters because the callback gets the job as
  // its ctx: a late reply that is still registered would run on a destroyed job.
  const Sent& unregister = link.sent[link.sent.size() - 2];
  EXPECT_EQ(unregister.kind, Sent::Unregister);
  EXPECT_EQ(unregister.ctx, jobAddress);
  EXPECT_EQ(unregister.callback, &ConfigJob::onCompletion);
}

TEST(ConfigJob, ARowWithoutHttpPortIsReachedOnPort80) {
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress(), IpAddress());
  // Port 0 in the URL is replaced by 80 in the one the client is opened with.
  ASSERT_TRUE(run.manager.addJob(false, kMac, "http://10.0.0.5:0", L"Door", IpAddress()));
  run.manager.startAll();
  ASSERT_EQ(run.link.requests().size(), 1u);
  EXPECT_EQ(run.link.requests()[0]->url, "http://10.0.0.5:80");
}

TEST(ConfigJobManager, AnEntryWithoutHttpPortIsMatchedByMac) {
  // Known only from its short binary answer (its XML answers lost), a device reports no HTTP
  // port; its MAC address alone makes it the job's device, whatever port the job expects.
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
  ASSERT_TRUE(run.manager.addJob(true, kMac, "http://10.0.0.5:8080", L"", IpAddress("10.0.0.50")));
  run.manager.startAll();
  // The port -1 leaves the HTTPPort element out of the record, so there is no port to compare with
  // the 8080 of the URL and the MAC alone decides.
  EXPECT_EQ(run.pollAt(500, withPort(at("10.0.0.50"), -1)),
            static_cast<int>(RunResult::kSucceeded));
  // Another port is still another device.
  OneRun other;
  // The time in TestClock is static, so creating this second run has set it back to 1000000 for
  // both. The first run is not polled again after this.
  other.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress());
  ASSERT_TRUE(
      other.manager.addJob(true, kMac, "http://10.0.0.5:8080", L"", IpAddress("10.0.0.50")));
  other.manager.startAll();
  // A port that is reported has to match: 80 against the expected 8080 makes the device missing,
  // even though its MAC and new address are right.
  other.pollAt(500, withPort(at("10.0.0.50"), 80));
  EXPECT_EQ(other.job().state(), ConfigJob::kMissing);
}

TEST(ConfigJob, DhcpDeviceReportingNoAddressYetKeepsWaiting) {
  OneRun run;  // DHCP mode
  // The name gives the job something to send, so the address it settles on shows in the URL of the
  // request.
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"Door", IpAddress()));
  run.manager.startAll();
  ScanDevice restarting = at("0.0.0.0");
  restarting.dhcp = 1;
  ScanDevice linkLocal = at("169.254.9.9");
  linkLocal.dhcp = 1;
  ScanDevice leased = at("10.0.0.77");
  leased.dhcp = 1;
  // Past the 15 s and already on DHCP, so the unusable address is the only thing that keeps the
  // job waiting. The same goes for the link-local address in the next poll.
  EXPECT_EQ(run.pollAt(15500, restarting), 1);
  EXPECT_EQ(run.pollAt(16000, linkLocal), 1);
  EXPECT_EQ(run.link.count(Sent::Open), 0) << "no client for an address the device does not have";
  run.pollAt(16500, leased);
  ASSERT_EQ(run.link.requests().size(), 1u);
  EXPECT_EQ(run.link.requests()[0]->url, "http://10.0.0.77:80");
}

TEST(ConfigJob, LetsItsConnectionGoOnceTheRepliesAreIn) {
  // A run of thousands of devices must not hold a connection per finished device.
  OneRun run;
  run.manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress("10.0.0.53"));
  ASSERT_TRUE(run.manager.addJob(true, kMac, kUrl, L"Door", IpAddress("10.0.0.50")));
  run.manager.startAll();
  run.pollAt(500, at("10.0.0.50"));
  // The client is kept while replies are out and serves both requests.
  EXPECT_TRUE(run.job().holdsClient());
  run.link.answer(ConfigJob::kDnsCommand, kReply);
  run.link.answer(ConfigJob::kNameCommand, kReply);
  run.pollAt(1000, at("10.0.0.50"));
  EXPECT_EQ(run.job().state(), ConfigJob::kDone);
  EXPECT_FALSE(run.job().holdsClient());
  ASSERT_GE(run.link.sent.size(), 2u);
  // The client's end is the very last entry: the finished job lets it go during the run, not when
  // the manager is destroyed.
  EXPECT_EQ(run.link.sent.back().kind, Sent::ClientGone);
  EXPECT_EQ(run.link.sent[run.link.sent.size() - 2].kind, Sent::Unregister)
      << "callbacks off first";
}

// Builds jobs directly, without a manager, since only the reading of the URL is checked. A missing
// port and port 0 both give 80, and a user name before the @ is not taken as part of the host.
TEST(ConfigJob, UrlPortAndHostAddress) {
  TestClock clock;
  RecordingLink link;
  ConfigJob plain(kMac, "http://10.0.0.5", link);
  EXPECT_EQ(plain.port(), 80);
  EXPECT_EQ(plain.hostAddress(), IpAddress("10.0.0.5"));
  ConfigJob zero(kMac, "http://10.0.0.5:0", link);
  EXPECT_EQ(zero.port(), 80);
  ConfigJob own(kMac, "http://techuser@10.0.0.6:8080", link);
  EXPECT_EQ(own.port(), 8080);
  EXPECT_EQ(own.hostAddress(), IpAddress("10.0.0.6"));
}

}  // namespace
}  // namespace lanvo
