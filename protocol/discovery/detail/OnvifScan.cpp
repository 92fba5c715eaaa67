/*
 * Runs one WS-Discovery window over two UDP sockets: open() sets them up, sends a multicast probe
 * and schedules its repeat, and close() hands over the devices found. The receivers post a
 * completion when there is something to read, and onCompletion() then drains both of them into the
 * collector under the library lock. The repeat thread shares the probe socket, the links and the
 * probe bytes, so these must stay unchanged until stopRepeat() has joined it. A non-null
 * collector_ marks the window as open.
 */
#include "protocol/discovery/detail/OnvifScan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <mutex>

#include "platform/AddressProbe.h"
#include "platform/BroadcastSend.h"
#include "platform/Socket.h"
#include "protocol/discovery/detail/LinkSendLog.h"
#include "protocol/discovery/detail/ScanLog.h"
#include "protocol/discovery/detail/WsDiscoveryProbe.h"
#include "protocol/runtime/CompletionKind.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

// Refusals logged one by one per window; a flood of them gets one line at the end.
constexpr int kRefusalsLogged = 10;

// kGroup already holds the address bytes in wire order, so they are copied as they are; the port
// is a host number and needs htons.
sockaddr_in groupAddress() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, WsDiscoveryProbe::kGroup, 4);
  to.sin_port = htons(WsDiscoveryProbe::kPort);
  return to;
}

}  // namespace

// The previous window's repeat thread must have been joined first, as close() does: assigning to a
// joinable std::thread ends the process.
void OnvifScan::open(const std::vector<platform::adapters::BroadcastLink>& links, int receiveCap,
                     std::mt19937& random) {
  Runtime& rt = Runtime::instance();
  const std::string messageId = WsDiscoveryProbe::newMessageId(random);
  collector_ = std::make_unique<OnvifCollector>(messageId);
  probe_ = WsDiscoveryProbe::build(messageId);
  // Copied because the repeat thread reads the links after open() has returned.
  links_ = links;
  linksTried_ = linksSent_ = 0;
  receiveError_ = 0;
  refusedLogged_ = 0;
  // A positive cap can only lower the request: a cap of 4 MiB asks for 4 MiB, a cap of 0 for the
  // full 16 MiB.
  const int ask = receiveCap > 0 ? std::min(receiveCap, kReceiveBufferBytes) : kReceiveBufferBytes;
  platform::CompletionPort& completionPort = rt.port();
  CompletionTarget* target = this;
  auto wake = [&completionPort, target] {
    platform::Completion c;
    c.kind = kUdpReceive;
    c.target = target;
    completionPort.post(c);
  };

  // The probe's own socket, on a port of its own: the answers come back to it by unicast.
  int fd = platform::socket::open(AF_INET, SOCK_DGRAM);
  if (fd < 0 || platform::socket::bindAny(fd, AF_INET, 0) != 0) {
    // Read before close() below can change errno; EIO stands in for zero so the failure still
    // shows. collector_ stays set on this return, so close() still reports the error.
    receiveError_ = errno ? errno : EIO;
    scanLog("onvif", "Socket error %d", receiveError_);
    if (fd >= 0) platform::socket::close(fd);
    return;
  }
  platform::socket::setReceiveBuffer(fd, ask);
  int ttl = 1;  // discovery stays on the link
  if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
    scanLog("onvif", "Error %d setting IP_MULTICAST_TTL", errno);
  // Answers differ by content (message ids, endpoints): the group spreads them by it.
  probeGroup_.form(fd, static_cast<std::size_t>(kReceiveBufferBytes), ask);
  if (!probeReceiver_.start(probeGroup_, wake)) {
    receiveError_ = errno ? errno : EAGAIN;
    scanLog("onvif", "Unexpected error %d", receiveError_);
  }

  // Announcements: port 3702, shared with any other listener that reuses the address.
  int listen = platform::socket::open(AF_INET, SOCK_DGRAM);
  if (listen >= 0) {
    // Must come before the bind, which is when address reuse is decided.
    platform::socket::setReuseAddress(listen);
    if (platform::socket::bindAny(listen, AF_INET, WsDiscoveryProbe::kPort) != 0) {
      scanLog("onvif", "Port %d is taken (error %d): no Hello or Bye this window",
              WsDiscoveryProbe::kPort, errno);
      platform::socket::close(listen);
    } else {
      platform::socket::setReceiveBuffer(listen, ask);
      in_addr group = groupAddress().sin_addr;
      // A link that cannot be joined is only logged; the others still deliver their announcements.
      for (const auto& f : platform::broadcast::joinOnLinks(listen, links, group).failures)
        scanLog("onvif", "IP_ADD_MEMBERSHIP error %d on %s", f.error, f.link.c_str());
      announceGroup_.form(listen, 0, ask);  // one member: the port is shared by address reuse
      if (!announceReceiver_.start(announceGroup_, wake))
        scanLog("onvif", "Unexpected error %d", errno ? errno : EAGAIN);
    }
  }

  // Sent once the receivers have been started, so a burst of answers is read from its beginning.
  sendProbe();
  std::uniform_int_distribution<int> delay(WsDiscoveryProbe::kRepeatMinMs,
                                           WsDiscoveryProbe::kRepeatMaxMs);
  repeatAfter(delay(random));
}

