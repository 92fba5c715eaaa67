#include "protocol/discovery/detail/Scanner.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/BroadcastSend.h"
#include "platform/Socket.h"
#include "protocol/discovery/ScanFlags.h"
#include "protocol/discovery/detail/LinkSendLog.h"
#include "protocol/discovery/detail/ScanLog.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

// Room in the kernel for the answers of thousands of devices arriving at once (a binary
// answer and a fragmented XML answer each); the worker drains them within the window.
constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;

ZebPacket* packetWith(const unsigned char* data, int length, ResponseCallback callback,
                      void* context) {
  ZebPacket* p = ZebPacket::allocate(length);
  if (length > 0) std::memcpy(p->payload(), data, static_cast<std::size_t>(length));
  p->payloadLength = length;
  p->callback = callback;
  p->context = context;
  return p;
}

}  // namespace

Scanner& Scanner::instance() {
  static Scanner* scanner = new Scanner;
  return *scanner;
}

Scanner::Scanner()
    : published_(std::make_unique<PublishedScan>()), random_(std::random_device{}()) {}

bool Scanner::scanning() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return pending_ != nullptr;
}

void Scanner::triggerScan(int flags, unsigned char scanParam1, unsigned char scanParam2,
                          ResponseCallback callback, void* context) {
  Runtime& rt = Runtime::instance();
  std::uint64_t window;
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    listeners_.push_back({callback, context, flags});
    if (pending_) return;
    rt.setTimer(ScanRequest::kWindowMs, 0, &Scanner::onWindowEnd, this, nullptr);
    requestId_ = ScanRequest::nextRequestId(requestId_, static_cast<std::uint32_t>(random_()));
    pending_ = std::make_unique<ScanCollector>(requestId_);
    pendingReport_ = {};
    window = ++window_;
  }
  // The table and the listener are in place: completions and other callers see a running
  // scan while the socket is set up outside the lock.
  openSocket(flags, scanParam1, scanParam2, window);
}

void Scanner::openSocket(int flags, unsigned char scanParam1, unsigned char scanParam2,
                         std::uint64_t window) {
  Runtime& rt = Runtime::instance();
  unsigned short port = 0;
  int fd = rt.getUdpSocket(AF_INET, ScanRequest::kLocalPort, &port, false);
  if (fd < 0) {
    const int error = errno ? errno : EIO;
    scanLog("scan", "Socket error %d", error);
    std::lock_guard<LibraryLock> hold(rt.lock());
    if (window == window_ && pending_) pendingReport_.receiveError = error;
    return;
  }
  // The registry's cap stands in for a system limit: the room wanted stays the same, each
  // socket of the group asks for no more than the cap.
  const int cap = rt.scanReceiveBufferCap();
  const int ask = cap > 0 ? std::min(cap, kReceiveBufferBytes) : kReceiveBufferBytes;
  platform::socket::setReceiveBuffer(fd, ask);

  // The links are read afresh for every window: one may have come up or gone away.
  const std::vector<platform::adapters::BroadcastLink> links = platform::broadcast::links();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (flags & ScanFlagMulticast) {
    in_addr group{};
    std::memcpy(&group, ScanRequest::kMulticastGroup, 4);
    for (const auto& f : platform::broadcast::joinOnLinks(fd, links, group).failures)
      scanLog("scan", "IP_ADD_MEMBERSHIP error %d on %s", f.error, f.link.c_str());
    int ttl = ScanRequest::kMulticastTtl;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
      scanLog("scan", "Error %d setting IP_MULTICAST_TTL", errno);
    to.sin_addr = group;
    to.sin_port = htons(ScanRequest::kMulticastPort);
  } else {
    if (!platform::socket::setBroadcast(fd)) scanLog("scan", "SO_BROADCAST error %d", errno);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(ScanRequest::kBroadcastPort);
  }

  // Where the system limit keeps one socket's buffer small (an ordinary user), more sockets
  // on the same port take the burst together; to the window they read as the one socket.
  // Formed before the request leaves, so that the first answers find the room too.
  // Devices fresh from the factory share one address: a binary answer is told apart by the
  // last four bytes of its MAC (offset 8), any other answer by its content.
  platform::SocketGroup::Spread spread;
  spread.magic = static_cast<std::uint32_t>(ScanRequest::kMagic[0]) << 24 |
                 static_cast<std::uint32_t>(ScanRequest::kMagic[1]) << 16 |
                 static_cast<std::uint32_t>(ScanRequest::kMagic[2]) << 8 | ScanRequest::kMagic[3];
  spread.minLength = ScanCollector::kBinaryAnswerSize;
  spread.keyOffset = 10;
  platform::SocketGroup sockets;
  sockets.form(fd, static_cast<std::size_t>(kReceiveBufferBytes), ask, spread);

  std::lock_guard<LibraryLock> hold(rt.lock());
  if (window != window_ || !pending_ || !group_.empty()) return;  // the window ended meanwhile
  group_.swap(sockets);
  rt.startWorker();
  // The receiver only wakes the worker; it never takes the library lock.
  platform::CompletionPort& completionPort = rt.port();
  CompletionTarget* target = this;
  const bool started = receiver_.start(group_, [&completionPort, target] {
    platform::Completion wake;
    wake.kind = kUdpReceive;
    wake.target = target;
    completionPort.post(wake);
  });
  if (!started) {
    pendingReport_.receiveError = errno ? errno : EAGAIN;
    scanLog("scan", "Unexpected error %d", pendingReport_.receiveError);
  }

  if (flags & ScanFlagOnvif) {
    pendingReport_.onvif = true;
    onvif_.open(links, cap, random_);
  }

  auto request = ScanRequest::build(requestId_, scanParam1, scanParam2, port);
  platform::broadcast::SendReport sent =
      platform::broadcast::sendOnLinks(fd, links, request.data(), request.size(), to);
  logLinkSend(sent, "scan");
  pendingReport_.linksTried = sent.links;
  pendingReport_.linksSent = sent.sent;
}

