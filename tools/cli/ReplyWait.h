#pragma once
// ReplyWait: blocks the program's thread until one library callback has arrived (a reply, a
// time-out or the end of a scan window) and keeps a copy of what it carried. The callback runs
// on the library's worker thread; everything it hands over is copied under a mutex.
//
//   ReplyWait wait;
//   NetworkScanner::sendRequest(5000, mac, cmd, 0, 1, payload, &ReplyWait::onReply, &wait);
//   if (wait.waitFor(8000)) use(wait.result());
//   // the destructor unregisters the callback, so no late call reaches a dead object
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "protocol/packet/ResponseCallback.h"

namespace lanvo::cli {

struct Reply {
  unsigned long command = 0;
  unsigned char action = 0;
  int errorCode = 0;
  std::vector<std::uint8_t> payload;
};

class ReplyWait {
 public:
  ReplyWait() = default;
  ReplyWait(const ReplyWait&) = delete;
  ReplyWait& operator=(const ReplyWait&) = delete;
  ~ReplyWait();

  // The library callback; `context` is the ReplyWait. The first call counts, later ones are
  // ignored.
  static void onReply(void* context, const zebplus::ZebHeader& header,
                      zebplus::ZebInputStream& payload);

  // True once the callback has run; false after `ms` milliseconds without it. `tick`, when
  // given, is called about every 100 ms while waiting (for a progress display).
  template <typename Tick>
  bool waitFor(int ms, Tick tick);
  bool waitFor(int ms) {
    return waitFor(ms, [] {});
  }

  // Valid after waitFor returned true.
  const Reply& result() const { return reply_; }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool done_ = false;
  Reply reply_;
};

template <typename Tick>
bool ReplyWait::waitFor(int ms, Tick tick) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(mutex_);
  while (!done_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto step = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                    std::chrono::milliseconds(100));
    if (arrived_.wait_for(lock, step, [this] { return done_; })) break;
    lock.unlock();
    tick();
    lock.lock();
  }
  return true;
}

}  // namespace lanvo::cli
