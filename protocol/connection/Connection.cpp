/*
 * Carries the requests and messages of one device connection. request() splits a payload into
 * packets and submit() queues them; a matching reply, or age() once the time has run out, takes
 * them out again and reports through the runtime's deliver(). Messages from the device and local
 * events go to the subscribers instead, whose codes are merged into one list for the device. A
 * failure or close writes a special value into the packets' remaining time, and a later age()
 * turns it into the error the caller gets.
 */
#include "protocol/connection/Connection.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/Notification.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

// The upper 16 bits of a command are its message code: 0xFF030030 >> 16 is 0xFF03, the keep-alive
// code below.
constexpr std::uint32_t kKeepAliveMessage = 0xFF030030;
// As the first code of a subscription it takes every message; in the list for the device it stands
// alone.
constexpr std::uint16_t kAllCodes = 0xFFFF;
constexpr std::uint16_t kKeepAliveCode = 0xFF03;

// Each connection's counter starts at its own multiple of 65536, so the first request on any
// connection has sequence number 1. Guarded by the library lock.
std::uint32_t g_nextSequenceBase = 0;

// The view only points into the packet, so it must not outlive this call. A negative payload
// length is raised to 0 before it becomes unsigned, where it would turn into a huge size.
void dump(ConnectionLog& log, const char* tag, const ZebPacket& packet) {
  Logger& logger = Logger::process();
  if (!logger.enabled()) return;
  PacketView view;
  view.header = packet.header();
  view.payload = packet.payload();
  view.payloadLength = static_cast<std::size_t>(std::max(packet.payloadLength, 0));
  view.tableLength = static_cast<std::size_t>(packet.valueTableLength());
  view.table = view.tableLength ? packet.valueTableBytes() : nullptr;
  logger.dump(&log, tag, view);
}

}  // namespace

// The local URL starts out failed, so submit() answers its requests with InvalidAddress and never
// tries to connect.
Connection::Connection(std::string url) : url_(std::move(url)) {
  local_ = url_ == kLocalUrl;
  if (local_) state_ = kFailed;
  g_nextSequenceBase += 65536;
  sequence_ = g_nextSequenceBase;
  log.url = url_;
  log.host = url_;
}

// Packets still held are released without a report to their callbacks.
Connection::~Connection() {
  releaseSocket();
  for (auto* list : {&queue_, &expired_})
    for (ZebPacket* p : *list) ZebPacket::release(p);
  for (ZebPacket* p : sent_) ZebPacket::release(p);
}

// --- requests ---------------------------------------------------------------------------------

int Connection::allocateSequence(std::uint32_t command) {
  // Only the low byte is used as the sequence, so 0x1FF is followed by 0. A value is skipped while
  // a sent request with the same command holds it, because matchReply() tells requests apart by
  // just these two. After 256 tries every value has been tested and the search ends.
  for (int tries = 0; tries < 256; ++tries) {
    ++sequence_;
    if (!sent_.holds(command, static_cast<int>(sequence_ & 0xFF))) break;
  }
  return static_cast<int>(sequence_ & 0xFF);
}

int Connection::request(int timeout, std::uint32_t command, std::uint32_t sessionId,
                        std::uint16_t num, ZebOutputStream* payload, ResponseCallback callback,
                        void* ctx, ZebInputStream* response, bool atHead) {
  Runtime& rt = Runtime::instance();
  ZebOutputStream none;
  ZebOutputStream& out = payload ? *payload : none;
  const int sequence = allocateSequence(command);
  ZebPacket* first = PacketSplitter::build(
      out, ZebHeader(command, ZebHeader::kRequest, sequence, 0, sessionId, num));
  // A timeout of 0 selects the runtime's default. Only the first packet carries the timeout, the
  // callback and the context.
  first->remainingMs = timeout != 0 ? timeout : rt.defaultTimeout();
  first->callback = callback;
  first->context = ctx;
  if (response) {
    // The waiter is registered before the packet is submitted, since submit() may fail it at once
    // and that result must find its waiter.
    Runtime::markSynchronous(first);
    rt.addWaiter(*response, first);
  }
  // Fragments behind the first never time out on their own and want no reply.
  for (ZebPacket* p = first->next; p; p = p->next) p->remainingMs = std::numeric_limits<int>::max();
  // The links are cut before the first submit, because from then on each packet is queued or
  // failed on its own.
  std::vector<ZebPacket*> chain;
  for (ZebPacket* p = first; p;) {
    ZebPacket* next = p->next;
    p->next = nullptr;
    chain.push_back(p);
    p = next;
  }
  if (atHead) {
    // Each push to the front goes before the last one, so fragments are submitted from the end: 3,
    // 2, 1 queue up as 1, 2, 3.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) submit(*it, true);
  } else {
    for (ZebPacket* p : chain) submit(p, false);
  }
  rt.startWorker();
  return sequence;
}

