// bench-plan-scale [N]: the device list at scale. N devices (default 10000) are rebuilt from N
// recorded XML answers, every row is checked in display order, and the plan is recomputed with
// the Start IP inside the block of addresses the devices occupy. Prints the times of the
// rebuild (the heavier of a fresh one and one carrying N checked rows over) and of one
// reassign (which first undoes the previous plan), as medians of five rounds; the last line is
// the figure, in CPU time of the thread. A third rebuild shows a steady rescan, which refills
// memory the list already has; it is printed but not part of the figure.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "source/src/devices/DeviceList.h"

namespace {

// Both the wall clock and the thread's CPU time: on a shared machine the CPU time is the
// figure that tells the work, the wall time what a user would wait on an idle one.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpuStart = cpuMs();

  static double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  long faultStart = minorFaults();

  // Fresh pages cost a fault each; on a virtual machine that is what a rebuild mostly waits on.
  static long minorFaults() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt;
  }
  long faults() const { return minorFaults() - faultStart; }
  double wallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
        .count();
  }
  double cpu() const { return cpuMs() - cpuStart; }
};

std::string deviceXml(int i) {
  // Addresses 10.0.0.1 upwards, one device each; distinct MAC addresses.
  unsigned ip = 0x0A000001u + static_cast<unsigned>(i);
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
                "<deviceType>OEMExtXX:device:deviceID05</deviceType>"
                "<friendlyName>Camera %d</friendlyName>"
                "<serialNumber>%08x:%08x</serialNumber>"
                "<physAddress>00-1b-2c-%02x-%02x-%02x</physAddress>"
                "<unitIPAddress>%u.%u.%u.%u</unitIPAddress>"
                "<unitSubnetMask>255.0.0.0</unitSubnetMask>"
                "<unitGatewayIp>10.0.0.254</unitGatewayIp>"
                "<ZEBPort>1756</ZEBPort><HTTPPort>80</HTTPPort><HTTPSPort>443</HTTPSPort>"
                "<unitName>Entrance %d</unitName><deviceTypeGUI>Dome</deviceTypeGUI>"
                "<deviceCapabilities>000000010001000102</deviceCapabilities><Lines>1</Lines>"
                "</device></root>",
                i, 0x05000100u, static_cast<unsigned>(i), (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                i & 0xFF, ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, i);
  return buf;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (n < 1) n = 1;
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) texts.push_back(deviceXml(i));

  auto reader = [&texts](int index, char* buffer, int length) {
    if (index < 0 || index >= static_cast<int>(texts.size())) return -1;
    const std::string& t = texts[static_cast<std::size_t>(index)];
    int copied = std::min<int>(length, static_cast<int>(t.size()) + 1);
    std::memcpy(buffer, t.data(), static_cast<std::size_t>(copied - 1));
    buffer[copied - 1] = 0;
    return copied;
  };
  auto adapter = [] {
    return lanvo::LocalAdapter{lanvo::IpAddress("10.0.0.200"),
                               lanvo::MacAddress::fromText("aa-bb-cc-00-00-01")};
  };
  // Start in the middle of the occupied block: every candidate there is some row's address.
  const lanvo::IpAddress start =
      lanvo::IpAddress::fromHostOrder(0x0A000001u + static_cast<unsigned>(n / 2));

  // Several rounds, each on a new list; the medians are reported.
  constexpr int kRounds = 5;
  std::vector<double> fresh, carried, reassign, freshWall, carriedWall, reassignWall;
  std::vector<double> freshFaults, carriedFaults, reassignFaults, steady, steadyFaults;
  std::string endIp;
  for (int round = 0; round < kRounds; ++round) {
    lanvo::DeviceList list(adapter, reader);
    Stopwatch sw;
    list.rebuildFromScan();
    fresh.push_back(sw.cpu());
    freshFaults.push_back(static_cast<double>(sw.faults()));
    freshWall.push_back(sw.wallMs());
    if (list.size() != static_cast<std::size_t>(n)) {
      std::fprintf(stderr, "expected %d rows, got %zu\n", n, list.size());
      return 1;
    }

    for (std::size_t i = 0; i < list.size(); ++i) list.setChecked(i, true);
    list.setStartIp(lanvo::IpAddress("10.0.0.1"));  // a plan that the timed reassign undoes

    sw = Stopwatch();
    list.setStartIp(start);
    reassign.push_back(sw.cpu());
    reassignFaults.push_back(static_cast<double>(sw.faults()));
    reassignWall.push_back(sw.wallMs());
    if (!list.canApply()) {
      std::fprintf(stderr, "the plan is incomplete\n");
      return 1;
    }

    sw = Stopwatch();
    list.rebuildFromScan();
    carried.push_back(sw.cpu());
    carriedFaults.push_back(static_cast<double>(sw.faults()));
    carriedWall.push_back(sw.wallMs());
    if (!list.canApply() || list.autoOrder().size() != static_cast<std::size_t>(n)) {
      std::fprintf(stderr, "the rescan lost the plan\n");
      return 1;
    }
    endIp = list.lastAssigned().toString();

    sw = Stopwatch();
    list.rebuildFromScan();
    steady.push_back(sw.cpu());
    steadyFaults.push_back(static_cast<double>(sw.faults()));
  }

  std::printf(
      "cpu: fresh rebuild %.2f ms, rebuild keeping %d checked rows %.2f ms, reassign %.2f ms\n",
      median(fresh), n, median(carried), median(reassign));
  std::printf(
      "wall: fresh rebuild %.2f ms, rebuild keeping %d checked rows %.2f ms, reassign %.2f ms\n",
      median(freshWall), n, median(carriedWall), median(reassignWall));
  std::printf("page faults: fresh rebuild %.0f, rebuild keeping rows %.0f, reassign %.0f\n",
              median(freshFaults), median(carriedFaults), median(reassignFaults));
  std::printf("steady rescan (third rebuild): %.2f ms cpu, %.0f page faults\n", median(steady),
              median(steadyFaults));
  std::printf("end ip %s\n", endIp.c_str());
  bench::printFigure("rebuild", std::max(median(fresh), median(carried)), "ms",
                     bench::Better::kLower);
  bench::printFigure("reassign", median(reassign), "ms", bench::Better::kLower);
  bench::printFigure("steady-rescan", median(steady), "ms", bench::Better::kLower);
  std::printf("plan: rebuild %.2f ms, reassign %.2f ms for %d rows\n",
              std::max(median(fresh), median(carried)), median(reassign), n);
  return 0;
}
