#pragma once
// RunResult: where a configuration run stands, as ConfigJobManager::poll() folds its jobs.
//
// The numbers are those of the job states they stand for (busy = waiting, done, failed), so a
// run's result and a job's state read alike in logs and tests:
//   kNothingStarted  no job has left its first state, or the run has no jobs (a run that only
//                    changes the PC's own address); the run is over, nothing failed
//   kBusy            at least one job still waits for its device or its replies
//   kSucceeded       every job is done
//   kFailed          nothing is busy any more and at least one job failed (or was refused)
// Plain value; any thread.
namespace lanvo {

enum class RunResult : int { kNothingStarted = 0, kBusy = 1, kSucceeded = 4, kFailed = 5 };

// The run is over: nothing is busy any more.
constexpr bool isFinal(RunResult result) { return result != RunResult::kBusy; }
// The run is over and nothing failed.
constexpr bool isSuccess(RunResult result) {
  return result == RunResult::kNothingStarted || result == RunResult::kSucceeded;
}

}  // namespace lanvo