// Takes over the packet: it is either queued or handed to deliver() with an error. An idle
// connection starts connecting here, so the first request opens it.
void Connection::submit(ZebPacket* packet, bool atHead) {
  Runtime& rt = Runtime::instance();
  if (state_ == kFailed) {
    dump(log, "inv ", *packet);
    rt.deliver(InvalidAddress, packet, packet);
    return;
  }
  if (state_ == kIdle) startConnecting();
  if (static_cast<int>(queue_.size()) > kMaxQueued) {
    dump(log, "drop", *packet);
    // Nobody would ever hear of a silently dropped request: it fails as a time-out at once.
    rt.deliver(ResponseTimeout, packet, packet);
    return;
  }
  if (atHead) queue_.push_front(packet);
  else queue_.push_back(packet);
  // While the runtime is suspended the packet just stays in the queue.
  if (rt.suspendState() < 1) handOut();
}

// Any packet, reply or message, counts as activity. Ownership passes on to matchReply() or
// deliverMessage(), except for a keep-alive, which is released here.
void Connection::receive(ZebPacket* packet) {
  lastActivity_ = platform::clock::nowMs();
  // The action is the low nibble: a message that carries a value table (0x42) is a message.
  if (ZebHeader::decodeAction(packet->actionByte()) != ZebHeader::kMessage) {
    matchReply(packet);
    return;
  }
  // Message numbers wrap at a byte, so 0xFF is followed by 0. A negative last number means that
  // counting has not begun, and a message numbered 0 does not begin it. A gap is only logged; the
  // message is still handled.
  const int sequence = packet->sequence();
  if (lastMessageSequence_ >= 0) {
    if (sequence != ((lastMessageSequence_ + 1) & 0xFF))
      Logger::process().linef(&log, "msg ", "%02x - %02x message(s) lost.", lastMessageSequence_,
                              sequence);
    lastMessageSequence_ = sequence;
  } else if (sequence != 0) {
    lastMessageSequence_ = sequence;
  }
  // Tested after the count above, because keep-alives take part in the numbering. Subscribers
  // never see them.
  if (packet->command() == kKeepAliveMessage) {
    ZebPacket::release(packet);
    keepAliveReceived();
    return;
  }
  deliverMessage(packet);
}

bool Connection::matchReply(ZebPacket* reply) {
  const std::uint32_t command = reply->command();
  const int sequence = reply->sequence();
  auto it = sent_.find(command, sequence);
  // A reply that comes after its request has expired ends here, as does a repeated one.
  if (it == sent_.end()) {
    ZebPacket::release(reply);
    return false;
  }
  ZebPacket* request = *it;
  // The request leaves sent_ before its callback can run, so nothing else can complete it a second
  // time.
  sent_.erase(it);
  leftSent(request);
  Runtime& rt = Runtime::instance();
  const bool wanted = request->callback != nullptr;
  if (wanted) {
    reply->callback = request->callback;
    reply->context = request->context;
    reply->source = source();
    rt.deliver(0, reply, request);
  } else {
    // The callback is null when none was given or unregisterContext() removed it; the reply has
    // then only served to take the request out of sent_.
    ZebPacket::release(reply);
  }
  ZebPacket::release(request);
  return wanted;
}

