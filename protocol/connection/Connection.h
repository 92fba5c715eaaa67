#pragma once
// The shared state behind every handle for one URL text: reference count, message
// subscribers, the requests waiting in the send queue and for their replies, reply matching,
// time-outs and callback delivery. The runtime keeps all connections for the life of the
// process; the local pseudo-connection "127.1.1.1" is one of them (failed from the start: it
// never connects, it receives connection-less notifications and serves as the datagram
// endpoint for requests by hardware address).
//
// Library-internal. Every member expects the library lock held by the caller (Runtime::lock).
//
// Layers: this class is the transport-independent core plus the datagram mode (one UDP
// socket, one armed 64 KiB receive, one datagram per request). The TCP transport (states
// 1-8, registration, the send hand-out, live checks) overrides the virtual steps marked
// "transport step"; the base versions are what a connection without a TCP link does.
//
// Ownership: packets given to a connection belong to it until they are delivered (through
// Runtime::deliver) or freed.
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/CompletionPort.h"
#include "protocol/connection/SentList.h"
#include "protocol/log/ConnectionLog.h"
#include "protocol/packet/ResponseCallback.h"
#include "protocol/runtime/CompletionTarget.h"

namespace zebplus {
class ZebInputStream;
class ZebOutputStream;
}  // namespace zebplus

namespace zebplus::detail {

struct ZebPacket;

class Connection : public CompletionTarget {
 public:
  enum State : int {
    kIdle = 0,
    kResolving = 1,
    kWaiting = 2,      // ICMP poke sent, or connect deferred
    kConnectDue = 3,   // poke answered
    kConnecting = 5,   // TCP connect issued, registration request queued
    kRegistering = 7,  // only the registration request may be sent
    kRegistered = 8,
    kFailed = 9,  // requests fail at once with InvalidAddress
  };

  // Connection events, posted as library notifications to the message subscribers.
  enum Event : std::uint32_t {
    kEventRegistered = 0x00100020,
    kEventClosed = 0x00110020,
    kEventConnectFailed = 0x00120020,
    kEventRegisteredZero = 0x00130020,
    kEventUnresolvable = 0x00140020,
    kEventResolveExpired = 0x00150020,
  };

  // Remaining time of packets reset by a close; they complete with 0x107 at the next tick.
  static constexpr int kResetMark = -100000;
  static constexpr int kNotSentMark = -200000;
  static constexpr int kLoginRefusedMark = -300000;
  static constexpr int kPlainLoginRefusedMark = -400000;
  static constexpr int kMaxQueued = 1200;
  static constexpr int kMaxCodes = 32;
  static constexpr int kDatagramBuffer = 65536;

  // The pseudo-connection's URL ("127.1.1.1") makes a failed connection; any other starts
  // idle (the transport parses the URL).
  explicit Connection(std::string url);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& url() const { return url_; }
  // The URL text as `ZebHeader::source` shows it; valid for the life of the connection.
  const char* source() const { return url_.c_str(); }
  bool isLocal() const { return local_; }

  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  // Neither idle nor failed.
  bool active() const { return state_ != kIdle && state_ != kFailed; }

  // --- handle references ------------------------------------------------------------------
  int handles() const { return handles_; }
  void addHandle() { ++handles_; }
  void releaseHandle() {
    if (handles_ > 0) --handles_;
  }

