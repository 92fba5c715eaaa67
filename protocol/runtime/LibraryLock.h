#pragma once
// The one re-entrant lock of zebplus. Every part of the library takes it around shared state;
// the runtime releases it completely (whatever the nesting depth) around application
// callbacks, blocking waits and name lookups, and takes it back to the same depth afterwards.
// Satisfies BasicLockable, so std::lock_guard and std::unique_lock work with it.
#include <atomic>
#include <mutex>
#include <thread>

namespace zebplus::detail {

class LibraryLock {
 public:
  void lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  bool heldByCaller() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  // Releases the caller's hold for its lifetime. The caller must hold the lock.
  class Released {
   public:
    explicit Released(LibraryLock& lock) : lock_(lock), depth_(lock.depth_) {
      for (int i = 0; i < depth_; ++i) lock_.unlock();
    }
    ~Released() {
      for (int i = 0; i < depth_; ++i) lock_.lock();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

   private:
    LibraryLock& lock_;
    int depth_;
  };

 private:
  std::recursive_mutex mutex_;
  int depth_ = 0;  // touched only by the holder
  std::atomic<std::thread::id> owner_{};
};

}  // namespace zebplus::detail
