// Start-up, settings, connections and the facade operations of the runtime object.
#include "protocol/runtime/Runtime.h"

#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "protocol/connection/Connection.h"
#include "protocol/discovery/detail/Scanner.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ResponseWait.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/ApplicationLogFormat.h"
#include "protocol/runtime/System.h"

namespace zebplus::detail {
namespace {

constexpr const char* kRegistryKey = "Software\\Tovrin\\Nivex";
// Room for the answers of a large scan arriving at once.
constexpr int kUdpReceiveBuffer = 4 * 1024 * 1024;
// How often a caller waiting for the worker's tick checks that the worker still runs.
constexpr std::uint32_t kSuspendPollMs = 50;

class SynchronousWait final : public ResponseWait {
 public:
  void block(ZebInputStream& stream) override { Runtime::instance().blockForReply(stream); }
  void cancel(ZebInputStream& stream) noexcept override { Runtime::instance().cancelWait(stream); }
};

}  // namespace

Runtime& Runtime::instance() {
  // Never destroyed: detached threads and connections may outlive main.
  static Runtime* runtime = [] {
    auto* r = new Runtime();
    r->startUp();
    return r;
  }();
  return *runtime;
}

Runtime::Runtime() = default;

void Runtime::startUp() {
  std::lock_guard guard(lock_);
  static SynchronousWait wait;
  ResponseWait::install(&wait);
  // Connects complete through the port (write readiness), so no connect needs polling.
  // NoTcpLimits defaults to 1 here (no half-open limit to work around); the registry may
  // set it to 0, which turns the ICMP poke and connect deferral on.
  noTcpLimits_ = true;
  readRegistry();
  if (!noTcpLimits_) openIcmp();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  now_ = lastTick_ = platform::clock::nowMs();
}

void Runtime::readRegistry() {
  using platform::registry::Key;
  using platform::registry::Root;
  using platform::registry::ValueType;
  std::unique_ptr<Key> key = Key::open(Root::LocalMachine, kRegistryKey, false);
  if (!key) return;
  if (auto v = key->query("NoTcpLimits"); v && v->type == ValueType::DWord)
    noTcpLimits_ = v->dword != 0;
  if (auto v = key->query("UdpPortBase"); v && v->type == ValueType::DWord) {
    auto base = static_cast<std::uint16_t>(v->dword & 0xFFFF);
    if (base != 0) udpPorts_.setBase(base, 0);
  }
  // Lets a test or a benchmark reproduce a desktop whose limits keep the scan socket small.
  if (auto v = key->query("ZebpScanReceiveBuffer");
      v && v->type == ValueType::DWord && v->dword != 0)
    scanReceiveBufferCap_ = static_cast<int>(std::min<std::uint32_t>(v->dword, 0x7FFFFFFF));
  Logger::process().applyRegistry(*key);
}

void Runtime::setOwnAddress(const sockaddr* address, socklen_t length) {
  if (!address || length == 0 || length > sizeof ownAddress_) return;
  std::memset(&ownAddress_, 0, sizeof ownAddress_);
  std::memcpy(&ownAddress_, address, length);
  ownAddressLength_ = length;
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    ownUrl_ = text;
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
    ownUrl_ = text;
  } else {
    ownUrl_ = "<unkonwn>";
  }
  if (ownUrl_.size() > 128) ownUrl_.resize(128);
}

// --- connections ----------------------------------------------------------------------------

Connection* Runtime::findConnection(std::string_view url) const {
  for (Connection* c : connectionList_)
    if (c->url() == url) return c;
  return nullptr;
}

Connection* Runtime::addConnection(std::unique_ptr<Connection> connection) {
  Connection* c = connection.get();
  connectionsOwned_.push_back(std::move(connection));
  connectionList_.push_back(c);
  Logger::process().attach(c->log);
  return c;
}

Connection& Runtime::localConnection() {
  if (!local_) {
    local_ = findConnection(kLocalUrl);
    if (!local_) local_ = addConnection(std::make_unique<Connection>(std::string(kLocalUrl)));
  }
  return *local_;
}

// --- facade operations -------------------------------------------------------------------------

void Runtime::setTimer(int time, int repeat, ResponseCallback callback, void* ctx,
                       ZebOutputStream* payload) {
  std::lock_guard guard(lock_);
  ZebPacket* packet = nullptr;
  if (payload && payload->size() > 0) packet = payload->extractPacket();
  timers_.set(time, repeat, callback, ctx, packet);
  if (time != 0) startWorker();
}

int Runtime::timerCount() {
  std::lock_guard guard(lock_);
  return timers_.size();
}

void Runtime::registerNotificationHandler(void (*handler)(void*), void* ctx) {
  std::lock_guard guard(lock_);
  notificationHandler_ = handler;
  notificationContext_ = ctx;
}

void Runtime::suspendTickReached(void* ctx, const ZebHeader&, ZebInputStream&) {
  static_cast<platform::Event*>(ctx)->set();
}

