// The words of a run's results: every failure kind and request code gives its plain reason,
// and a job passes through the stage words on its way to done or failed.
#include <gtest/gtest.h>

#include <optional>

#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/ZebHeader.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/DeviceResult.h"
#include "source/src/config/RunResults.h"
#include "source/src/devices/PlanAddressCheck.h"
#include "source/src/devices/Translate.h"
#include "tests/config/ConfigFakes.h"

namespace lanvo {
namespace {

using F = ConfigJob::Failure;
using Stage = DeviceResult::Stage;

struct ReasonCase {
  F failure;
  int dns;  // ConfigJob::dnsResult: 0 reply, -1 none, -2 no code, else the error code
  int name;
  const char* reason;
};

const ReasonCase kReasonCases[] = {
    {F::kNone, 0, 0, ""},
    {F::kNeverReported, -1, -1, "never reported the new address"},
    {F::kVanished, -1, -1, "vanished from the scans"},
    {F::kThirdAddress, -1, -1, "reported another address (10.0.0.77)"},
    {F::kLoginRefused, zebplus::LoginRefused, zebplus::LoginRefused, "login refused"},
    // The login is told apart from every other failure of a request.
    {F::kDnsRequest, zebplus::LoginRefused, -1, "login refused"},
    {F::kBothRequests, zebplus::LoginRefused, zebplus::ConnectionReset, "login refused"},
    {F::kPlainLoginRefused, zebplus::PlainLoginRefused, zebplus::PlainLoginRefused,
     "login refused: the device asked for a plain-text password"},
    {F::kBothRequests, zebplus::PlainLoginRefused, zebplus::ConnectionReset,
     "login refused: the device asked for a plain-text password"},
    {F::kDnsRequest, 0x70, 0, "refused the DNS server (error 0x70)"},
    {F::kNameRequest, 0, 0x70, "refused the name (error 0x70)"},
    {F::kNameRequest, 0, 0xF012, "refused the name (error 0xf012)"},
    {F::kDnsRequest, zebplus::ResponseTimeout, 0, "no answer"},
    {F::kDnsRequest, zebplus::InvalidAddress, -1, "no answer"},
    {F::kNameRequest, 0, zebplus::ConnectionReset, "no answer"},
    {F::kNameRequest, 0, -2, "no answer"},
    {F::kBothRequests, zebplus::ResponseTimeout, zebplus::NotSent, "no answer"},
    {F::kBothRequests, 0x40, 0x70,
     "refused the DNS server (error 0x40); refused the name (error 0x70)"},
    {F::kBothRequests, 0x70, zebplus::ResponseTimeout,
     "refused the DNS server (error 0x70); no answer"},
};

TEST(DeviceResult, ReasonForEveryFailureKindAndCode) {
  for (const ReasonCase& c : kReasonCases)
    EXPECT_EQ(failureReason(c.failure, c.dns, c.name, IpAddress("10.0.0.77")), c.reason)
        << static_cast<int>(c.failure) << " " << std::hex << c.dns << " " << c.name;

  EXPECT_EQ(DeviceResult::refusedRow(DeviceResult::RowRefusal::kUnusableMac).text(),
            "failed: not a usable MAC address");
  EXPECT_EQ(DeviceResult::refusedRow(DeviceResult::RowRefusal::kDuplicateMac).text(),
            "failed: same MAC address as another device");
}

// A stand-in language: every text it knows comes back in brackets, placeholders kept.
std::wstring bracketed(const std::wstring& text) { return L"[" + text + L"]"; }

// The window shows every reason in the user's language, each of two joined reasons on its
// own; what the run keeps (the run report, lanvo-cli) stays English while the hook is on.
TEST(DeviceResult, ShownInTheUsersLanguageKeptInEnglish) {
  setTranslator(&bracketed);
  for (const ReasonCase& c : kReasonCases) {
    const std::string kept = failureReason(c.failure, c.dns, c.name, IpAddress("10.0.0.77"));
    EXPECT_EQ(kept, c.reason);
    if (kept.empty()) continue;
    const std::string shown = shownReason(kept);
    std::string expected;
    for (std::size_t start = 0;;) {
      const std::size_t at = kept.find("; ", start);
      expected += "[" + kept.substr(start, at == std::string::npos ? at : at - start) + "]";
      if (at == std::string::npos) break;
      expected += "; ";
      start = at + 2;
    }
    EXPECT_EQ(shown, expected) << kept;
  }
  const DeviceResult inUse = DeviceResult::failure(
      inUseText(IpAddress("10.0.0.5"), MacAddress::fromText("02-00-0a-4d-00-02")));
  EXPECT_EQ(inUse.text(), "failed: 10.0.0.5 is in use by 02-00-0a-4d-00-02");
  EXPECT_EQ(inUse.shownText(), "[failed]: [10.0.0.5 is in use by 02-00-0a-4d-00-02]");
  EXPECT_EQ(DeviceResult::refusedRow(DeviceResult::RowRefusal::kDuplicateMac).shownText(),
            "[failed]: [same MAC address as another device]");
  EXPECT_EQ((DeviceResult{Stage::kWaiting, {}}).shownText(), "[waiting]");
  EXPECT_EQ((DeviceResult{Stage::kNone, {}}).shownText(), "");
  // A reason of no known form (a report from another version) is shown as it is.
  EXPECT_EQ(shownReason("the device caught fire"), "the device caught fire");
  setTranslator(nullptr);
  EXPECT_EQ(inUse.shownText(), inUse.text());
}

TEST(DeviceResult, StageWords) {
  const std::pair<Stage, const char*> words[] = {
      {Stage::kNone, ""},
      {Stage::kWaiting, "waiting"},
      {Stage::kAddressTaken, "address taken"},
      {Stage::kSettingDnsAndName, "setting DNS and name"},
      {Stage::kDone, "done"},
      {Stage::kFailed, "failed"},
  };
  for (const auto& [stage, word] : words) EXPECT_STREQ((DeviceResult{stage, {}}.word()), word);
  EXPECT_EQ((DeviceResult{Stage::kDone, {}}.text()), "done");
}

// One job driven through a run with the recording link and the test clock.
struct JobRun {
  test::TestClock clock;
  std::uint64_t t0 = clock.now();
  test::RecordingLink link;
  test::RecordedScan scan;
  ConfigJobManager manager{[this](int i, char* b, int n) { return scan.read(i, b, n); }, link,
                           [](const LocalChangeRequest&) { return LocalChangeOutcome::kChanged; }};
  MacAddress mac = MacAddress::fromText("00-1b-2c-00-00-01");

