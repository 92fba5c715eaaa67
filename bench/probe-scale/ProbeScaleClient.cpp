// probe-scale-client N BASE: probes the N addresses from BASE upwards on the lab's link, of
// which every tenth (BASE, BASE+10, ...) is held by a host, and says how long that took and
// how many held addresses were found. Exit 1 when a held address was missed or a free one
// was called in use.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "platform/AddressProbe.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: probe-scale-client N BASE\n");
    return 2;
  }
  const std::size_t n = std::strtoul(argv[1], nullptr, 10);
  in_addr base{};
  if (n == 0 || inet_pton(AF_INET, argv[2], &base) != 1) {
    std::fprintf(stderr, "probe-scale-client: N must be a number and BASE an IPv4 address\n");
    return 2;
  }
  std::vector<std::uint32_t> addresses;
  for (std::size_t i = 0; i < n; ++i)
    addresses.push_back(ntohl(base.s_addr) + static_cast<std::uint32_t>(i));

  const auto start = std::chrono::steady_clock::now();
  const auto answers = platform::probe::probe(addresses);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();

  std::size_t held = 0, found = 0, falseInUse = 0, unprobed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool isHeld = i % 10 == 0;
    const auto verdict = answers[i].verdict;
    held += isHeld;
    if (verdict == platform::probe::Verdict::CannotProbe) ++unprobed;
    if (verdict == platform::probe::Verdict::InUse) (isHeld ? found : falseInUse) += 1;
  }
  if (falseInUse != 0 || unprobed != 0)
    std::printf("probe: %zu free addresses called in use, %zu not probed\n", falseInUse, unprobed);
  const std::string all = "= " + std::to_string(held);
  // 1,000 addresses well inside 3 s.
  const std::string inTime = "< " + std::to_string(3 * n);
  bench::printFigure("lanvo", static_cast<double>(ms), "ms", bench::Better::kLower, inTime.c_str());
  bench::printFigure("lanvo-found", static_cast<double>(found), "hosts", bench::Better::kHigher,
                     all.c_str());
  std::printf("probe: %lld ms for %zu addresses, %zu in use found of %zu\n",
              static_cast<long long>(ms), n, found, held);
  return found == held && falseInUse == 0 && unprobed == 0 ? 0 : 1;
}