void Runtime::setSuspendState(int state) {
  std::unique_lock guard(lock_);
  const int old = suspendState_;
  suspendState_ = state;
  if (old < 2 && state >= 2) {
    for (std::size_t i = 0; i < connectionList_.size(); ++i) {
      Connection* c = connectionList_[i];
      if (c->active()) c->close(Connection::kEventClosed, "Suspend");
    }
    // Wait for one tick, so that the closes have been seen through. Not on the worker (it
    // would wait for itself) and not once the worker is gone for good.
    if (!onWorkerThread() && !terminate_) waitForTick();
  } else if (old >= 2 && state < 2) {
    for (std::size_t i = 0; i < connectionList_.size(); ++i) {
      Connection* c = connectionList_[i];
      if (c->hasSubscriptions()) c->subscriptionsChanged();
    }
  }
  if (old >= 1 && state < 1) {
    for (std::size_t i = 0; i < connectionList_.size(); ++i) connectionList_[i]->handOut();
  }
}

void Runtime::waitForTick() {
  platform::Event* ticked = events_.acquire();
  timers_.set(1, 0, &Runtime::suspendTickReached, ticked, nullptr);
  startWorker();
  // No tick comes when the worker could not be started or `terminate` ends it meanwhile:
  // the wait looks at both between short waits instead of waiting for ever.
  bool signalled = false;
  while (!signalled && workerRunning_ && !terminate_) {
    LibraryLock::Released released(lock_);
    signalled = ticked->waitFor(kSuspendPollMs);
  }
  if (signalled) {
    events_.release(ticked);
    return;
  }
  // Given up: the timer goes, and the event stays out of the pool, since a tick already under
  // way may still signal it.
  timers_.set(0, 0, &Runtime::suspendTickReached, ticked, nullptr);
}

void Runtime::terminate() {
  std::lock_guard guard(lock_);
  terminate_ = true;
  // An open scan window's receiver thread would outlive the worker that ends its window.
  Scanner::instance().stopReceiving();
  port_.wake();
  // The resolution thread sleeps on its event: wake it so that it sees the flag and ends.
  if (resolverStarted_) resolverWake_.set();
}

int Runtime::getInfo(int which, void* obj, int* result) {
  std::lock_guard guard(lock_);
  int value = 0;
  switch (which) {
    case 0:
      if (obj) {
        Connection* c =
            clientConnection_ ? clientConnection_(static_cast<const ZebClient*>(obj)) : nullptr;
        value = c ? c->handles() : 0;
      } else {
        for (Connection* c : connectionList_) value += c->handles();
      }
      break;
    case 1:
      for (Connection* c : connectionList_) value += c->active() ? 1 : 0;
      break;
    case 2: value = timers_.size(); break;
    case 3: value = static_cast<int>(ZebPacket::liveBlocks()) - timers_.size() - 2; break;
    case 4: {
      const auto* line = static_cast<const ApplicationLogLine*>(obj);
      if (line && line->format) {
        Connection* c = nullptr;
        if (line->client && clientConnection_) c = clientConnection_(line->client);
        Logger& log = Logger::process();
        if (log.enabled())
          log.line(c ? &c->log : nullptr, "app ",
                   formatApplicationLine(line->format, line->arg1, line->arg2));
      }
      value = 0;
      break;
    }
    default: value = -1; break;
  }
  if (result) *result = value;
  return value;
}

// --- UDP sockets ---------------------------------------------------------------------------------

int Runtime::setUdpPortBase(unsigned short base, unsigned short end) {
  std::lock_guard guard(lock_);
  return udpPorts_.setBase(base, end);
}

int Runtime::getUdpSocket(int family, unsigned short wantedPort, unsigned short* port,
                          bool reuseAddress) {
  int fd = platform::socket::open(family, SOCK_DGRAM);
  if (fd < 0) {
    if (port) *port = 0;
    return -1;
  }
  if (reuseAddress) platform::socket::setReuseAddress(fd);
  platform::socket::setReceiveBuffer(fd, kUdpReceiveBuffer);
  std::uint16_t found = 0;
  if (wantedPort != 0 && platform::socket::bindAny(fd, family, wantedPort) == 0) found = wantedPort;
  std::lock_guard guard(lock_);
  if (found == 0) {
    if (udpPorts_.configured()) {
      found = udpPorts_.bind(fd, family);
    } else if (int error = platform::socket::bindAny(fd, family, 0); error != 0) {
      std::printf("bind error %d\n", error);
    } else if (int p = platform::socket::localPort(fd); p < 0) {
      std::printf("getsockname error %d\n", errno);
    } else {
      found = static_cast<std::uint16_t>(p);
    }
  }
  if (found == 0) Logger::process().line(nullptr, "udp", "No more ports available in getUdpSocket");
  if (port) *port = found;
  return fd;
}

}  // namespace zebplus::detail