  JobRun() {
    manager.setNetwork(IpAddress("255.255.255.0"), IpAddress("10.0.0.1"), IpAddress("10.0.0.53"));
    manager.addJob(true, mac, "http://10.0.0.5:80", L"Door", IpAddress("10.0.0.50"));
    manager.startAll();
  }
  DeviceResult pollAt(std::uint64_t ms, std::optional<const char*> ip) {
    clock.set(t0 + ms);
    scan.devices.clear();
    if (ip) {
      test::ScanDevice d;
      d.ip = *ip;
      scan.devices.push_back(d);
    }
    manager.poll();
    return resultOf(*manager.jobs().at(mac));
  }
};

TEST(DeviceResult, AJobPassesThroughItsStages) {
  JobRun run;
  EXPECT_EQ(resultOf(*run.manager.jobs().at(run.mac)), (DeviceResult{Stage::kWaiting, {}}));
  EXPECT_EQ(run.pollAt(500, "10.0.0.5"), (DeviceResult{Stage::kWaiting, {}}));
  EXPECT_EQ(run.pollAt(1000, "10.0.0.50"), (DeviceResult{Stage::kSettingDnsAndName, {}}));
  run.link.answer(ConfigJob::kDnsCommand, zebplus::ZebHeader::kErrorReply, 0x70);
  run.link.answer(ConfigJob::kNameCommand, zebplus::ZebHeader::kReply);
  EXPECT_EQ(run.pollAt(1500, "10.0.0.50"),
            DeviceResult::failure("refused the DNS server (error 0x70)"));
}

TEST(DeviceResult, RefusedLoginReachesTheJobAsLoginRefused) {
  JobRun run;
  run.pollAt(500, "10.0.0.50");
  // The library fails both requests of the refused connection with its own code.
  run.link.answer(ConfigJob::kDnsCommand, zebplus::ZebHeader::kLocalError, zebplus::LoginRefused);
  run.link.answer(ConfigJob::kNameCommand, zebplus::ZebHeader::kLocalError, zebplus::LoginRefused);
  EXPECT_EQ(run.pollAt(1000, "10.0.0.50"), DeviceResult::failure("login refused"));
  EXPECT_EQ(run.link.requests().size(), 2u) << "a refused login is not tried again";
}

TEST(DeviceResult, AddressTakenWhileAnAddressKeepingChangeWaits) {
  test::TestClock clock;
  test::RecordingLink link;
  test::RecordedScan scan;
  ConfigJobManager manager{[&](int i, char* b, int n) { return scan.read(i, b, n); }, link,
                           [](const LocalChangeRequest&) { return LocalChangeOutcome::kChanged; }};
  const MacAddress mac = MacAddress::fromText("00-1b-2c-00-00-01");
  manager.setNetwork(IpAddress("255.255.0.0"), IpAddress("10.0.0.1"), IpAddress());
  manager.addJob(true, mac, "http://10.0.0.5:80", L"", IpAddress("10.0.0.5"));
  manager.startAll();
  test::ScanDevice d;
  scan.devices = {d};  // still the old mask
  manager.poll();
  EXPECT_EQ(resultOf(*manager.jobs().at(mac)).stage, Stage::kWaiting);
  d.mask = "255.255.0.0";
  scan.devices = {d};
  clock.set(clock.now() + 1000);
  manager.poll();
  EXPECT_EQ(resultOf(*manager.jobs().at(mac)).stage, Stage::kAddressTaken)
      << "the 15 s are not over yet";
  clock.set(clock.now() + 15000);
  manager.poll();
  EXPECT_EQ(resultOf(*manager.jobs().at(mac)).stage, Stage::kDone);
}

TEST(DeviceResult, AnotherAddressIsNamed) {
  JobRun run;
  EXPECT_EQ(run.pollAt(500, "10.0.0.77"),
            DeviceResult::failure("reported another address (10.0.0.77)"));
}

}  // namespace
}  // namespace lanvo

