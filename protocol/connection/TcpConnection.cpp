// The TCP connection: URL, connect with poke and deferral, the send hand-out, the receive
// path, the live check and closing. Registration is in TcpRegistration.cpp.
#include "protocol/connection/TcpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "protocol/connection/RegistrationPayload.h"
#include "protocol/log/Logger.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/Runtime.h"
#include "protocol/transport/AddressText.h"
#include "protocol/transport/TunnelRequest.h"

namespace zebplus::detail {
namespace {

constexpr std::uint16_t kZebPort = 1756;

void dumpPacket(ConnectionLog& log, const char* tag, const ZebPacket& packet) {
  Logger& logger = Logger::process();
  if (logger.enabled()) logger.dump(&log, tag, packet);
}

}  // namespace

TcpConnection::TcpConnection(std::string url) : Connection(std::move(url)) {
  parsed_ = Url::parse(url_.c_str());
  // Registration must go on even when the application dispatches callbacks on its own thread.
  Runtime::instance().setImmediateCallback(&TcpConnection::onRegistrationReply);
  Logger& logger = Logger::process();
  logger.setIdentity(log, parsed_.host, parsed_.ipv4(), parsed_.port);
  if (parsed_.ipv6Error)
    logger.linef(&log, "ipv6", "Error parsing IPv6 address %s", parsed_.host.c_str());
  byName_ = parsed_.isName();
  addressKnown_ = !byName_;
  const bool pseudo = parsed_.ipv4() == 0x7F010101;  // the library's own 127.1.1.1
  // TLS is not part of this library: an "https" URL is refused rather than sent in the clear.
  if (parsed_.invalid || pseudo || parsed_.encrypted) state_ = kFailed;
}

TcpConnection::~TcpConnection() = default;

int TcpConnection::lastAddressByte() const {
  if (parsed_.address.ss_family == AF_INET)
    return static_cast<int>(
        ntohl(reinterpret_cast<const sockaddr_in*>(&parsed_.address)->sin_addr.s_addr) & 0xFF);
  if (parsed_.address.ss_family == AF_INET6)
    return reinterpret_cast<const sockaddr_in6*>(&parsed_.address)->sin6_addr.s6_addr[15];
  return 0;
}

// --- connecting ----------------------------------------------------------------------------------

void TcpConnection::connect() {
  if (state_ == kIdle) connectStep();
}

void TcpConnection::connectStep() {
  // A subscriber of a failure posted by this step may send a request from its callback: that
  // request waits in the queue rather than recursing while, say, the system refuses sockets.
  if (inConnectStep_) return;
  inConnectStep_ = true;
  stepTowardsConnect();
  inConnectStep_ = false;
}

void TcpConnection::stepTowardsConnect() {
  if (state_ > kConnectDue) return;  // connecting already, registered, or failed
  Runtime& rt = Runtime::instance();
  Logger& logger = Logger::process();
  if (!addressKnown_) {
    state_ = kResolving;
    logger.line(&log, "dns ", "gethost");
    rt.wakeResolver();
    return;
  }
  const int a = lastAddressByte();
  const int connectTimeout = rt.connectTimeout();
  if (deferralWanted_ && rt.icmpOpen() && rt.registrationsPending() > 5) {
    delayMs_ = (a % 8) * 50 + attempts_ * 50 + 150 + connectTimeout / 6;
    state_ = kWaiting;
    logger.linef(&log, "conn", "Defer connect for %d ms (pending=%d)", delayMs_,
                 rt.registrationsPending());
    return;
  }
  if (rt.icmpOpen() && connectTimeout > 0 && state_ < kConnectDue) {
    if (attempts_ > 3) {
      state_ = kIdle;
      attempts_ = 0;
      delayMs_ = 0;
      postEvent(kEventConnectFailed);
      return;
    }
    logger.line(&log, "conn", "Poke");
    state_ = kWaiting;
    delayMs_ = ((a % 8) + attempts_) * 50 + connectTimeout / 6;
    if (parsed_.address.ss_family == AF_INET &&
        rt.poke(reinterpret_cast<const sockaddr_in*>(&parsed_.address)->sin_addr.s_addr))
      return;
  }
  deferralWanted_ = false;
  delayMs_ = 0;
  if (state_ == kConnectDue) logger.line(&log, "conn", "SYNC");
  state_ = kConnecting;
  pendingAtStart_ = rt.registrationsPending()++;
  tunnel_ = parsed_.port != kZebPort && url_.rfind("http", 0) == 0;
  const std::uint64_t generation = generation_;
  openSocket();
  // The socket could not even be made; the failure's subscribers may have started anew.
  if (generation != generation_ || state_ != kConnecting) return;
  const std::string& user = parsed_.user;
  // "cookie" users log in plainly at once, where that is allowed; else they ask for a
  // challenge like everyone, so that their token never goes in clear text unasked.
  if (user.rfind("cookie", 0) == 0 && plainLoginPermitted()) sendLogin(false, {});
  else
    request(std::abs(rt.connectTimeout()), kRegisterChallenge, 0, 0, nullptr,
            &TcpConnection::onRegistrationReply, this, nullptr, true);
}

void TcpConnection::openSocket() {
  Runtime& rt = Runtime::instance();
  Logger& logger = Logger::process();
  const int family = parsed_.address.ss_family;
  int fd = platform::socket::open(family, SOCK_STREAM);
  if (fd < 0) {
    const int error = errno;
    logger.linef(&log, "conn", "Error binding socket for ConnectEx %d\n", error);
    close(kEventConnectFailed, "Socket error " + std::to_string(error));
    return;
  }
  // Requests are small and answered one by one: waiting to fill a segment only adds latency.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  registration_ = rt.port().attach(fd, static_cast<CompletionTarget*>(this));
  if (registration_ == 0) {
    const int error = errno;
    platform::socket::close(fd);
    logger.linef(&log, "conn", "Error executing ConnectEx %d\n", error);
    close(kEventConnectFailed, "Socket error " + std::to_string(error));
    return;
  }
  fd_ = fd;
  const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (int error = rt.port().armConnect(registration_, kTcpSendOrConnect,
                                       reinterpret_cast<const sockaddr*>(&parsed_.address), length);
      error != 0) {
    logger.linef(&log, "conn", "Error executing ConnectEx %d\n", error);
    close(kEventConnectFailed, "Socket error " + std::to_string(error));
  }
}

void TcpConnection::countDownConnectDelay(int elapsed) {
  if (state_ != kWaiting || delayMs_ <= 0) return;
  delayMs_ -= elapsed;
  if (delayMs_ > 0) return;
  delayMs_ = 0;
  ++attempts_;
  connectStep();
}

bool TcpConnection::echoReplyFrom(std::uint32_t address) {
  if (state_ != kWaiting || parsed_.address.ss_family != AF_INET) return false;
  if (reinterpret_cast<const sockaddr_in*>(&parsed_.address)->sin_addr.s_addr != address)
    return false;
  state_ = kConnectDue;
  delayMs_ = 0;
  connectStep();
  return true;
}

void TcpConnection::resolved(int error, const sockaddr_storage& address, socklen_t length) {
  Logger& logger = Logger::process();
  if (error != 0) {
    state_ = kIdle;
    postEvent(kEventUnresolvable);
    return;
  }
  if ((address.ss_family != AF_INET && address.ss_family != AF_INET6) ||
      length > sizeof parsed_.address) {
    state_ = kFailed;
    postEvent(kEventUnresolvable);
    return;
  }
  parsed_.address = address;
  parsed_.addressLength = length;
  if (address.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&parsed_.address)->sin_port = htons(parsed_.port);
  else reinterpret_cast<sockaddr_in6*>(&parsed_.address)->sin6_port = htons(parsed_.port);
  addressKnown_ = true;
  addressValidUntil_ = platform::clock::nowMs() + kAddressValidMs;
  logger.line(&log, "dns ",
              "IP = " + addressText(reinterpret_cast<const sockaddr*>(&parsed_.address)));
  logger.setIdentity(log, parsed_.host, parsed_.ipv4(), parsed_.port);
  state_ = kIdle;
  connectStep();
}

void TcpConnection::connected() {
  Runtime& rt = Runtime::instance();
  if (rt.registrationsPending() > 0) --rt.registrationsPending();
  lastActivity_ = platform::clock::nowMs();
  receiveBuffer_ = std::make_unique<unsigned char[]>(kReceiveBuffer);
  state_ = kRegistering;
  armReceive();
  if (state_ != kRegistering) return;
  if (tunnel_) {
    sendTunnelRequest();
    return;  // the registration follows once the whole request has gone
  }
  handOut();
}

void TcpConnection::sendTunnelRequest() {
  const std::string text = tunnelRequest(parsed_.host, parsed_.user, parsed_.password);
  Logger::process().line(&log, "conn", text.substr(0, text.size() - 4));
  // Through the port like every send: a short write or a full socket buffer would otherwise
  // let the registration overtake the rest of the request. Nothing is handed out meanwhile.
  sendBuffer_.assign(text.begin(), text.end());
  inFlight_.clear();
  sending_ = true;
  iovec part{sendBuffer_.data(), sendBuffer_.size()};
  if (int error = Runtime::instance().port().armSend(registration_, kTcpSendOrConnect, &part, 1);
      error != 0) {
    sending_ = false;
    close(kEventClosed, "Error sending packet " + std::to_string(error));
  }
}

// --- sending
// ---------------------------------------------------------------------------------------

void TcpConnection::handOut() {
  Runtime& rt = Runtime::instance();
  if (sending_ || fd_ < 0 || rt.suspendState() >= 1) return;
  if (state_ != kRegistering && state_ != kRegistered) return;
  const bool registered = state_ == kRegistered;
  const int batch = registered ? kMaxBatch : 1;
  sendBuffer_.clear();
  inFlight_.clear();
  while (!queue_.empty() && static_cast<int>(inFlight_.size()) < batch) {
    ZebPacket* p = queue_.front();
    if (!registered && p->callback != &TcpConnection::onRegistrationReply) break;
    queue_.pop_front();
    if (registered) p->orClientId(clientId_);
    dumpPacket(log, "send", *p);
    sent_.push_back(p);
    inFlight_.push_back(p);
    // The bytes are copied: a packet may time out and be freed while its send is under way.
    const unsigned char* bytes = p->wire();
    sendBuffer_.insert(sendBuffer_.end(), bytes, bytes + p->tpktLength());
  }
  if (inFlight_.empty()) return;
  sending_ = true;
  iovec part{sendBuffer_.data(), sendBuffer_.size()};
  if (int error = rt.port().armSend(registration_, kTcpSendOrConnect, &part, 1); error != 0) {
    sending_ = false;
    for (ZebPacket* p : inFlight_) dumpPacket(log, "txer", *p);
    inFlight_.clear();
    close(kEventClosed, "Error sending packet " + std::to_string(error));
  }
}

void TcpConnection::sendCompleted() {
  sending_ = false;
  tunnel_ = false;  // the tunnel request, when there was one, has gone completely
  if (state_ == kRegistered) {
    // Requests sent without callback want no reply: they leave at once.
    for (ZebPacket* p : inFlight_) {
      if (p->callback) continue;
      if (sent_.remove(p)) ZebPacket::release(p);
    }
  }
  inFlight_.clear();
  handOut();
}

void TcpConnection::leftSent(const ZebPacket* packet) {
  // A reply can overtake the completion of its send (the send finished in parts and the
  // answer to an early packet arrived meanwhile), and a packet can time out during a send.
  std::erase(inFlight_, packet);
}

void TcpConnection::keepAliveReceived() {
  request(0, kKeepAliveAnswer, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

void TcpConnection::subscriptionsChanged() {
  if (state_ == kFailed) return;
  ZebOutputStream update;
  writeLoginPayload(update, LoginKind::SubscriptionUpdate, deviceCodes(), {});
  request(0, kRegisterLogin, 0, 0, &update, nullptr, nullptr, nullptr);
}

// --- receiving
// -------------------------------------------------------------------------------------

void TcpConnection::armReceive() {
  if (fd_ < 0 || !receiveBuffer_) return;
  if (int error = Runtime::instance().port().armReceive(registration_, kTcpReceive,
                                                        receiveBuffer_.get(), kReceiveBuffer);
      error != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Error setting up reader (%d).", error);
    close(kEventClosed, text);
  }
}

void TcpConnection::onCompletion(const platform::Completion& completion) {
  if (completion.kind == kTcpSendOrConnect) {
    if (state_ == kConnecting) connected();
    else sendCompleted();
    return;
  }
  if (completion.kind == kTcpReceive) {
    received(completion.bytes);
    return;
  }
  Connection::onCompletion(completion);
}

void TcpConnection::received(int bytes) {
  lastActivity_ = platform::clock::nowMs();
  const std::uint64_t generation = generation_;
  feed(receiveBuffer_.get(), static_cast<std::size_t>(bytes));
  if (generation == generation_) armReceive();
}

void TcpConnection::feed(const unsigned char* data, std::size_t length) {
  const std::uint64_t generation = generation_;
  std::size_t at = 0;
  while (at < length) {
    ZebPacket* packet = nullptr;
    bool broken = false;
    at += reader_.consume(data + at, length - at, packet, broken);
    if (broken) {
      close(kEventClosed, "Tpkt header mismatch");
      return;
    }
    if (!packet) continue;
    packet->source = source();
    dumpPacket(log, "recv", *packet);
    ZebPacket* whole = joiner_.accept(packet);
    if (!whole) continue;
    whole->source = source();
    receive(whole);  // callbacks run with the lock released and may close this connection
    if (generation != generation_) return;
  }
}

// --- live check and closing
// -------------------------------------------------------------------------

void TcpConnection::liveCheck() {
  if (liveCheckMs_ <= 0 || state_ != kRegistered) return;
  Runtime& rt = Runtime::instance();
  const auto now = static_cast<std::int64_t>(platform::clock::nowMs());
  if (now - static_cast<std::int64_t>(lastActivity_) <= liveCheckMs_) return;
  if (handles_ > 0) {
    // The next check is due an interval after the reply time-out of this one.
    lastActivity_ = static_cast<std::uint64_t>(now + rt.defaultTimeout());
    request(0, kLiveCheck, 0, 0, nullptr, &TcpConnection::onLiveCheckReply, this, nullptr);
    return;
  }
  char text[48];
  std::snprintf(text, sizeof text, "Connection %04x released", clientId_);
  close(kEventClosed, text);
}

void TcpConnection::onLiveCheckReply(void* ctx, const ZebHeader& header, ZebInputStream&) {
  if (header.errorCode == 0) return;
  auto* self = static_cast<TcpConnection*>(ctx);
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  // A check reset by a close belongs to a link that is gone already.
  if (header.errorCode == ConnectionReset || !self->active()) return;
  char text[48];
  std::snprintf(text, sizeof text, "LiveCheck Error %x", header.errorCode);
  self->close(kEventClosed, text);
}

void TcpConnection::tearDown() {
  ++generation_;
  Connection::tearDown();
  reader_.reset();
  joiner_.reset();
  receiveBuffer_.reset();
  sending_ = false;
  inFlight_.clear();
  sendBuffer_.clear();
  delayMs_ = 0;
  attempts_ = 0;
  if (byName_ && addressKnown_ && platform::clock::nowMs() > addressValidUntil_) {
    // Resolve again on the next connect: the name may point elsewhere by now.
    addressKnown_ = false;
    parsed_.address = {};
    parsed_.address.ss_family = AF_UNSPEC;
  }
}

}  // namespace zebplus::detail
