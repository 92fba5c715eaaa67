#include "protocol/runtime/TimerList.h"

#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/Notification.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {

TimerList::~TimerList() {
  for (Timer& t : timers_) ZebPacket::release(t.packet);
}

TimerList::Iterator TimerList::erase(Iterator it) {
  ZebPacket::release(it->packet);
  // Compared before erasing: afterwards `it` is invalid and may not even be compared.
  const bool atCursor = cursor_ == it;
  Iterator next = timers_.erase(it);
  if (atCursor) cursor_ = next;
  return next;
}

void TimerList::set(int time, int repeat, ResponseCallback callback, void* ctx,
                    ZebPacket* payload) {
  if (time == 0) {
    ZebPacket::release(payload);
    for (Iterator it = timers_.begin(); it != timers_.end();) {
      if (it->callback == callback && it->context == ctx) it = erase(it);
      else ++it;
    }
    return;
  }
  Iterator found = timers_.end();
  for (Iterator it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->callback == callback && it->context == ctx) {
      found = it;
      break;
    }
  }
  if (found == timers_.end() || payload) {
    ZebPacket* packet = payload ? payload : ZebPacket::allocate(0);
    if (!payload) packet->payloadLength = 0;
    writeNotificationHeader(*packet, kNotifyTimer);
    packet->callback = callback;
    packet->context = ctx;
    timers_.push_front(Timer{callback, ctx, 0, 0, packet});
    found = timers_.begin();
  }
  found->remaining = time;
  found->repeat = repeat;
}

void TimerList::removeContext(void* ctx) {
  for (Iterator it = timers_.begin(); it != timers_.end();) {
    if (it->context == ctx) it = erase(it);
    else ++it;
  }
}

ZebPacket* TimerList::nextDue(int elapsed) {
  while (cursor_ != timers_.end()) {
    Timer& t = *cursor_;
    t.remaining -= elapsed;
    if (t.remaining > 0) {
      ++cursor_;
      continue;
    }
    ZebPacket* fired;
    ResponseCallback callback = t.callback;
    void* context = t.context;
    if (t.repeat != 0) {
      t.remaining = t.repeat;
      fired = t.packet->clone();
      ++cursor_;
    } else {
      fired = t.packet;
      t.packet = nullptr;
      cursor_ = timers_.erase(cursor_);
    }
    fired->callback = callback;
    fired->context = context;
    return fired;
  }
  return nullptr;
}

}  // namespace zebplus::detail