namespace lanvo {
namespace {

TEST(RunResults, KeptByMacCountedAndFailedSortFirst) {
  JobRun run;  // one job, still waiting
  RunResults results;
  results.update(run.manager);
  const MacAddress other = MacAddress::fromText("00-1b-2c-00-00-09");
  results.set(other, DeviceResult::refusedRow(DeviceResult::RowRefusal::kUnusableMac));
  ASSERT_NE(results.find(run.mac), nullptr);
  EXPECT_EQ(results.find(run.mac)->stage, Stage::kWaiting);
  EXPECT_EQ(results.find(MacAddress::fromText("00-1b-2c-00-00-07")), nullptr);
  RunResults::Counts c = results.counts();
  EXPECT_EQ(c.done, 0);
  EXPECT_EQ(c.failed, 1);
  EXPECT_EQ(c.total, 2);
  EXPECT_FALSE(c.finished());

  // The Result column's order, ascending: failed (by reason), running, done, no result.
  const DeviceResult failedA = DeviceResult::failure("login refused");
  const DeviceResult failedB = DeviceResult::failure("no answer");
  const DeviceResult running{Stage::kSettingDnsAndName, {}};
  const DeviceResult done{Stage::kDone, {}};
  const DeviceResult* order[] = {&failedA, &failedB, &running, &done, nullptr};
  for (std::size_t i = 0; i < std::size(order); ++i)
    for (std::size_t j = 0; j < std::size(order); ++j)
      EXPECT_EQ(compareResults(order[i], order[j]), i < j ? -1 : i > j ? 1 : 0) << i << " " << j;
}

}  // namespace
}  // namespace lanvo