  // --- requests ---------------------------------------------------------------------------
  // The next sequence number for `command`: the counter goes up, skipping values whose low
  // byte a sent packet with the same command word still uses (at most 256 tries).
  int allocateSequence(std::uint32_t command);
  // Builds and queues one request (action 0): allocates its sequence number, takes the
  // payload out of `payload` (null: none), splits it into fragments when it is too large for
  // one packet, and hands the packet(s) to `submit`. `timeout` 0 means the runtime's default.
  // With `response` (a synchronous caller) the reply goes to that stream instead of a
  // callback. `atHead` puts the request before everything queued (registration). Returns the
  // sequence number. Throws BadParameter (nothing queued) when payload and value table are
  // too large.
  int request(int timeout, std::uint32_t command, std::uint32_t sessionId, std::uint16_t num,
              ZebOutputStream* payload, ResponseCallback callback, void* ctx,
              ZebInputStream* response, bool atHead = false);
  // Queues a request: fails it at once with InvalidAddress on a failed connection, fails it
  // with ResponseTimeout when more than 1200 packets wait, else appends it (or puts it at the
  // head) and lets the transport hand it out. An idle connection starts connecting.
  void submit(ZebPacket* packet, bool atHead = false);
  // Puts a packet straight into the sent list (it went out by other means, e.g. a datagram).
  void addSent(ZebPacket* packet) { sent_.push_back(packet); }
  // A sent request that never left (a datagram on no link): it completes on the next tick
  // with NotSent instead of waiting for its time-out.
  void markNotSent(ZebPacket* packet);
  // After a close because the device refused the login: every waiting request completes on
  // the next tick with LoginRefused instead of ConnectionReset.
  void markLoginRefused();
  // The same when the login was not sent because it would carry the password in plain text:
  // the waiting requests complete with PlainLoginRefused.
  void markPlainLoginRefused();
  int queuedCount() const { return static_cast<int>(queue_.size()); }
  int sentCount() const { return static_cast<int>(sent_.size()); }

  // A complete packet from the peer: a message goes to the subscribers (with the sequence
  // check), anything else to the request it answers. Takes ownership.
  void receive(ZebPacket* packet);
  // Finds the sent request with the reply's command word and sequence, takes it off the list
  // and delivers the reply with its callback (or to its waiting stream). False (and the reply
  // freed) when nothing matches or the request wanted no reply.
  bool matchReply(ZebPacket* reply);

  // Tick: every queued and sent packet loses `elapsed` ms; those whose time had run out
  // before complete with ResponseTimeout, or ConnectionReset when a close marked them.
  void age(int elapsed);

  // --- message subscriptions -----------------------------------------------------------------
  // The catch-all subscription (one per connection, replaced by a new call): every message and
  // event. Without codes (count < 0 or codes null) the device is asked for all messages.
  void registerMessageCallback(ResponseCallback callback, void* ctx, const unsigned long* codes,
                               int count);
  // A filtered subscription (one per context, replaced by a new call): messages and events
  // whose code (upper 16 bits) is listed.
  void subscribeMessageCallback(ResponseCallback callback, void* ctx, const unsigned long* codes,
                                int count);
  // Removes the subscriptions of ctx.
  void unsubscribeMessageCallback(void* ctx);
  bool hasSubscriptions() const { return !subscriptions_.empty(); }
  // The message codes the device is asked for: 0xFF03 first, then every subscribed code once
  // (at most 32), or the single code 0xFFFF when any subscription takes all.
  const std::vector<std::uint16_t>& deviceCodes() const { return deviceCodes_; }

  // Delivers one copy of a message (or event) to each subscription that takes it. Takes
  // ownership.
  void deliverMessage(ZebPacket* message);
  // Posts a connection event to the subscribers now (nothing when there are none).
  void postEvent(std::uint32_t command);
  // Remembers an event for the next tick (`postPendingEvent`).
  void setPendingEvent(std::uint32_t command) { pendingEvent_ = command; }
  void postPendingEvent();

  // Removes ctx's subscriptions and clears callback and context of its queued and sent
  // requests, so that their replies are dropped.
  void unregisterContext(void* ctx);

  // --- datagram mode ------------------------------------------------------------------------
  // Takes a bound UDP socket (closed with the connection), attaches it to the runtime's
  // completion port and arms a receive of up to 64 KiB. Every datagram received is a packet
  // (16-byte header, payload) handed to `receive`. False when the port refused the socket.
  bool openDatagram(int fd);
  bool datagramMode() const { return datagram_ != nullptr; }
  int socket() const { return fd_; }
  // Sends the packet's header and payload as one datagram to `to`. 0, or the errno of a send
  // that failed at once.
  int sendDatagram(const ZebPacket& packet, const sockaddr* to, socklen_t length);

