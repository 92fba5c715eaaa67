/*
 * Starts one helper program, polls it and can end its whole process group. start() records the pid
 * and marks the exit code unknown; status() polls until a code arrives and from then on answers
 * from the stored one. wait() is a loop over status(), and close() returns everything to the state
 * before a start.
 */
#include "source/src/localnet/ChildProcess.h"

#include <chrono>
#include <thread>

#include "source/src/localnet/MonotonicClock.h"

namespace lanvo {

std::string ChildProcess::commandLine(const std::string& program,
                                      const std::vector<std::string>& arguments) {
  std::string line = "\"" + program + "\"";
  for (const std::string& a : arguments) line += " \"" + a + "\"";
  return line;
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
  if (program.size() > kMaxProgram) return false;
  // The quoted text is built only to be measured. Both limits are tested before close(), so a
  // refused start leaves the state of an earlier program as it was.
  if (commandLine(program, arguments).size() > kMaxCommandLine) return false;
  close();
  // A group of its own: ending it ends the programs it started too.
  platform::process::StartOptions options;
  options.ownProcessGroup = true;
  if (!process_.start(program, arguments, workingDirectory, options)) return false;
  processId_ = process_.pid();
  running_ = true;
  exitCode_ = kExitUnknown;
  return true;
}

ChildProcess::Status ChildProcess::status() {
  if (exitCode_ == kExitUnknown && processId_ != 0) {
    if (std::optional<int> code = process_.poll()) {
      running_ = false;
      exitCode_ = *code;
    } else {
      running_ = true;
    }
  }
  return Status{running_, exitCode_};
}

bool ChildProcess::wait(std::uint64_t timeoutMs) {
  const std::uint64_t start = monotonicMs();
  for (;;) {
    if (!status().running) break;
    if (timeoutMs != 0 && monotonicMs() - start >= timeoutMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asks once more, so a program that ends just as the time runs out still counts as finished.
  return !status().running;
}

bool ChildProcess::kill() {
  if (processId_ == 0) return false;
  return process_.kill();
}

void ChildProcess::close() {
  process_.release();
  processId_ = 0;
  running_ = false;
  exitCode_ = kExitUnknown;
}

}  // namespace lanvo
