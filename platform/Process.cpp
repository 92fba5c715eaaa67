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

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawns with stdin from /dev/null, stdout to `stdoutFd` (-1: inherit), stderr to /dev/null
// when `quietStderr`, and every other descriptor closed.
int spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& workingDirectory, int stdoutFd, bool quietStderr) {
  std::string path = findExecutable(program);
  if (path.empty()) return 0;

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (quietStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask, whatever ours are.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

}  // namespace

Process::~Process() { release(); }

Process::Process(Process&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) {
  other.pid_ = 0;
  other.exitCode_.reset();
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    exitCode_ = other.exitCode_;
    other.pid_ = 0;
    other.exitCode_.reset();
  }
  return *this;
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workingDirectory) {
  if (pid_ != 0) return false;
  int pid = spawn(program, args, workingDirectory, -1, false);
  if (pid <= 0) return false;
  pid_ = pid;
  exitCode_.reset();
  return true;
}

std::optional<int> Process::poll() {
  if (pid_ == 0 || exitCode_) return exitCode_;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) exitCode_ = decodeStatus(status);
  return exitCode_;
}

bool Process::kill() {
  if (pid_ == 0 || poll()) return false;
  return ::kill(pid_, SIGKILL) == 0;
}

void Process::release() {
  if (pid_ != 0 && !poll()) {
    int pid = pid_;
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = 0;
  exitCode_.reset();
}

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
    int n = ::poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      open = false;
      break;
    }
    std::size_t room = maxOutput - result.output.size();
    result.output.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
  }
  ::close(fds[0]);

  int status = 0;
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
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace platform::process
