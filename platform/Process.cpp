/*
 * Starts child processes with posix_spawn and collects their exit status. Process::start and run
 * both go through spawn, which finds the program and sets up the child's descriptors, signals and
 * group; start then returns and leaves the child to be polled, while run blocks until the program
 * ends or its time is up. In a Process, pid_ stays non-zero while the object holds a child, even
 * an ended one, and exitCode_ is set once that child is reaped. From then on the system may reuse
 * the pid, so it must not be waited for or signalled again.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/Clock.h"

extern char** environ;

namespace platform::process {
namespace {

// A child ended by SIGKILL (9) gives 128 + 9 = 137, the way a shell reports it.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawns with stdin from /dev/null (or from `stdinFd`), stdout to `stdoutFd` (-1: inherit),
// stderr to /dev/null when `quietStderr`, and every other descriptor closed; in a process
// group of its own when `ownGroup`.
int spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& workingDirectory, int stdoutFd, bool quietStderr, int stdinFd = -1,
          bool ownGroup = false) {
  std::string path = findExecutable(program);
  // 0 stands for failure, as no child can have pid 0.
  if (path.empty()) return 0;

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  // The program sees its name as the caller gave it, not the path found on PATH. The pointers
  // refer to the caller's strings, which outlive the posix_spawn call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (quietStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  // This has to be the last action: actions run in the order they were added, and the dup2 calls
  // above need source descriptors that this one closes.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask, whatever ours are.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A signal mask and ignored signals survive an exec, so without these two settings a child could
  // inherit, say, an ignored SIGPIPE from us.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);  // the child's own pid becomes the group
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

}  // namespace

Process::~Process() { release(); }

Process::Process(Process&& other) noexcept
    : pid_(other.pid_),
      ownGroup_(other.ownGroup_),
      stopSignal_(other.stopSignal_),
      outputFd_(other.outputFd_),
      exitCode_(other.exitCode_) {
  // The source must let go of the pid and the descriptor, or its destructor would reap the child
  // and close the pipe that now belong to this object.
  other.pid_ = 0;
  other.outputFd_ = -1;
  other.exitCode_.reset();
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far is given up first; overwriting its pid and descriptor would leave a
    // zombie and an open pipe behind.
    release();
    pid_ = other.pid_;
    ownGroup_ = other.ownGroup_;
    stopSignal_ = other.stopSignal_;
    outputFd_ = other.outputFd_;
    exitCode_ = other.exitCode_;
    other.pid_ = 0;
    other.outputFd_ = -1;
    other.exitCode_.reset();
  }
  return *this;
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workingDirectory, const StartOptions& options) {
  // pid_ stays set after the child has ended, so an object needs release before it can start
  // another program.
  if (pid_ != 0) return false;
  constexpr std::size_t kMaxInput = 64 * 1024;  // what a pipe takes without a reader
  if (options.input && options.input->size() > kMaxInput) return false;
  int input = -1;
  if (options.input) {
    // The whole text goes into the pipe before the child exists: it fits, so nothing waits,
    // and no write can meet a reader that has gone (which would raise SIGPIPE here).
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a pipe smaller than the text fails, never waits
    const std::string& text = *options.input;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A full pipe reports EAGAIN and leaves the loop here; the text is then incomplete and start
      // fails before a child exists.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
    if (done < text.size()) {
      ::close(ends[0]);
      return false;
    }
    input = ends[0];
  }
  int output[2] = {-1, -1};
  if (options.captureOutput) {
    if (::pipe2(output, O_CLOEXEC) != 0) {
      if (input >= 0) ::close(input);
      return false;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
  } else if (options.quietOutput) {
    output[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  int pid =
      spawn(program, args, workingDirectory, output[1], false, input, options.ownProcessGroup);
  if (input >= 0) ::close(input);
  // Our copy of the write end must go now: the reader sees the end of the output only when no
  // writer is left, and we would count as one.
  if (output[1] >= 0) ::close(output[1]);
  if (pid <= 0) {
    if (output[0] >= 0) ::close(output[0]);
    return false;
  }
  pid_ = pid;
  ownGroup_ = options.ownProcessGroup;
  stopSignal_ = 0;
  outputFd_ = output[0];
  exitCode_.reset();
  return true;
}

bool Process::readOutput(std::string& into) {
  if (outputFd_ < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(outputFd_, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty but still has a writer. End of file and other errors fall
    // through and close our end, so later calls return false at once.
    if (n < 0 && errno == EAGAIN) return true;
    ::close(outputFd_);
    outputFd_ = -1;
    return false;
  }
}

std::optional<int> Process::poll() {
  // A known exit code is returned without another waitpid, since the reaped pid may by now belong
  // to a different process.
  if (pid_ == 0 || exitCode_) return exitCode_;
  int status = 0;
  // The two extra flags make waitpid report stops and continuations as well; these only change
  // stopSignal_ and leave exitCode_ empty, as the child is still alive.
  pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED | WCONTINUED);
  if (r == pid_) {
    if (WIFSTOPPED(status)) stopSignal_ = WSTOPSIG(status);
    else if (WIFCONTINUED(status)) stopSignal_ = 0;
    else exitCode_ = decodeStatus(status);
  }
  return exitCode_;
}

bool Process::kill() {
  // poll returns an optional, so the test asks whether an exit code is there, not what it is: a
  // child that ended with code 0 counts as gone too.
  if (pid_ == 0 || poll()) return false;
  // The leader is not reaped yet, so its pid still names its group.
  return ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL) == 0;
}

void Process::release() {
  if (pid_ != 0 && !poll()) {
    int pid = pid_;
    // The thread takes a copy of the pid, not the object, because the object may be destroyed long
    // before the child ends.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
  }
  if (outputFd_ >= 0) ::close(outputFd_);
  outputFd_ = -1;
  pid_ = 0;
  stopSignal_ = 0;
  exitCode_.reset();
}

// Works in two phases under one deadline: it reads the output until the last writer closes it,
// then waits for the exit status. After a time-out the result has started set and finished unset,
// and keeps the output that arrived before.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              std::uint64_t timeoutMs, std::size_t maxOutput) {
  RunResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  int pid = spawn(program, args, {}, fds[1], true);
  ::close(fds[1]);
  if (pid <= 0) {
    ::close(fds[0]);
    return result;
  }
  result.started = true;

  const std::uint64_t start = clock::systemMs();
  bool open = true;
  bool timedOut = false;
  char buf[4096];
  while (open) {
    std::uint64_t elapsed = clock::systemMs() - start;
    if (elapsed >= timeoutMs) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits only for what is left: with a limit of 5000 ms and 1200 ms gone, at most 3800 ms. When
    // that runs out poll returns 0 and the check at the top of the loop ends the wait.
    int n = ::poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      open = false;
      break;
    }
    // Room falls to 0 once maxOutput bytes are kept. Reading goes on and drops the rest, so that a
    // talkative program does not block on a full pipe.
    std::size_t room = maxOutput - result.output.size();
    result.output.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
  }
  ::close(fds[0]);

  int status = 0;
  // The blocking waitpid after the kill reaps the child, so that no zombie is left.
  if (timedOut) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return result;
  }
  // Output closed; the program ends at once unless it handed its stdout on. Bound that wait too.
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      result.finished = true;
      result.exitCode = decodeStatus(status);
      return result;
    }
    // This happens with ECHILD when the process ignores SIGCHLD, as the kernel then discards the
    // status itself; finished stays false because the exit code is lost.
    if (r < 0 && errno != EINTR) return result;
    if (clock::systemMs() - start >= timeoutMs) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return result;
    }
    ::usleep(2000);
  }
}

std::string findExecutable(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin";
  std::size_t pos = 0;
  // After the last entry pos becomes dirs.size() + 1, which ends the loop.
  while (pos <= dirs.size()) {
    std::size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    if (!dir.empty()) {  // an empty entry would mean the current folder; we never search it
      std::string candidate = dir + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    pos = end + 1;
  }
  return {};
}

std::string selfExecutablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace platform::process
