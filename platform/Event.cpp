/*
 * Keeps a signal in a flag under a mutex, so it outlasts the moment of notification, and recycles
 * events through a free list.
 */
#include "platform/Event.h"

#include <chrono>

namespace platform {

void Event::set() {
  {
    std::lock_guard lock(mutex_);
    // A flag, not a count: two sets before a wait release one waiter.
    signalled_ = true;
  }
  cv_.notify_one();
}

void Event::reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

void Event::wait() {
  std::unique_lock lock(mutex_);
  // The predicate covers both an earlier set and spurious wake-ups.
  cv_.wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

bool Event::waitFor(std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
    return false;
  signalled_ = false;
  return true;
}

Event* EventPool::acquire() {
  std::lock_guard lock(mutex_);
  Event* event = nullptr;
  if (!free_.empty()) {
    event = free_.back();
    free_.pop_back();
  } else {
    all_.push_back(std::make_unique<Event>());
    event = all_.back().get();
  }
  // Clears a signal that arrived after the last borrower stopped waiting.
  event->reset();
  return event;
}

void EventPool::release(Event* event) {
  if (!event) return;
  std::lock_guard lock(mutex_);
  // Release once per acquire; a second would lend the event to two threads.
  free_.push_back(event);
}

std::size_t EventPool::created() const {
  std::lock_guard lock(mutex_);
  return all_.size();
}

}  // namespace platform