void OnvifScan::repeatAfter(int delayMs) {
  {
    std::lock_guard<std::mutex> hold(repeatMutex_);
    // stopRepeat() left this true at the end of the last window; without the reset the new thread
    // would return without sending.
    repeatStop_ = false;
  }
  // Fixed before the thread starts, so a slow thread start does not lengthen the delay.
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  try {
    repeater_ = std::thread([this, due] {
      std::unique_lock<std::mutex> hold(repeatMutex_);
      // True means stopRepeat() asked for the end, and nothing is sent; false means the due time
      // came. The predicate also covers spurious wake-ups and a stop set before the wait began.
      if (repeatWake_.wait_until(hold, due, [this] { return repeatStop_; })) return;
      // The sockets stay open until stopRepeat has joined this thread; the send needs no
      // library state but the probe's bytes and links, fixed for the window.
      const sockaddr_in to = groupAddress();
      platform::broadcast::SendReport sent = platform::broadcast::sendOnLinks(
          probeGroup_.first(), links_, probe_.data(), probe_.size(), to);
      // The repeat is logged but not added to linksTried_ and linksSent_, which this thread would
      // otherwise write without the library lock.
      logLinkSend(sent, "onvif");
    });
  } catch (const std::system_error&) {
    scanLog("onvif", "The probe's repeat could not be scheduled");
  }
}

void OnvifScan::stopRepeat() {
  {
    std::lock_guard<std::mutex> hold(repeatMutex_);
    // Set under the mutex so the change cannot fall between the waiter's check and its sleep,
    // where the notification would be lost.
    repeatStop_ = true;
  }
  repeatWake_.notify_all();
  // Not joinable when no repeat was started or an earlier call already joined it, so repeated
  // calls do no harm.
  if (repeater_.joinable()) repeater_.join();
}

void OnvifScan::sendProbe() {
  if (!collector_ || probeGroup_.empty()) return;
  const sockaddr_in to = groupAddress();
  platform::broadcast::SendReport sent = platform::broadcast::sendOnLinks(
      probeGroup_.first(), links_, probe_.data(), probe_.size(), to);
  logLinkSend(sent, "onvif");
  linksTried_ = std::max(linksTried_, sent.links);
  linksSent_ = std::max(linksSent_, sent.sent);
}

void OnvifScan::onCompletion(const platform::Completion& c) {
  if (c.kind != kUdpReceive || c.registration != 0) return;
  // Both are drained because the wake-up does not say which receiver posted it.
  drain(probeReceiver_);
  drain(announceReceiver_);
}

