#pragma once
// ConfigRunLoop: the configuration timer without a window, for lanvo-cli and the lab tests.
//
// Does what the window's timers do: every tick (500 ms) poll the run, and while it is busy
// start a new scan window; the run is over when poll()'s result is final. Blocks the calling
// thread, which must not be the protocol library's worker thread.
#include <chrono>
#include <functional>

#include "source/src/config/ConfigJobManager.h"

namespace lanvo {

struct RunCounts {
  int done = 0;
  int failed = 0;   // refused rows included
  int waiting = 0;  // not finished yet
};
RunCounts countJobs(const ConfigJobManager& manager);

struct RunLoopOptions {
  int tickMs = 500;
  // Starts a scan window; the default is the library's scan with flags 6, 255, 0.
  std::function<void()> triggerScan;
  // Called after every poll with the counts so far.
  std::function<void(const RunCounts&)> progress;
};

// startAll() must have been called. Returns the final poll result.
RunResult runToEnd(ConfigJobManager& manager, const RunLoopOptions& options = {});

}  // namespace lanvo
