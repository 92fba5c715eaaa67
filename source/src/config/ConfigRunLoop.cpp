/*
 * Drives a started run by polling at a fixed pace and asking for a new scan after each poll that
 * is not final.
 */
#include "source/src/config/ConfigRunLoop.h"

#include <thread>

#include "protocol/discovery/NetworkScanner.h"

namespace lanvo {

RunCounts countJobs(const ConfigJobManager& manager) {
  RunCounts counts;
  for (const auto& [mac, job] : manager.jobs()) {
    if (job->state() == ConfigJob::kDone) {
      ++counts.done;
    } else if (job->state() == ConfigJob::kFailed) {
      ++counts.failed;
    } else {
      ++counts.waiting;
    }
  }
  counts.failed += static_cast<int>(manager.refused().size());
  return counts;
}

RunResult runToEnd(ConfigJobManager& manager, const RunLoopOptions& options) {
  const auto tick = std::chrono::milliseconds(options.tickMs);
  auto next = std::chrono::steady_clock::now() + tick;
  for (;;) {
    std::this_thread::sleep_until(next);
    // Counted from the planned time, not from now: after a 700 ms poll with a 500 ms tick, the
    // next sleep returns at once.
    next += tick;
    const RunResult result = manager.poll();
    // Reported before the final check, so the closing counts go out too.
    if (options.progress) options.progress(countJobs(manager));
    if (isFinal(result)) return result;
    if (options.triggerScan) {
      options.triggerScan();
    } else {
      zebplus::NetworkScanner::triggerScan(6, 255, 0, nullptr, nullptr);
    }
  }
}

}  // namespace lanvo
