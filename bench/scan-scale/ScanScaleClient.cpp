// The client side of the scan-scale benchmark: runs one scan window against the devices of
// the lab it is started in and prints how many devices it found and how much CPU time the
// library's worker threads spent on the window.
//
//   scan-scale-client N    (inside scripts/lab with N simulated devices)
//
// Also printed: the datagrams the kernel dropped, as the library reports them for the window
// and as the namespace's UDP counter (RcvbufErrors in /proc/net/snmp) counts them.
//
// A device counts as found when its table entry holds its own XML description, so both of
// its answers arrived and were matched. The figure lines (bench/BenchFigure.h) also give the
// scanning process's peak resident memory. Last line:
//   scan: found F of N devices in one window, worker cpu C ms
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/PeakMemory.h"
#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"

namespace {

std::mutex mu;
std::condition_variable cv;
bool ended = false;

void onEnd(void*, const zebplus::ZebHeader&, zebplus::ZebInputStream&) {
  std::lock_guard<std::mutex> g(mu);
  ended = true;
  cv.notify_all();
}

// CPU time (user + system, ms) of every thread of this process except the calling one.
long otherThreadsCpuMs() {
  long self = static_cast<long>(syscall(SYS_gettid));
  long ticks = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
    std::string path = std::string("/proc/self/task/") + e->d_name + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    char line[1024] = {};
    if (std::fgets(line, sizeof line, f)) {
      const char* p = std::strrchr(line, ')');  // the name may hold spaces
      unsigned long utime = 0, stime = 0;
      if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                           &stime) == 2)
        ticks += static_cast<long>(utime + stime);
    }
    std::fclose(f);
  }
  closedir(d);
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// The network namespace's count of datagrams dropped for a full receive buffer.
long udpReceiveBufferErrors() {
  FILE* f = std::fopen("/proc/net/snmp", "r");
  if (!f) return -1;
  char names[1024] = {}, values[1024] = {};
  long result = -1;
  while (std::fgets(names, sizeof names, f) && std::fgets(values, sizeof values, f)) {
    if (std::strncmp(names, "Udp:", 4) != 0) continue;
    // The two lines list names and values in the same order.
    char* nameSave = nullptr;
    char* valueSave = nullptr;
    char* name = strtok_r(names, " \n", &nameSave);
    char* value = strtok_r(values, " \n", &valueSave);
    while (name && value) {
      if (std::strcmp(name, "RcvbufErrors") == 0) result = std::atol(value);
      name = strtok_r(nullptr, " \n", &nameSave);
      value = strtok_r(nullptr, " \n", &valueSave);
    }
    break;
  }
  std::fclose(f);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int expected = argc > 1 ? std::atoi(argv[1]) : 0;
  long before = otherThreadsCpuMs();
  long bufferErrorsBefore = udpReceiveBufferErrors();
  auto start = std::chrono::steady_clock::now();
  zebplus::NetworkScanner::triggerScan(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml, 255,
                                       0, &onEnd, nullptr);
  {
    std::unique_lock<std::mutex> g(mu);
    if (!cv.wait_for(g, std::chrono::seconds(30), [] { return ended; })) {
      std::printf("scan: the window did not end\n");
      return 1;
    }
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  long cpu = otherThreadsCpuMs() - (before < 0 ? 0 : before);

  std::vector<char> buffer(4096);
  int entries = 0, found = 0;
  for (;; ++entries) {
    int n = zebplus::NetworkScanner::getDeviceInfo(entries, buffer.data(), 4095);
    if (n < 0) break;
    // The minimal description made from a binary answer alone has no HTTPPort element.
    if (n > 0 && std::strstr(buffer.data(), "<HTTPPort>")) ++found;
  }
  zebplus::types::ScanReport report;
  zebplus::NetworkScanner::getScanReport(&report);
  std::printf("window %lld ms, %d table entries, uid %d\n", static_cast<long long>(ms), entries,
              static_cast<int>(getuid()));
  std::printf("drops: %lu reported by the scan, %ld counted by the namespace (RcvbufErrors)\n",
              report.datagramsDropped, udpReceiveBufferErrors() - bufferErrorsBefore);
  const std::string all = "= " + std::to_string(expected);
  bench::printFigure("found", found, "devices", bench::Better::kHigher, all.c_str());
  bench::printFigure("worker-cpu", static_cast<double>(cpu), "ms", bench::Better::kLower);
  bench::printFigure("window", static_cast<double>(ms), "ms", bench::Better::kLower);
  bench::printFigure("drops", static_cast<double>(report.datagramsDropped), "datagrams",
                     bench::Better::kLower, "= 0");
  bench::printFigure("peak-rss", bench::peakResidentMb(), "MB", bench::Better::kLower);
  std::printf("peak resident memory of the scanning process %.1f MB\n", bench::peakResidentMb());
  std::printf("scan: found %d of %d devices in one window, worker cpu %ld ms\n", found, expected,
              cpu);
  return 0;
}
