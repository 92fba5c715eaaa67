// RLIMIT_NOFILE and the count of open descriptors, from the kernel.
#include "platform/DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

DescriptorLimit raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // If raising fails, limit keeps the values read before, which are still in force.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return {static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::uint64_t>(limit.rlim_max)};
}

std::uint64_t openDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  std::uint64_t count = 0;
  while (const dirent* entry = readdir(dir)) {
    // Skips the "." and ".." entries; the others are one per descriptor.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // With descriptors 0, 1 and 2 open the listing shows 4 entries and the result is 3. The test
  // keeps an unsigned 0 from wrapping.
  return count > 0 ? count - 1 : 0;  // the directory's own descriptor
}

}  // namespace platform
