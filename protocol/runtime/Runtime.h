#pragma once
// The one runtime object of zebplus, behind the `System` facade: the library lock, the
// completion port and its worker thread, the tick, callback delivery, timers, the UDP port
// pool, the ICMP poke, the name-resolution thread, suspend and shutdown.
//
// Library-internal. Connections, discovery and the log call it; applications use `System`.
// `Runtime::instance()` runs the start-up once (registry values, ICMP socket). Members marked
// "lock held" expect the caller to hold `lock()`; the others take it themselves.
//
// Delivery: a completed packet reaches its callback through `deliver`, which releases the
// library lock around the callback, so callers must not keep iterators or references into
// shared lists across it.
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/CompletionPort.h"
#include "platform/Event.h"
#include "platform/Icmp.h"
#include "protocol/packet/ResponseCallback.h"
#include "protocol/runtime/CompletionTarget.h"
#include "protocol/runtime/LibraryLock.h"
#include "protocol/runtime/TimerList.h"
#include "protocol/runtime/UdpPortPool.h"

namespace zebplus {
class ZebOutputStream;
class ZebInputStream;
class ZebClient;
}  // namespace zebplus

namespace zebplus::detail {

class Connection;
struct ZebPacket;

// Command words of the notifications the runtime makes up (action 2, no payload).
enum RuntimeNotification : std::uint32_t {
  kNotifyDeviceListChanged = 0x00200020,  // posted by discovery
  kNotifyTimer = 0x00400020,
  kNotifySetupFailed = 0x00500020,  // a listener or the ICMP receiver could not be set up
};

// The URL text of the library's local pseudo-connection.
inline constexpr std::string_view kLocalUrl = "127.1.1.1";

class Runtime {
 public:
  // The process-wide runtime; the first call runs the start-up.
  static Runtime& instance();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  LibraryLock& lock() { return lock_; }
  platform::CompletionPort& port() { return port_; }
  platform::EventPool& events() { return events_; }

  // --- settings (read at start-up; lock held for the setters) --------------------------
  bool noTcpLimits() const { return noTcpLimits_; }
  int connectTimeout() const { return connectTimeout_; }
  void setConnectTimeout(int ms) { connectTimeout_ = ms; }
  int defaultTimeout() const { return defaultTimeout_; }
  // The most the scan socket may ask for as its receive buffer (bytes), from the registry
  // value "ZebpScanReceiveBuffer"; 0: no cap of the library's own.
  int scanReceiveBufferCap() const { return scanReceiveBufferCap_; }
  void setDefaultTimeout(int ms) { defaultTimeout_ = ms; }

  // The own address towards devices, learned from the first registered connection.
  bool hasOwnAddress() const { return ownAddressLength_ > 0; }
  void setOwnAddress(const sockaddr* address, socklen_t length);  // lock held
  const sockaddr_storage& ownAddress() const { return ownAddress_; }
  const std::string& ownUrl() const { return ownUrl_; }

  // --- worker --------------------------------------------------------------------------
  // Starts the worker thread unless it runs (lock held).
  void startWorker();
  bool workerRunning() const { return workerRunning_; }
  bool onWorkerThread() const {
    return std::this_thread::get_id() == workerId_.load(std::memory_order_acquire);
  }
  // Time stamp of the current loop pass (monotonic ms).
  std::uint64_t now() const { return now_; }
  // Runs the five steps of the tick with `elapsed` ms (lock held). The worker calls it.
  void tick(int elapsed);

  // --- connections (lock held) -----------------------------------------------------------
  // Every connection of the process, in creation order; they live until the process ends.
  const std::vector<Connection*>& connections() const { return connectionList_; }
  Connection* findConnection(std::string_view url) const;
  // Takes ownership; returns the connection.
  Connection* addConnection(std::unique_ptr<Connection> connection);
  // The pseudo-connection "127.1.1.1", created on first use.
  Connection& localConnection();
  // Connections currently registering (used for connect deferral).
  int& registrationsPending() { return registrationsPending_; }

  // --- delivery (lock held) --------------------------------------------------------------
  // Hands a completed packet to whoever waits for it and frees it. A `code` above 255 first
  // rewrites the packet as that local error. When `request` is synchronous, the waiting
  // stream gets the packet. Otherwise the packet's own callback and context are used: at once
  // on this thread (lock released around the call), or queued for `dispatchCallback` when a
  // notification handler is installed. Takes ownership of `packet`; `request` is only compared.
  void deliver(int code, ZebPacket* packet, ZebPacket* request = nullptr);

  // Builds a library notification (action 2, no payload) and gives it to the message
  // subscribers of `target`; a null target means the pseudo-connection, which takes it only
  // while a log directory is set. Dropped otherwise.
  void postNotification(Connection* target, std::uint32_t command);

