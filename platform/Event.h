#pragma once
// Auto-reset events and the pool they are lent from.
//
// An `Event` wakes exactly one waiter per `set` and then resets itself: a `set` with nobody
// waiting is remembered until the next `wait`. The protocol runtime lends one to every thread
// that blocks (a synchronous request, `unregisterCallback` waiting for a running callback,
// suspend waiting for a tick) and takes it back afterwards, so events are made once and reused
// instead of per wait. Every member may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event: one current or future waiter returns.
  void set();
  // Clears a pending signal that nobody has waited for yet.
  void reset();
  // Blocks until the event is signalled, then resets it.
  void wait();
  // As `wait`, giving up after `timeoutMs`; true when signalled.
  bool waitFor(std::uint32_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// Free list of events. `acquire` hands out a reset event (made on demand); `release` takes it
// back for the next waiter. Events are never destroyed before the pool.
class EventPool {
 public:
  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  Event* acquire();
  void release(Event* event);

  // Number of events made so far (in use or free).
  std::size_t created() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Event>> all_;
  std::vector<Event*> free_;
};

}  // namespace platform