void Scanner::onCompletion(const platform::Completion& c) {
  if (c.kind != kUdpReceive || c.registration != 0) return;
  drain();
}

// Examines everything the receiver read so far, in arrival order (lock held).
void Scanner::drain() {
  platform::BatchReceiver::Batch batch = receiver_.take();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!pending_) return;  // the window ended while a raw listener ran
    const platform::BatchReceiver::Datagram d = batch[i];
    if (d.error == EMSGSIZE) continue;  // longer than any answer: neither kept nor handed on
    if (d.error != 0) {
      scanLog("scan", "Unexpected error %d", d.error);
      continue;
    }
    handleDatagram(d.data, d.length);
  }
}

void Scanner::handleDatagram(const unsigned char* data, int length) {
  int flags = 0;
  for (const Listener& l : listeners_) flags |= l.flags;
  ScanCollector::Result r = pending_->accept(data, length, flags);
  std::string line = ScanCollector::logLine(r);
  if (!line.empty()) scanLog("scan", "%s", line.c_str());
  // An empty datagram would read as the end of the window to a raw listener: not handed on.
  if (!r.rawListenersSee() || length == 0) return;

  std::vector<ZebPacket*> copies;
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
    if ((it->flags & ScanFlagRaw) && it->callback)
      copies.push_back(packetWith(data, length, it->callback, it->context));
  // Delivery releases the lock around each callback: the state is settled before it.
  for (ZebPacket* p : copies) Runtime::instance().deliver(0, p);
}

void Scanner::onWindowEnd(void* context, const ZebHeader&, ZebInputStream&) {
  static_cast<Scanner*>(context)->closeWindow();
}

void Scanner::closeSocket() {
  receiver_.stop();
  group_.close();
}

void Scanner::stopReceiving() {
  receiver_.stop();
  onvif_.stopReceiving();
}

void Scanner::closeWindow() {
  Runtime& rt = Runtime::instance();
  std::vector<ZebPacket*> notices;
  {
    std::lock_guard<LibraryLock> hold(rt.lock());
    if (!pending_) return;
    // What arrived up to the end belongs to this window.
    receiver_.stop();
    drain();
    if (!pending_) return;
    if (const int failure = receiver_.failure(); failure != 0 && pendingReport_.receiveError == 0) {
      scanLog("scan", "Receive error %d: answers after it were not read", failure);
      pendingReport_.receiveError = failure;
    }
    OnvifScan::Outcome onvif = onvif_.close();
    pendingReport_.onvifLinksSent = onvif.linksSent;
    pendingReport_.onvifRefused = static_cast<unsigned long>(onvif.refused);
    if (onvif.receiveError != 0 && pendingReport_.receiveError == 0)
      pendingReport_.receiveError = onvif.receiveError;
    const std::uint64_t dropped = receiver_.dropped() + pending_->turnedAway() + onvif.dropped;
    if (dropped > 0)
      scanLog("scan", "Receive buffer full: %llu datagrams dropped",
              static_cast<unsigned long long>(dropped));
    pendingReport_.datagramsDropped = static_cast<unsigned long>(dropped);
    closeSocket();
    ScanTable& table = pending_->table();
    std::vector<std::uint32_t> addresses = table.takeAddresses();
    std::vector<ScanTableEntry> entries = table.takeEntries();
    auto next = std::make_unique<PublishedScan>(std::move(addresses), std::move(entries),
                                                pending_->takeAnswers());
    bool changed = !next->sameAddresses(*published_);
    published_ = std::move(next);
    publishedReport_ = pendingReport_;
    if (!onvif.devices.empty() || publishedOnvif_.size() != onvif.devices.size()) changed = true;
    publishedOnvif_ = std::move(onvif.devices);
    pending_.reset();
    // The listeners of this window, taken before anything is posted: a subscriber of the
    // notification may open the next window, whose listeners must stay with it.
    std::vector<Listener> done;
    done.swap(listeners_);
    if (changed) rt.postNotification(nullptr, kNotifyDeviceListChanged);

    for (auto it = done.rbegin(); it != done.rend(); ++it)
      if (it->callback) notices.push_back(packetWith(nullptr, 0, it->callback, it->context));
    for (ZebPacket* p : notices) rt.deliver(0, p);
  }
}

void Scanner::removeListeners(ResponseCallback callback, void* context) {
  Scanner& s = instance();
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  std::erase_if(s.listeners_, [&](const Listener& l) {
    return l.context == context && (callback == nullptr || l.callback == callback);
  });
}

int Scanner::getDeviceInfo(int index, char* buffer, int length) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return published_->getDeviceInfo(index, buffer, length);
}

int Scanner::getXmlDeviceDetails(std::uint32_t address, int index, char* buffer, int length) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return published_->getXmlDeviceDetails(address, index, buffer, length);
}

int Scanner::getDeviceDetails(std::uint32_t address, int index,
                              types::AutoDetectResponseStruct* out) {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return published_->getDeviceDetails(address, index, out);
}

std::vector<types::OnvifDevice> Scanner::onvifDevices() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return publishedOnvif_;
}

types::ScanReport Scanner::report() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  return publishedReport_;
}

void Scanner::releaseDetailBuffers() {
  std::lock_guard<LibraryLock> hold(Runtime::instance().lock());
  published_->releaseAnswers();
}

}  // namespace zebplus::detail
