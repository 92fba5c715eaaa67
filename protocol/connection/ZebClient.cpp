/*
 * Gives applications a light handle on a connection that several clients may share. Constructors
 * look the connection up by URL text in the runtime and count one handle on it, which copies and
 * the destructor keep in balance. Requests funnel through one send function that takes the library
 * lock, and replies come back later on the worker thread through a callback or a response stream.
 * What is set or closed through one client therefore holds for the others on the same connection,
 * while session id and number belong to each client.
 */
#include "protocol/connection/ZebClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Adapters.h"
#include "protocol/connection/TcpConnection.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus {

using detail::Connection;
using detail::LibraryLock;
using detail::Runtime;
using detail::TcpConnection;

namespace {

// Given to the runtime as a function pointer, so that it can get from a client to its connection;
// a null client gives null.
Connection* connectionOf(const ZebClient* client) {
  return client ? client->connection() : nullptr;
}

// Finds or makes the connection of a URL text; lock held.
Connection* findOrCreate(Runtime& rt, const char* url) {
  // A null URL is turned into empty text first, because building a std::string from a null pointer
  // is undefined.
  const std::string text = url ? url : "";
  if (text == detail::kLocalUrl) return &rt.localConnection();
  // A second client with the same text gets the connection already there, and with it the link and
  // its registration state. Only an unknown text makes a new one, which the runtime then owns.
  if (Connection* c = rt.findConnection(text)) return c;
  return rt.addConnection(std::make_unique<TcpConnection>(text));
}

}  // namespace

ZebClient::ZebClient(const char* url, unsigned long sessionId, unsigned short num)
    : sessionId_(sessionId), num_(num) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  rt.setClientConnection(&connectionOf);
  connection_ = findOrCreate(rt, url);
  connection_->addHandle();
}

// Shares the other client's connection but talks under its own session id and number, so no second
// link or registration is needed.
ZebClient::ZebClient(ZebClient& other, unsigned long sessionId, unsigned short num)
    : connection_(other.connection_), sessionId_(sessionId), num_(num) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  connection_->addHandle();
}

ZebClient::ZebClient(const ZebClient& other)
    : connection_(other.connection_), sessionId_(other.sessionId_), num_(other.num_) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  connection_->addHandle();
}

ZebClient& ZebClient::operator=(const ZebClient& other) {
  if (this == &other) return *this;
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  // The new handle is counted before the old one is released. Two different clients may share one
  // connection, which the self-assignment test does not catch; in this order its count cannot drop
  // to zero in between.
  other.connection_->addHandle();
  connection_->releaseHandle();
  connection_ = other.connection_;
  sessionId_ = other.sessionId_;
  num_ = other.num_;
  return *this;
}

ZebClient::~ZebClient() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  connection_->releaseHandle();
}

// Null for the local pseudo-connection, which is not a TcpConnection. Callers take null as
// "nothing to do" or answer 0 or false.
TcpConnection* ZebClient::tcp() const { return dynamic_cast<TcpConnection*>(connection_); }

void ZebClient::connect() {
  // A quick look without the lock: nothing to do unless idle.
  if (connection_->state() != Connection::kIdle) return;
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  if (TcpConnection* c = tcp()) {
    // The state may have changed between the look and the lock; that does no harm, since the
    // connection itself starts only when idle.
    c->connect();
    Runtime::instance().startWorker();
  }
}

void ZebClient::connect(int& result) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  if (connection_->state() == Connection::kRegistered) {
    result = -1;
    return;
  }
  // 0 means not registered yet, whether an attempt starts now, is already running or cannot be
  // made; it does not report success. Only -1 tells that the connection was already registered.
  result = 0;
  if (TcpConnection* c = tcp()) {
    c->connect();
    Runtime::instance().startWorker();
  }
}

void ZebClient::disconnect() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  // Closes the shared connection, not just this client's use of it; the handle stays counted, so
  // the client can connect again.
  connection_->close(Connection::kEventClosed, "Client disconnect");
}

int ZebClient::send(int timeout, unsigned long command, unsigned long sessionId, unsigned short num,
                    ZebOutputStream* payload, ResponseCallback callback, void* ctx,
                    ZebInputStream* response) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  // Command and session id go on as 32 bits. Where unsigned long has 64, higher bits are dropped:
  // 0x100000005 becomes 5.
  return connection_->request(timeout, static_cast<std::uint32_t>(command),
                              static_cast<std::uint32_t>(sessionId), num, payload, callback, ctx,
                              response);
}

int ZebClient::sendRequest(int timeout, unsigned long command, ZebOutputStream& payload,
                           ResponseCallback callback, void* ctx) {
  return send(timeout, command, sessionId_, num_, &payload, callback, ctx, nullptr);
}

int ZebClient::sendRequest(int timeout, unsigned long command, ResponseCallback callback,
                           void* ctx) {
  return send(timeout, command, sessionId_, num_, nullptr, callback, ctx, nullptr);
}

// Uses the given session id and number for this one request; the client's own stay as they are.
int ZebClient::sendRequest(int timeout, unsigned long command, unsigned long sessionId,
                           unsigned short num, ZebOutputStream& payload, ResponseCallback callback,
                           void* ctx) {
  return send(timeout, command, sessionId, num, &payload, callback, ctx, nullptr);
}