// A packet expires on the call that finds its time already used up, not on the one that uses it
// up: with 100 ms left and 60 ms per call it goes to 40, then -20, and expires on the third call.
void Connection::age(int elapsed) {
  // Queue: a fragment right behind an expired packet of the same request goes with it.
  for (auto it = queue_.begin(); it != queue_.end();) {
    ZebPacket* p = *it;
    if (p->remainingMs > 0) {
      p->remainingMs -= elapsed;
      ++it;
      continue;
    }
    const std::uint32_t command = p->command();
    const int sequence = p->sequence();
    const int remaining = p->remainingMs;
    expired_.push_back(p);
    it = queue_.erase(it);
    // The fragments take over the first packet's value in place of their endless one, so
    // completeExpired() reports the same reason for all of them.
    while (it != queue_.end() && (*it)->command() == command && (*it)->sequence() == sequence) {
      (*it)->remainingMs = remaining;
      expired_.push_back(*it);
      it = queue_.erase(it);
    }
  }
  for (auto it = sent_.begin(); it != sent_.end();) {
    ZebPacket* p = *it;
    if (p->remainingMs > 0) {
      p->remainingMs -= elapsed;
      ++it;
      continue;
    }
    expired_.push_back(p);
    it = sent_.erase(it);
    leftSent(p);
    // A request that runs out while the name is still being resolved fails the whole connection,
    // and submit() refuses later ones at once.
    if (state_ == kResolving) {
      state_ = kFailed;
      postEvent(kEventResolveExpired);
    }
  }
  // Reports wait until both loops are done, since a callback may send new requests and so change
  // the lists.
  completeExpired();
}

// The mark replaces the remaining time; age() finds the packet expired and completeExpired() reads
// the reason from it.
void Connection::markNotSent(ZebPacket* packet) { packet->remainingMs = kNotSentMark; }

// Queued packets are marked along with the sent ones, as none of them can succeed without the
// login.
void Connection::markLoginRefused() {
  for (ZebPacket* p : queue_) p->remainingMs = kLoginRefusedMark;
  for (ZebPacket* p : sent_) p->remainingMs = kLoginRefusedMark;
}

void Connection::markPlainLoginRefused() {
  for (ZebPacket* p : queue_) p->remainingMs = kPlainLoginRefusedMark;
  for (ZebPacket* p : sent_) p->remainingMs = kPlainLoginRefusedMark;
}

// The marks are thresholds, with the plain login refusal lowest, then login refused, not sent and
// reset; anything above them is an ordinary time-out. A plain refusal therefore also counts as
// `refused` and is logged as "deny", but its own error is chosen first.
void Connection::completeExpired() {
  Runtime& rt = Runtime::instance();
  while (!expired_.empty()) {
    // The packet leaves the list before its callback can run, and the loop looks at the list
    // afresh each time, so a callback may change it.
    ZebPacket* p = expired_.front();
    expired_.pop_front();
    const bool plainRefused = p->remainingMs <= kPlainLoginRefusedMark;
    const bool refused = p->remainingMs <= kLoginRefusedMark;
    const bool notSent = !refused && p->remainingMs <= kNotSentMark;
    const bool reset = !refused && !notSent && p->remainingMs <= kResetMark;
    dump(log, refused ? "deny" : notSent ? "nsnt" : reset ? " rst" : "tout", *p);
    p->source = source();
    rt.deliver(plainRefused ? PlainLoginRefused
               : refused    ? LoginRefused
               : notSent    ? NotSent
               : reset      ? ConnectionReset
                            : ResponseTimeout,
               p, p);
  }
}

// --- subscriptions -------------------------------------------------------------------------------

bool Connection::Subscription::takes(std::uint16_t code) const {
  // A negative count means all codes. With a count of 0 the search below covers nothing, so such a
  // subscription takes no message unless it is a catch-all.
  if (catchAll || count < 0) return true;
  if (count > 0 && codes[0] == kAllCodes) return true;
  return std::find(codes.begin(), codes.begin() + count, code) != codes.begin() + count;
}

Connection::Subscription Connection::makeSubscription(ResponseCallback callback, void* ctx,
                                                      const unsigned long* codes, int count,
                                                      bool catchAll) {
  Subscription s;
  s.callback = callback;
  s.context = ctx;
  s.catchAll = catchAll;
  if (!codes || count < 0) {
    s.count = -1;
  } else {
    s.count = std::min(count, kMaxCodes);  // extra codes are ignored
    // Callers pass whole commands: 0xFF030030 becomes 0xFF03. The cast drops whatever a 64-bit
    // long holds above bit 31.
    for (int i = 0; i < s.count; ++i) s.codes[i] = static_cast<std::uint16_t>(codes[i] >> 16);
  }
  return s;
}

void Connection::addSubscription(Subscription subscription) {
  if (subscriptions_.empty()) addHandle();  // subscribers keep the connection alive
  subscriptions_.push_back(subscription);
  recomputeDeviceCodes();
}

