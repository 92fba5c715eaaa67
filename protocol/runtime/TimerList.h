#pragma once
// The runtime's timers: one entry per started timer, newest first, each with its own
// notification packet (command 0x00400020, optionally with a payload) that is delivered to the
// timer's callback when it fires.
//
// Timers count down on ticks. The tick walks the list with a cursor (`beginWalk`, then
// `nextDue` until it returns null); callbacks run between two `nextDue` calls with the library
// lock released and may set or cancel timers meanwhile: a removed entry that the cursor
// points at moves the cursor on, and entries added at the head are not visited in that walk.
//
// Not thread-safe by itself: the library lock guards it.
#include <cstdint>
#include <list>

#include "protocol/packet/ResponseCallback.h"

namespace zebplus::detail {

struct ZebPacket;

class TimerList {
 public:
  TimerList() = default;
  TimerList(const TimerList&) = delete;
  TimerList& operator=(const TimerList&) = delete;
  ~TimerList();

  // setTimer's rules: time 0 cancels every timer of (callback, ctx); otherwise the first such
  // timer is reused unless there is none or `payload` (a packet taken out of the caller's
  // stream, owned from now on) is given, in which case a new timer goes to the head. The
  // timer then gets `time` and `repeat`. A payload not used is freed.
  void set(int time, int repeat, ResponseCallback callback, void* ctx, ZebPacket* payload);

  // Removes and frees every timer of ctx (any callback).
  void removeContext(void* ctx);

  int size() const { return static_cast<int>(timers_.size()); }

  void beginWalk() { cursor_ = timers_.begin(); }
  // Subtracts `elapsed` from each timer from the cursor on; returns the packet of the next one
  // that fires (a copy for a repeating timer, which is reloaded; the timer's own packet for a
  // one-shot, which leaves the list), with callback and context set. Null at the end.
  ZebPacket* nextDue(int elapsed);

 private:
  struct Timer {
    ResponseCallback callback = nullptr;
    void* context = nullptr;
    int remaining = 0;
    int repeat = 0;
    ZebPacket* packet = nullptr;
  };
  using Iterator = std::list<Timer>::iterator;

  Iterator erase(Iterator it);

  std::list<Timer> timers_;
  Iterator cursor_ = timers_.end();
};

}  // namespace zebplus::detail
