#pragma once
// The benchmark process's peak resident memory so far (the kernel's high-water mark, VmHWM),
// in megabytes (10^6 bytes).
#include <sys/resource.h>

namespace bench {

inline double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // ru_maxrss is in KiB
}

}  // namespace bench