// There is one catch-all subscription at most, and a new one replaces it. If it was the only
// subscription its handle is given back first, because addSubscription() takes one again for an
// empty list.
void Connection::registerMessageCallback(ResponseCallback callback, void* ctx,
                                         const unsigned long* codes, int count) {
  const bool had = !subscriptions_.empty();
  std::erase_if(subscriptions_, [](const Subscription& s) { return s.catchAll; });
  if (had && subscriptions_.empty()) releaseHandle();
  addSubscription(makeSubscription(callback, ctx, codes, count, true));
}

// Replaces the earlier subscription of the same context but leaves a catch-all one alone, even
// with that context.
void Connection::subscribeMessageCallback(ResponseCallback callback, void* ctx,
                                          const unsigned long* codes, int count) {
  const bool had = !subscriptions_.empty();
  std::erase_if(subscriptions_,
                [ctx](const Subscription& s) { return !s.catchAll && s.context == ctx; });
  if (had && subscriptions_.empty()) releaseHandle();
  // A negative count would mean all codes to makeSubscription(), so it is turned into 0 here.
  addSubscription(makeSubscription(callback, ctx, codes, count < 0 ? 0 : count, false));
}

// Removes both kinds of subscription of this context. If there was none, the device's code list is
// left as it is.
void Connection::unsubscribeMessageCallback(void* ctx) {
  const std::size_t before = subscriptions_.size();
  std::erase_if(subscriptions_, [ctx](const Subscription& s) { return s.context == ctx; });
  if (subscriptions_.size() == before) return;
  if (subscriptions_.empty()) releaseHandle();
  recomputeDeviceCodes();
}

// The keep-alive code comes first and takes one of the kMaxCodes places. Duplicates are merged:
// subscriptions to 1, 2 and to 2, 3 give FF03, 1, 2, 3.
void Connection::recomputeDeviceCodes() {
  deviceCodes_.assign(1, kKeepAliveCode);
  bool all = false;
  for (const Subscription& s : subscriptions_) {
    if (s.count < 0) {
      all = true;
      continue;
    }
    for (int i = 0; i < s.count; ++i) {
      const std::uint16_t code = s.codes[i];
      if (std::find(deviceCodes_.begin(), deviceCodes_.end(), code) != deviceCodes_.end()) continue;
      if (static_cast<int>(deviceCodes_.size()) >= kMaxCodes) {
        Logger::process().linef(&log, "msg ", "MsgMax reached. Registering %04x failed.", code);
        continue;
      }
      deviceCodes_.push_back(code);
    }
  }
  // One subscription without a code list is enough to ask the device for everything, which makes
  // the single codes needless.
  if (all) deviceCodes_.assign(1, kAllCodes);
  subscriptionsChanged();
}

void Connection::deliverMessage(ZebPacket* message) {
  Runtime& rt = Runtime::instance();
  const auto code = static_cast<std::uint16_t>(message->command() >> 16);
  message->source = source();
  // Callbacks may change the subscriptions: take the receivers first and check that each is
  // still subscribed before its copy goes out.
  struct Receiver {
    ResponseCallback callback;
    void* context;
  };
  std::vector<Receiver> receivers;
  for (const Subscription& s : subscriptions_)
    if (s.takes(code)) receivers.push_back({s.callback, s.context});
  for (const Receiver& r : receivers) {
    bool still =
        std::any_of(subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& s) {
          // The code is tested again too, because a callback may have subscribed the same context
          // to other codes meanwhile.
          return s.callback == r.callback && s.context == r.context && s.takes(code);
        });
    if (!still) continue;
    // Callback and context are stored in the packet itself, so each receiver needs its own copy.
    ZebPacket* copy = message->clone();
    copy->callback = r.callback;
    copy->context = r.context;
    copy->source = source();
    rt.deliver(0, copy, nullptr);
  }
  ZebPacket::release(message);
}

void Connection::postEvent(std::uint32_t command) {
  ZebPacket* event = makeNotification(command);
  dump(log, "locl", *event);
  // Noted before the delivery, so a callback that leads to postPendingEvent() does not repeat this
  // event.
  lastEvent_ = command;
  deliverMessage(event);
}

void Connection::postPendingEvent() {
  if (pendingEvent_ == 0) return;
  const std::uint32_t event = pendingEvent_;
  // Cleared before posting, so a nested call finds nothing left to post.
  pendingEvent_ = 0;
  if (event != lastEvent_) postEvent(event);
}

