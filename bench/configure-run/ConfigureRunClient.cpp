// configure-run-client N: inside the lab, scans, ticks every device, plans addresses from a
// start address with mask, gateway, DNS server and a new name each, and runs the whole
// configuration through ConfigJobManager with the real timers until its result is final.
// The devices that were configured are counted from zebsim's log, not from the jobs.
// Last line: "configure: D of N devices configured in T s".
#include <cstdio>
#include <cstdlib>
#include <string>

#include <algorithm>
#include <chrono>

#include "bench/BenchFigure.h"
#include "platform/DescriptorLimit.h"
#include "source/src/config/DeviceResult.h"
#include "tests/config/ConfigLabSupport.h"

using namespace lanvo;

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  DeviceList list;
  for (int attempt = 0; attempt < 5 && list.size() < n; ++attempt) lab::scanInto(list);
  if (list.size() < n) {
    std::fprintf(stderr, "configure-run: the scan found %zu of %zu devices\n", list.size(), n);
    return 1;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    list.setChecked(i, true);
    list.setNewName(i, L"Bench " + std::to_wstring(i));
  }
  list.setStartIp(IpAddress("10.77.100.1"));
  if (!list.canApply()) {
    std::fprintf(stderr, "configure-run: the plan is not complete\n");
    return 1;
  }
  std::map<std::string, std::pair<std::string, std::string>> planned;  // MAC -> address, name
  for (std::size_t i = 0; i < list.size(); ++i)
    planned[list.entry(i).mac.toString()] = {list.entry(i).newIp.toString(),
                                             "Bench " + std::to_string(i)};

  ConfigJobManager manager;
  addPlanJobs(manager, list, IpAddress("255.255.0.0"), IpAddress("10.77.0.254"),
              IpAddress("10.77.0.53"));
  // The descriptors the run holds, sampled on every tick (connections of the jobs in their
  // client step, and the library's own sockets).
  std::uint64_t peak = platform::openDescriptorCount();
  RunLoopOptions options;
  options.progress = [&peak](const RunCounts&) {
    peak = std::max(peak, platform::openDescriptorCount());
  };
  lab::Outcome o;
  const auto begin = std::chrono::steady_clock::now();
  manager.startAll();
  o.result = static_cast<int>(runToEnd(manager, options));
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  o.counts = countJobs(manager);

  const auto received = lab::readSimLog();
  std::size_t configured = 0;
  for (const auto& [mac, want] : planned) {
    const auto it = received.find(mac);
    configured += it != received.end() && it->second.ip == want.first &&
                  it->second.mask == "255.255.0.0" && it->second.gateway == "10.77.0.254" &&
                  it->second.dns == "10.77.0.53" && it->second.name == want.second;
  }
  std::printf("run result %d: %d done, %d failed by the jobs\n", o.result, o.counts.done,
              o.counts.failed);
  // Why the failed ones failed, most frequent reasons first.
  std::map<std::string, int> reasons;
  for (const auto& [mac, job] : manager.jobs())
    if (job->state() == ConfigJob::kFailed) ++reasons[resultOf(*job).text()];
  for (const auto& [reason, count] : reasons) std::printf("  %d x %s\n", count, reason.c_str());
  std::printf("descriptors: peak %llu during the run (limit %llu)\n",
              static_cast<unsigned long long>(peak),
              static_cast<unsigned long long>(platform::raiseDescriptorLimit().soft));
  const std::string all = "= " + std::to_string(n);
  bench::printFigure("configured", static_cast<double>(configured), "devices",
                     bench::Better::kHigher, all.c_str());
  bench::printFigure("run", o.seconds, "s", bench::Better::kLower);
  bench::printFigure("peak-descriptors", static_cast<double>(peak), "descriptors",
                     bench::Better::kLower);
  std::printf("configure: %zu of %zu devices configured in %.1f s\n", configured, n, o.seconds);
  return configured == n ? 0 : 1;
}