// Returns without waiting for the reply, so the response stream must outlive the request.
int ZebClient::sendRequest(int timeout, unsigned long command, ZebOutputStream& payload,
                           ZebInputStream& response) {
  return send(timeout, command, sessionId_, num_, &payload, nullptr, nullptr, &response);
}

int ZebClient::sendRequest(int timeout, unsigned long command, ZebInputStream& response) {
  return send(timeout, command, sessionId_, num_, nullptr, nullptr, nullptr, &response);
}

int ZebClient::sendRequestSync(int timeout, unsigned long command, ZebOutputStream& payload,
                               ZebInputStream& response) {
  // The worker delivers the reply; waiting on it would wait for ever.
  if (Runtime::instance().onWorkerThread()) Exception::doThrow(WouldBlock);
  const int sequence =
      send(timeout, command, sessionId_, num_, &payload, nullptr, nullptr, &response);
  // The lock was released when send returned. Waiting with it held would keep the worker from
  // delivering the reply that ends the wait.
  response.wait();
  return sequence;
}

void ZebClient::registerMessageCallback(ResponseCallback callback, void* ctx) {
  registerMessageCallback(callback, ctx, nullptr, -1);
}

void ZebClient::registerMessageCallback(ResponseCallback callback, void* ctx,
                                        const unsigned long* codes, int count) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  connection_->registerMessageCallback(callback, ctx, codes, count);
  // Messages are delivered by the worker, so it has to run even if the application has not called
  // connect.
  rt.startWorker();
}

void ZebClient::subscribeMessageCallback(ResponseCallback callback, void* ctx,
                                         const unsigned long* codes, int count) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  connection_->subscribeMessageCallback(callback, ctx, codes, count);
  rt.startWorker();
}

void ZebClient::unsubscribeMessageCallback(void* ctx) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  connection_->unsubscribeMessageCallback(ctx);
}

void ZebClient::unregisterCallback(ResponseCallback callback, void* ctx) {
  Runtime::instance().unregisterCallback(callback, ctx);
}

unsigned short ZebClient::getClientId() const {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  TcpConnection* c = tcp();
  // Also 0 before the first registration, as the id comes with the login reply.
  return c ? c->clientId() : 0;
}

const char* ZebClient::getUrl() const {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return connection_->source();
}

int ZebClient::getPrivilegeLevel() const {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  TcpConnection* c = tcp();
  return c ? c->privilegeLevel() : 0;
}

bool ZebClient::isEncrypted() const {
  TcpConnection* c = tcp();
  return c && c->encrypted();
}

void ZebClient::setPlainLoginAllowed(bool allowed) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  // Read when a login is about to be sent, so a change counts from the next login on, for every
  // client of this connection.
  if (TcpConnection* c = tcp()) c->setPlainLoginAllowed(allowed);
}

void ZebClient::setLiveCheckInterval(int seconds) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  // Seconds become milliseconds, 5 giving 5000; zero or a negative value turns the check off.
  if (TcpConnection* c = tcp()) c->setLiveCheckInterval(seconds > 0 ? seconds * 1000 : 0);
}

void ZebClient::setDefaultTimeout(int ms) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  rt.setDefaultTimeout(ms);
}

void ZebClient::setConnectTimeout(int ms) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  // Holds for the whole runtime, not one connection. The login request uses the absolute value, so
  // -3000 gives it 3000 ms.
  rt.setConnectTimeout(ms);
}

unsigned long ZebClient::getOwnAddress() {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  if (!rt.hasOwnAddress() || rt.ownAddress().ss_family != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in*>(&rt.ownAddress())->sin_addr.s_addr);
}

const char* ZebClient::getOwnUrl() {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  // Set once, by the first registration; the text stays in place afterwards.
  return rt.ownUrl().c_str();
}

const unsigned char* ZebClient::getOwnMacAddress() {
  static unsigned char mac[6] = {};
  static std::once_flag looked;
  // The search runs once per process, even with several threads calling, and later calls return
  // the same array.
  std::call_once(looked, [] {
    const unsigned long own = getOwnAddress();
    if (own == 0) return;
    auto adapters = platform::adapters::list();
    if (!adapters) return;
    for (const auto& a : *adapters) {
      in_addr address{}, mask{};
      // Text that is not IPv4, such as an IPv6 address, fails to parse and the adapter is passed
      // over.
      if (inet_pton(AF_INET, a.address.c_str(), &address) != 1 ||
          inet_pton(AF_INET, a.mask.c_str(), &mask) != 1)
        continue;
      const std::uint32_t m = ntohl(mask.s_addr);
      // A zero mask would match any address, and a shorter hardware address would not fill the six
      // bytes.
      if (m == 0 || a.hardwareLength < 6) continue;
      if ((ntohl(address.s_addr) & m) != (own & m)) continue;
      for (int i = 0; i < 6; ++i) mac[i] = a.hardware[i];
      return;
    }
  });
  return mac;
}

}  // namespace zebplus