// Requests of the context stay in their lists and still match their replies, but no callback
// follows. Synchronous ones keep theirs, since a caller is waiting for the result.
void Connection::unregisterContext(void* ctx) {
  unsubscribeMessageCallback(ctx);
  auto forget = [ctx](ZebPacket* p) {
    if (p->context == ctx && !Runtime::isSynchronous(p)) {
      p->callback = nullptr;
      p->context = nullptr;
    }
  };
  for (auto* list : {&queue_, &expired_})
    for (ZebPacket* p : *list) forget(p);
  for (ZebPacket* p : sent_) forget(p);
}

// --- datagram mode -------------------------------------------------------------------------------

bool Connection::openDatagram(int fd) {
  // The connection owns `fd` only once attach() has succeeded; on false it stays with the caller.
  // The buffer is made before the receive is armed, as the receive writes into it.
  Runtime& rt = Runtime::instance();
  registration_ = rt.port().attach(fd, static_cast<CompletionTarget*>(this));
  if (registration_ == 0) return false;
  fd_ = fd;
  datagram_ = std::make_unique<unsigned char[]>(kDatagramBuffer);
  armDatagramReceive();
  return true;
}

void Connection::armDatagramReceive() {
  int error = Runtime::instance().port().armReceive(registration_, kUdpReceive, datagram_.get(),
                                                    kDatagramBuffer);
  if (error != 0)
    Logger::process().linef(&log, "udps", "Error setting up datagram receiver %d", error);
}

int Connection::sendDatagram(const ZebPacket& packet, const sockaddr* to, socklen_t length) {
  // Without an open socket this returns EBADF, in the same form as a send error. MSG_NOSIGNAL
  // makes a broken link an error code instead of a SIGPIPE.
  if (fd_ < 0) return EBADF;
  ssize_t n = ::sendto(fd_, packet.datagram(), static_cast<size_t>(packet.datagramLength()),
                       MSG_NOSIGNAL, to, length);
  return n < 0 ? errno : 0;
}

void Connection::onCompletion(const platform::Completion& completion) {
  // After releaseSocket() the buffer is gone, so a completion that arrives late is only logged.
  if (completion.kind != kUdpReceive || !datagram_) {
    Logger::process().linef(&log, "iocp", "Unexpected IOCP mode %x", completion.kind);
    return;
  }
  // Re-arm first: the next datagram may already wait in the socket.
  const int bytes = completion.bytes;
  const int error = completion.error;
  // The packet is built before the receive is armed again, because the next datagram goes into the
  // same buffer.
  ZebPacket* packet = error == 0 ? ZebPacket::fromDatagram(datagram_.get(), bytes) : nullptr;
  armDatagramReceive();
  if (!packet) return;  // shorter than a header, cut, or a receive error: nothing to match
  packet->source = source();
  dump(log, "recv", *packet);
  receive(packet);
}

// --- closing
// ---------------------------------------------------------------------------------------

void Connection::releaseSocket() {
  // The registration ends before the descriptor is closed, since the system may give the same
  // number to another socket at once. The buffer goes last, when no receive is armed on it. The
  // fields are reset, so a second call finds nothing to detach.
  if (registration_ != 0) Runtime::instance().port().detach(registration_);
  registration_ = 0;
  platform::socket::close(fd_);
  fd_ = -1;
  datagram_.reset();
}

void Connection::close(std::uint32_t event, const std::string& reason) {
  // Read before tearDown() resets the state. A connection that was not active is still torn down,
  // but without a log line or event.
  const bool wasActive = active();
  if (wasActive) Logger::process().line(&log, "fin ", reason);
  tearDown();
  // Last: the subscribers run with the lock released and find the connection idle, so a
  // disconnect from the callback does not close again and a request reconnects.
  if (wasActive && event != 0) postEvent(event);
}

void Connection::tearDown() {
  releaseSocket();
  // Needs the old state, so it comes before the change to idle; the test for more than 0 keeps the
  // count from going negative.
  if (state_ == kConnecting && Runtime::instance().registrationsPending() > 0)
    --Runtime::instance().registrationsPending();
  // A failed connection stays failed and keeps refusing requests.
  if (state_ != kFailed) state_ = kIdle;
  // The packets stay in their lists; a later age() reports them as ConnectionReset.
  for (ZebPacket* p : queue_) p->remainingMs = kResetMark;
  for (ZebPacket* p : sent_) p->remainingMs = kResetMark;
}

}  // namespace zebplus::detail
