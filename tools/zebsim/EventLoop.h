#pragma once
// EventLoop: the simulator's single thread: descriptors watched with epoll and one-shot
// timers ordered by (deadline, sequence). "Now" is read once per pass. Handlers run on the
// loop's thread and may add or remove watches and timers, also their own.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace zebsim {

class EventLoop {
 public:
  using IoHandler = std::function<void(uint32_t events)>;
  using TimerId = uint64_t;

  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Monotonic milliseconds.
  static int64_t clockMs();
  int64_t now() const { return now_; }

  // Watches fd for the epoll events given (EPOLLIN, EPOLLOUT). Replaces an earlier watch.
  bool watch(int fd, uint32_t events, IoHandler handler);
  void modify(int fd, uint32_t events);
  void unwatch(int fd);

  // Runs `fn` once, `delayMs` from now (0: on the next pass).
  TimerId after(int64_t delayMs, std::function<void()> fn);
  void cancel(TimerId id);

  // Runs until stop() or until a signal handler sets the stop flag.
  void run();
  void stop() { stopped_ = true; }
  // One pass: waits at most timeoutMs for events, then runs due timers.
  void runOnce(int timeoutMs);

 private:
  int epfd_;
  int64_t now_;
  bool stopped_ = false;
  uint64_t nextSeq_ = 1;
  std::unordered_map<int, std::shared_ptr<IoHandler>> handlers_;
  std::map<std::pair<int64_t, uint64_t>, std::function<void()>> timers_;
  std::unordered_map<TimerId, int64_t> timerDeadline_;
};

}  // namespace zebsim