void OnvifScan::drain(platform::BatchReceiver& receiver) {
  platform::BatchReceiver::Batch batch = receiver.take();
  // A wake-up handled after close() finds no collector, and its batch is dropped.
  for (std::size_t i = 0; i < batch.size() && collector_; ++i) {
    const platform::BatchReceiver::Datagram d = batch[i];
    OnvifCollector::Result r{};
    if (d.error == EMSGSIZE) {
      // Longer than any answer may be: refused unread.
      r = collector_->accept(nullptr, WsDiscoveryMessage::kMaxBytes + 1, d.from);
    } else if (d.error != 0) {
      scanLog("onvif", "Unexpected error %d", d.error);
      continue;
    } else {
      r = collector_->accept(d.data, static_cast<std::size_t>(d.length), d.from);
    }
    // Only a device new in the window is prompted, so repeated answers cause no further traffic.
    if (r.outcome == OnvifCollector::Outcome::kAdded) promptNeighbour(d.from);
    // The counter moves only on refusals, as the outcome is tested first. With 25 refusals, ten
    // are logged here and close() logs the total.
    if (r.outcome == OnvifCollector::Outcome::kRefused && refusedLogged_++ < kRefusalsLogged) {
      in_addr a{};
      a.s_addr = d.from;
      char text[INET_ADDRSTRLEN] = "?";
      inet_ntop(AF_INET, &a, text, sizeof text);
      scanLog("onvif", "Answer from %s refused: %s", text, r.reason);
    }
  }
}

// A datagram to the discard port makes the kernel resolve the device's hardware address (as
// the address check does), so the neighbour table names it by the window's end.
void OnvifScan::promptNeighbour(std::uint32_t address) {
  // The send's result is ignored, since only the address lookup matters, and MSG_DONTWAIT keeps
  // the worker from blocking under the lock.
  if (probeGroup_.empty() || address == 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(9);
  ::sendto(probeGroup_.first(), "", 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

void OnvifScan::stopReceiving() {
  stopRepeat();
  probeReceiver_.stop();
  announceReceiver_.stop();
}

OnvifScan::Outcome OnvifScan::close() {
  Outcome out;
  if (!collector_) return out;
  stopReceiving();
  // Takes what the receivers had gathered but no completion had yet delivered; this must precede
  // devices() below.
  drain(probeReceiver_);
  drain(announceReceiver_);
  for (platform::BatchReceiver* r : {&probeReceiver_, &announceReceiver_}) {
    out.dropped += r->dropped();
    // The first error of the window is kept, so a failure in open() is not overwritten here.
    if (r->failure() != 0 && receiveError_ == 0) receiveError_ = r->failure();
  }
  probeGroup_.close();
  announceGroup_.close();
  out.devices = collector_->devices();
  std::vector<std::uint32_t> addresses;
  addresses.reserve(out.devices.size());
  // sender is in network order, while the lookup and its result use host order, hence ntohl here
  // and in the find below.
  for (const types::OnvifDevice& d : out.devices) addresses.push_back(ntohl(d.sender));
  const auto macs = platform::probe::knownMacs(addresses);
  for (types::OnvifDevice& d : out.devices)
    if (auto it = macs.find(ntohl(d.sender)); it != macs.end()) d.mac = it->second;
  out.refused = collector_->refused();
  if (out.refused > static_cast<std::uint64_t>(kRefusalsLogged))
    scanLog("onvif", "%llu answers refused this window",
            static_cast<unsigned long long>(out.refused));
  if (out.dropped > 0)
    scanLog("onvif", "Receive buffer full: %llu datagrams dropped",
            static_cast<unsigned long long>(out.dropped));
  out.linksTried = linksTried_;
  out.linksSent = linksSent_;
  out.receiveError = receiveError_;
  collector_.reset();
  return out;
}

}  // namespace zebplus::detail