  // --- transport steps ------------------------------------------------------------------------
  // Completion on this connection's socket (the runtime filters failed TCP completions out).
  void onCompletion(const platform::Completion& completion) override;
  // An idle connection got a request: the transport starts connecting.
  virtual void startConnecting() {}
  // Tick step 2 with the ICMP poke: counts a poke or deferral delay down.
  virtual void countDownConnectDelay(int /*elapsed*/) {}
  // Tick step 3: the live check of a registered connection.
  virtual void liveCheck() {}
  // Hands queued packets to the socket; a connection without a link keeps them queued.
  // Must hand out nothing while Runtime::suspendState() is 1 or more; the runtime calls it
  // for every connection when sending resumes.
  virtual void handOut() {}
  // A sent packet left the list by its reply or its time-out and is about to be freed; a
  // send under way must not look at it any more.
  virtual void leftSent(const ZebPacket* /*packet*/) {}
  // The device's keep-alive message arrived; a TCP connection answers it.
  virtual void keepAliveReceived() {}
  // The subscription list changed; a TCP connection tells the device.
  virtual void subscriptionsChanged() {}
  // Continues connecting after the name-resolution thread looked the host up (lock held).
  // `error` is the resolver's code, 0 on success.
  virtual void resolved(int /*error*/, const sockaddr_storage& /*address*/, socklen_t /*length*/) {}
  // The host text the resolution thread looks up while the connection is in state 1.
  virtual std::string hostToResolve() const { return {}; }
  // An ICMP echo reply came from `address` (IPv4, network order) while this connection waits
  // in state 2; true when it was the one waited for and the connection moved on.
  virtual bool echoReplyFrom(std::uint32_t /*address*/) { return false; }

  // Closes: logs the reason with tag "fin " (unless idle or failed), tears the link down
  // (`tearDown`) and then posts `event` (unless the connection was idle or failed, or `event`
  // is 0). The event goes out last, so a subscriber sees an idle connection: its disconnect
  // does nothing and its requests start a new link instead of being reset.
  void close(std::uint32_t event, const std::string& reason);

  // Monotonic time of the last packet received.
  std::uint64_t lastActivity() const { return lastActivity_; }

  // This connection's log file (attached to the logger by the runtime).
  ConnectionLog log;

 protected:
  // Transport step of `close`: releases the socket, goes idle and marks every queued and sent
  // packet for reset. Posts nothing.
  virtual void tearDown();
  void releaseSocket();
  void armDatagramReceive();
  // Delivers the packets `age` found expired, one at a time (callbacks may change the lists).
  void completeExpired();

  std::string url_;
  bool local_ = false;
  int state_ = kIdle;
  int handles_ = 0;
  std::uint32_t sequence_ = 0;
  std::deque<ZebPacket*> queue_;    // not yet handed to the socket
  SentList sent_;                   // handed out, waiting for their reply
  std::deque<ZebPacket*> expired_;  // timed out or reset, about to be delivered
  std::uint64_t lastActivity_ = 0;
  int lastMessageSequence_ = -1;
  std::uint32_t pendingEvent_ = 0;
  std::uint32_t lastEvent_ = 0;

  int fd_ = -1;
  platform::CompletionPort::Registration registration_ = 0;
  std::unique_ptr<unsigned char[]> datagram_;

 private:
  struct Subscription {
    ResponseCallback callback = nullptr;
    void* context = nullptr;
    std::array<std::uint16_t, kMaxCodes> codes{};
    int count = 0;  // -1: all
    bool catchAll = false;
    bool takes(std::uint16_t code) const;
  };
  void addSubscription(Subscription subscription);
  void recomputeDeviceCodes();
  static Subscription makeSubscription(ResponseCallback callback, void* ctx,
                                       const unsigned long* codes, int count, bool catchAll);

  std::vector<Subscription> subscriptions_;
  std::vector<std::uint16_t> deviceCodes_{0xFF03};
};

}  // namespace zebplus::detail
