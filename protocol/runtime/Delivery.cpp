// Callback delivery: completed packets to their callbacks or waiting streams, the deferred
// queue, unregistering a context and synchronous waits.
#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "protocol/connection/Connection.h"
#include "protocol/discovery/detail/Scanner.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/StreamAccess.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/Notification.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

constexpr int kSlowCallbackMs = 500;

// The callback value that marks a synchronous request; never called.
void synchronousMarker(void*, const ZebHeader&, ZebInputStream&) {}

}  // namespace

// The marker's address serves as a tag. The waiting stream is found by the request pointer, so no
// context is needed.
void Runtime::markSynchronous(ZebPacket* request) {
  request->callback = &synchronousMarker;
  request->context = nullptr;
}

bool Runtime::isSynchronous(const ZebPacket* packet) {
  return packet && packet->callback == &synchronousMarker;
}

// Without a notification handler nothing is deferred, since nobody would be told to call
// dispatchCallback.
bool Runtime::deferrable(ResponseCallback callback) const {
  return notificationHandler_ && callback != immediateCallback_ &&
         callback != &Runtime::suspendTickReached;
}

// Takes ownership of the packet: it ends up in a waiting stream, in the deferred queue, in a
// callback's payload stream or released. The caller must hold the library lock, which is let go
// while foreign code runs.
void Runtime::deliver(int code, ZebPacket* packet, ZebPacket* request) {
  if (!packet) return;
  if (code > 255) packet->makeLocalError(code);
  if (request && isSynchronous(request)) {
    auto* woken = static_cast<platform::Event*>(request->waitEvent);
    // Detached from the request because the waiter gives the event back to events_ after waking; a
    // pointer left here could later signal someone else's wait.
    request->waitEvent = nullptr;
    ZebInputStream* stream = takeWaiter(request);
    if (!stream) {  // the waiter gave up; nobody wants the reply
      ZebPacket::release(packet);
      return;
    }
    packet->callback = nullptr;
    StreamAccess::deliver(*stream, packet);
    // Set after the stream has its reply, so the woken blockForReply finds the wait over when it
    // rechecks under the lock.
    if (woken) woken->set();
    return;
  }
  if (!packet->callback || isSynchronous(packet)) {
    ZebPacket::release(packet);  // a reply nobody asked for
    return;
  }
  if (deferrable(packet->callback)) {
    // Queued before the handler is told, so a dispatchCallback prompted by it finds the packet.
    deferred_.push_back(packet);
    // Copied while the lock is held, since both members may change once it is released.
    void (*handler)(void*) = notificationHandler_;
    void* ctx = notificationContext_;
    LibraryLock::Released released(lock_);
    handler(ctx);
    return;
  }
  runCallback(packet);
}

void Runtime::runCallback(ZebPacket* packet) {
  // Everything needed later is copied out first, because the packet belongs to the payload stream
  // once adopted and the callback is free to work on that stream.
  ResponseCallback callback = packet->callback;
  void* ctx = packet->context;
  ZebHeader header = ZebHeader::fromPacket(*packet);
  const std::uint32_t word0 = packet->command();
  const unsigned char* h = packet->header();
  const std::uint32_t word1 =
      (std::uint32_t(h[4]) << 24) | (std::uint32_t(h[5]) << 16) | (std::uint32_t(h[6]) << 8) | h[7];
  ZebInputStream payload;
  StreamAccess::adopt(payload, packet);  // the stream frees the packet
  const auto self = std::this_thread::get_id();
  // Recorded before the lock is released, so unregisterCallback on another thread sees this
  // callback and waits for it.
  running_.push_back({ctx, self});
  const std::uint64_t started = platform::clock::nowMs();
  {
    LibraryLock::Released released(lock_);
    try {
      callback(ctx, header, payload);
    } catch (Exception* e) {
      // A callback reading past a short payload must not take the worker down.
      Logger::process().linef(nullptr, "run ", "Callback %08x raised error %x", word0,
                              e ? e->getCode() : 0);
    } catch (...) {
      Logger::process().linef(nullptr, "run ", "Callback %08x raised an exception", word0);
    }
  }
  const std::uint64_t took = platform::clock::nowMs() - started;
  Logger& log = Logger::process();
  if (took > static_cast<std::uint64_t>(kSlowCallbackMs) && log.enabled())
    log.linef(nullptr, "clto", "Time delivering packet %08x.%08x is %d Milliseconds.", word0, word1,
              static_cast<int>(took));
  // Searched afresh because other threads may have changed the list while the lock was free.
  // Nested runs with the same context and thread leave equal entries, so removing either one is
  // right.
  auto it = std::find_if(running_.begin(), running_.end(),
                         [&](const Running& r) { return r.context == ctx && r.thread == self; });
  if (it != running_.end()) running_.erase(it);
  wakeCallbackWaiters();
}

