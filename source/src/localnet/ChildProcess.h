#pragma once
// ChildProcess: one program started by the application and waited for.
//
// The local-PC address change runs lanvo-netsh with it. The program gets its arguments as a
// vector, never through a shell, so an argument with spaces or double quotes stays one
// argument. The limits of the Windows command line still hold: a program text longer than
// 258 characters, or a command line longer than 4094 characters when written with every item
// in double quotes and single spaces between them, is refused before anything starts.
//
//   ChildProcess p;
//   if (p.start("/usr/bin/lanvo-netsh", {"interface", "ip", "set", "address", "eth0", "dhcp"}, "")
//   &&
//       p.wait(30000) && p.status().exitCode == 0) { ... }
//   p.close();
//
// One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace lanvo {

class ChildProcess {
 public:
  static constexpr std::size_t kMaxProgram = 258;
  static constexpr std::size_t kMaxCommandLine = 4094;
  static constexpr int kExitUnknown = 0x7FFFFFFF;

  struct Status {
    bool running = false;
    int exitCode = kExitUnknown;  // 128 + signal number when a signal ended the program
  };

  ChildProcess() = default;
  ~ChildProcess() { close(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path, or a name looked up on PATH) in `workingDirectory` (empty: ours).
  bool start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& workingDirectory);

  // Polls the program: running flag and exit code (kExitUnknown while it runs).
  Status status();

  // Waits until the program ends or `timeoutMs` have passed (0: without limit), polling every
  // 10 ms on the monotonic clock. True when it has finished.
  bool wait(std::uint64_t timeoutMs);

  // Ends the program at once, together with every program it started that is still in its
  // process group (the program leads a group of its own). False when there is none or it
  // could not be ended.
  bool kill();

  // Lets go of the program (one still running goes on and is reaped when it ends) and resets.
  void close();

  int processId() const { return processId_; }

  // The Windows command line: every item in double quotes, separated by single spaces.
  static std::string commandLine(const std::string& program,
                                 const std::vector<std::string>& arguments);

 private:
  int processId_ = 0;
  bool running_ = false;
  int exitCode_ = kExitUnknown;
  platform::process::Process process_;
};

}  // namespace lanvo
