/*
 * Waits on one epoll descriptor, calls the handler stored for a ready descriptor, then runs the
 * timers whose deadline has passed. timers_ is the ordered queue and timerDeadline_ maps an id
 * back to its key there, so both must change together. run() repeats runOnce() until stop() or a
 * signal sets a flag.
 */
#include "tools/zebsim/EventLoop.h"

#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace zebsim {

namespace {
volatile std::sig_atomic_t gSignalled = 0;
}

EventLoop::EventLoop() : epfd_(epoll_create1(EPOLL_CLOEXEC)), now_(clockMs()) {}

EventLoop::~EventLoop() { close(epfd_); }

int64_t EventLoop::clockMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool EventLoop::watch(int fd, uint32_t events, IoHandler handler) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  // MOD fails for a descriptor that epoll does not hold, so unwatch() must come before close(), or
  // a reused number would still count as known.
  bool known = handlers_.count(fd) > 0;
  if (epoll_ctl(epfd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  handlers_[fd] = std::make_shared<IoHandler>(std::move(handler));
  return true;
}

void EventLoop::modify(int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &ev);
}

void EventLoop::unwatch(int fd) {
  if (handlers_.erase(fd)) epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
}

EventLoop::TimerId EventLoop::after(int64_t delayMs, std::function<void()> fn) {
  TimerId id = nextSeq_++;
  // Counted from the cached now_, so equal delays set in one callback share a deadline and fire in
  // creation order.
  int64_t deadline = now_ + (delayMs > 0 ? delayMs : 0);
  timers_.emplace(std::make_pair(deadline, id), std::move(fn));
  timerDeadline_[id] = deadline;
  return id;
}

void EventLoop::cancel(TimerId id) {
  auto it = timerDeadline_.find(id);
  if (it == timerDeadline_.end()) return;
  timers_.erase({it->second, id});
  timerDeadline_.erase(it);
}

void EventLoop::runOnce(int timeoutMs) {
  if (!timers_.empty()) {
    // A timer 250 ms away cuts a 1000 ms timeout to 250; an overdue one gives 0.
    int64_t wait = timers_.begin()->first.first - clockMs();
    if (wait < timeoutMs) timeoutMs = int(wait < 0 ? 0 : wait);
  }
  epoll_event events[256];
  int n = epoll_wait(epfd_, events, 256, timeoutMs);
  now_ = clockMs();
  for (int i = 0; i < n; ++i) {
    // An earlier handler of this batch may have unwatched the descriptor.
    auto it = handlers_.find(events[i].data.fd);
    if (it == handlers_.end()) continue;
    auto handler = it->second;  // keeps the handler alive if it unwatches itself
    (*handler)(events[i].events);
  }
  now_ = clockMs();
  while (!timers_.empty() && timers_.begin()->first.first <= now_) {
    // Taken out before the call, so the callback can add or cancel timers.
    auto node = timers_.extract(timers_.begin());
    timerDeadline_.erase(node.key().second);
    node.mapped()();
  }
}

static void onSignal(int) { gSignalled = 1; }

void EventLoop::run() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  while (!stopped_ && !gSignalled) runOnce(1000);
}

}  // namespace zebsim