// Wakes every waiter, whichever context ended. Each one rechecks its own condition and registers
// again if it must go on waiting.
void Runtime::wakeCallbackWaiters() {
  for (platform::Event* e : callbackWaiters_) e->set();
  callbackWaiters_.clear();
}

// Runs at most one packet per call, oldest first. deliver notifies once per queued packet, so one
// call per notification empties the queue; a call that finds nothing does nothing.
void Runtime::dispatchCallback() {
  std::lock_guard guard(lock_);
  auto it = std::find_if(deferred_.begin(), deferred_.end(),
                         [](const ZebPacket* p) { return p->callback && !isSynchronous(p); });
  if (it == deferred_.end()) return;
  ZebPacket* packet = *it;
  deferred_.erase(it);
  runCallback(packet);
}

// Stops the sources of new callbacks for the context first, then waits for those already running.
// When it returns, no other thread is still inside a callback recorded with this context.
void Runtime::unregisterCallback(ResponseCallback callback, void* ctx) {
  std::lock_guard guard(lock_);
  timers_.removeContext(ctx);
  // Scan listeners match on the callback too (any callback when null).
  Scanner::removeListeners(callback, ctx);
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    // Only the context is compared, so queued packets go even if they carry a different callback.
    if ((*it)->context == ctx) {
      ZebPacket::release(*it);
      it = deferred_.erase(it);
    } else {
      ++it;
    }
  }
  for (std::size_t i = 0; i < connectionList_.size(); ++i)
    connectionList_[i]->unregisterContext(ctx);
  // Wait for a callback of ctx running on another thread; from inside it, do not.
  const auto self = std::this_thread::get_id();
  auto runningElsewhere = [&] {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Running& r) { return r.context == ctx && r.thread != self; });
  };
  while (runningElsewhere()) {
    platform::Event* ended = events_.acquire();
    // Registered before the lock is released, so the ending callback cannot miss this waiter.
    callbackWaiters_.push_back(ended);
    {
      LibraryLock::Released released(lock_);
      ended->wait();
    }
    events_.release(ended);
  }
}

void Runtime::postNotification(Connection* target, std::uint32_t command) {
  if (!target) {
    // Without a target the event matters only to the log, so nothing is posted while logging is
    // off.
    if (!Logger::process().enabled()) return;
    target = &localConnection();
  }
  target->postEvent(command);
}

// --- synchronous waits -------------------------------------------------------------------------

void Runtime::addWaiter(ZebInputStream& stream, ZebPacket* request) {
  StreamAccess::startWaiting(stream, request);
  // The list link lives in the stream itself, so the stream must stay in place until takeWaiter
  // unlinks it.
  StreamAccess::next(stream) = waiting_;
  waiting_ = &stream;
}

ZebInputStream* Runtime::takeWaiter(const ZebPacket* request) {
  // Walks the links rather than the streams, so the head and later entries are unlinked the same
  // way.
  for (ZebInputStream** link = &waiting_; *link; link = &StreamAccess::next(**link)) {
    ZebInputStream* s = *link;
    if (StreamAccess::request(*s) == request) {
      *link = StreamAccess::next(*s);
      StreamAccess::next(*s) = nullptr;
      return s;
    }
  }
  return nullptr;
}

void Runtime::blockForReply(ZebInputStream& stream) {
  std::lock_guard guard(lock_);
  if (StreamAccess::waitState(stream) != 1) return;
  // The worker delivers replies; waiting on it would wait for ever.
  if (onWorkerThread()) Exception::doThrow(WouldBlock);
  // The state and the request are read again on each round, because both may change while the lock
  // is released.
  while (StreamAccess::waitState(stream) == 1) {
    ZebPacket* request = StreamAccess::request(stream);
    if (!request) break;
    platform::Event* arrived = events_.acquire();
    // Stored under the lock, where deliver picks it up; the request must therefore outlive the
    // wait.
    request->waitEvent = arrived;
    {
      LibraryLock::Released released(lock_);
      arrived->wait();
    }
    events_.release(arrived);
  }
}

void Runtime::cancelWait(ZebInputStream& stream) {
  std::lock_guard guard(lock_);
  ZebPacket* request = StreamAccess::request(stream);
  // Once the stream is unlinked, a late reply finds no waiter and deliver releases it.
  if (request && takeWaiter(request) == &stream && request->waitEvent) request->waitEvent = nullptr;
  StreamAccess::stopWaiting(stream);
}

}  // namespace zebplus::detail