  // Marks a request packet as synchronous: its reply goes to the stream waiting for it.
  static void markSynchronous(ZebPacket* request);
  static bool isSynchronous(const ZebPacket* packet);
  // Links `stream` into the waiting list for the reply of `request` (wait state 1).
  void addWaiter(ZebInputStream& stream, ZebPacket* request);
  // Delivery never defers this callback (the library's own registration handler).
  void setImmediateCallback(ResponseCallback callback) { immediateCallback_ = callback; }

  // Synchronous waits (the packet layer's ResponseWait hook): blocks the calling thread until
  // the stream's reply is there; on the worker thread raises WouldBlock instead. `cancelWait`
  // unlinks a stream that stops waiting.
  void blockForReply(ZebInputStream& stream);
  void cancelWait(ZebInputStream& stream);

  // How `getInfo` finds the connection of a ZebClient*; installed by the client handle code.
  using ClientConnection = Connection* (*)(const ZebClient* client);
  void setClientConnection(ClientConnection lookup) { clientConnection_ = lookup; }

  // --- facade operations -----------------------------------------------------------------
  void setTimer(int time, int repeat, ResponseCallback callback, void* ctx,
                ZebOutputStream* payload);
  int timerCount();
  void registerNotificationHandler(void (*handler)(void*), void* ctx);
  void dispatchCallback();
  void unregisterCallback(ResponseCallback callback, void* ctx);
  int suspendState() const { return suspendState_; }
  void setSuspendState(int state);
  void terminate();
  bool terminateRequested() const { return terminate_; }
  int getInfo(int which, void* obj, int* result);

  // --- UDP sockets ---------------------------------------------------------------------------
  // A datagram socket bound to `wantedPort`, or from the port pool, or any free port. The
  // port found goes to `port` (0 when none; logged). Returns the socket, or -1 when none could
  // be made. Takes the lock.
  int getUdpSocket(int family, unsigned short wantedPort, unsigned short* port, bool reuseAddress);
  int setUdpPortBase(unsigned short base, unsigned short end);

  // --- ICMP poke (lock held) ------------------------------------------------------------------
  bool icmpOpen() const { return icmp_.fd >= 0; }
  // Sends an echo request to an IPv4 address (network order); true when it went out.
  bool poke(std::uint32_t address);

  // --- name resolution -------------------------------------------------------------------------
  // Wakes the resolution thread, starting it the first time (lock held).
  void wakeResolver();

 private:
  Runtime();
  void startUp();
  void readRegistry();
  void workerMain();
  void handleCompletion(const platform::Completion& completion);
  void handleFailedTcp(Connection& connection, const platform::Completion& completion);
  void runCallback(ZebPacket* packet);
  void wakeCallbackWaiters();
  ZebInputStream* takeWaiter(const ZebPacket* request);
  void openIcmp();
  void closeIcmp();
  void armIcmp();
  void onIcmpCompletion(const platform::Completion& completion);
  void resolverMain();
  bool deferrable(ResponseCallback callback) const;
  static void suspendTickReached(void* ctx, const ZebHeader& header, ZebInputStream& payload);
  // Blocks (lock held, released while waiting) until the worker has run one tick, or returns
  // when it cannot: no worker, or terminate.
  void waitForTick();

  LibraryLock lock_;
  platform::CompletionPort port_;
  platform::EventPool events_;

  bool noTcpLimits_ = true;
  int connectTimeout_ = 3000;
  int defaultTimeout_ = 5000;
  int scanReceiveBufferCap_ = 0;
  sockaddr_storage ownAddress_{};
  socklen_t ownAddressLength_ = 0;
  std::string ownUrl_;

  bool workerRunning_ = false;
  bool terminate_ = false;
  std::atomic<std::thread::id> workerId_{};
  std::uint64_t lastTick_ = 0;
  std::uint64_t now_ = 0;

  std::vector<std::unique_ptr<Connection>> connectionsOwned_;
  std::vector<Connection*> connectionList_;
  Connection* local_ = nullptr;
  int registrationsPending_ = 0;

  TimerList timers_;
  std::deque<ZebPacket*> deferred_;
  void (*notificationHandler_)(void*) = nullptr;
  void* notificationContext_ = nullptr;
  ResponseCallback immediateCallback_ = nullptr;
  ClientConnection clientConnection_ = nullptr;
  ZebInputStream* waiting_ = nullptr;  // streams waiting for a synchronous reply

  struct Running {
    void* context;
    std::thread::id thread;
  };
  std::vector<Running> running_;                   // callbacks being run right now
  std::vector<platform::Event*> callbackWaiters_;  // threads waiting for one to end

  UdpPortPool udpPorts_;

  platform::icmp::Socket icmp_;
  platform::CompletionPort::Registration icmpRegistration_ = 0;
  unsigned char icmpBuffer_[64] = {};
  bool icmpArmed_ = false;
  std::unique_ptr<CompletionTarget> icmpTarget_;

  platform::Event resolverWake_;
  bool resolverStarted_ = false;

  int suspendState_ = 0;
};

}  // namespace zebplus::detail
