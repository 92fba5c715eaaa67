#pragma once
// Child processes started from an argument vector, never through a shell.
//
// `Process` is one started program: the local-PC layer runs lanvo-netsh with it, the registry
// emulation and the privilege check ask nmcli, lanvo-netsh runs ip, nmcli and dhclient. Every
// argument reaches the program exactly as given, spaces and quotes included. The child gets
// /dev/null (or the given text) as standard input, the caller's standard output and error (or
// a pipe for `run`), and no other descriptor of ours.
//
// A `Process` object belongs to one thread at a time; the free functions are thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

// How a child starts.
struct StartOptions {
  // The child leads a process group of its own, so that `kill` ends it together with every
  // program it started (unless one left the group on purpose, as a daemon does).
  bool ownProcessGroup = false;
  // Text for the child's standard input (else /dev/null); at most 64 KiB.
  std::optional<std::string> input;
  // The child's standard output goes into a pipe that `readOutput` empties (else ours).
  bool captureOutput = false;
  // The child's standard output goes to /dev/null (else ours).
  bool quietOutput = false;
};

class Process {
 public:
  Process() = default;
  ~Process();  // releases the child (see `release`)
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `program` with `args` (argv[1...]). A program without '/' is looked up on PATH.
  // An empty `workingDirectory` keeps ours. False when nothing could be started, including
  // when this object still holds a child.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workingDirectory = {}, const StartOptions& options = {});

  // Process id, 0 when none.
  int pid() const { return pid_; }

  // Collects the exit status without blocking. The exit code once the child has ended
  // (128 + signal number when a signal ended it), nullopt while it runs or when there is none.
  std::optional<int> poll();

  // The signal that stopped the child (SIGTTIN, SIGTTOU, ...) as `poll` last saw it, 0 while
  // it runs or has ended. A program that touches a terminal it does not own is stopped, not
  // ended, and would wait for ever.
  int stopSignal() const { return stopSignal_; }

  // With `captureOutput`: appends what the child has written so far without waiting. False
  // once the output is closed (the child and everything it started have let go of it).
  bool readOutput(std::string& into);

  // Sends SIGKILL to the child, or to its whole process group when it leads one. False when
  // there is no child or it is already gone.
  bool kill();

  // Forgets the child. One still running is reaped in the background when it ends, so
  // that it never lingers as a zombie.
  void release();

 private:
  int pid_ = 0;
  bool ownGroup_ = false;
  int stopSignal_ = 0;
  int outputFd_ = -1;
  std::optional<int> exitCode_;
};

// Result of `run`.
struct RunResult {
  bool started = false;
  bool finished = false;  // ended before the time-out (else it was killed)
  int exitCode = -1;
  std::string output;  // standard output, at most `maxOutput` bytes kept
};

// Runs a program to its end or for at most `timeoutMs` (then kills it), keeping its standard
// output; standard error is discarded. For short queries such as nmcli.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              std::uint64_t timeoutMs, std::size_t maxOutput = 64 * 1024);

// Full path of an executable found on PATH (or `name` itself when it holds a '/' and is
// executable); empty when there is none.
std::string findExecutable(const std::string& name);

// Absolute path of the running program, empty if unknown.
std::string selfExecutablePath();

}  // namespace platform::process
