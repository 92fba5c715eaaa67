/*
 * Runs several lease requests side by side as entries of one map keyed by transaction id. start()
 * adds an entry and sends DISCOVER, an OFFER turns the same entry into a REQUEST, and an ACK or
 * NAK removes it and reports through bound_ or failed_. send() arms a timer each time, and retry()
 * either sends again or gives up. open() has to succeed before start(), because all requests share
 * its socket.
 */
#include "tools/zebsim/DhcpClient.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/zebsim/UdpSender.h"

namespace zebsim {

constexpr int kRetryMs = 1000;
constexpr int kTries = 5;

DhcpClient::DhcpClient(EventLoop& loop, Bound bound, Failed failed)
    : loop_(loop), bound_(std::move(bound)), failed_(std::move(failed)) {}

DhcpClient::~DhcpClient() {
  if (fd_ >= 0) {
    loop_.unwatch(fd_);
    close(fd_);
  }
}

bool DhcpClient::open(std::string& error) {
  fd_ = openUdpSocket(68, error);
  if (fd_ < 0) return false;
  return loop_.watch(fd_, EPOLLIN, [this](uint32_t) { onReadable(); });
}

void DhcpClient::start(size_t device, const Mac& mac, const std::string& hostName) {
  // A restart drops the device's earlier transaction and its timer, so a late reply to the old id
  // matches nothing.
  for (auto it = transactions_.begin(); it != transactions_.end();) {
    if (it->second.device == device) {
      loop_.cancel(it->second.timer);
      it = transactions_.erase(it);
    } else {
      ++it;
    }
  }
  uint32_t xid;
  // Draws again while the id is in use; reusing a live one would overwrite another device's
  // transaction.
  do xid = rng_();
  while (transactions_.count(xid));
  Transaction t;
  t.device = device;
  t.mac = mac;
  t.hostName = hostName;
  t.sent = kDhcpDiscover;
  transactions_[xid] = t;
  send(xid);
}

void DhcpClient::send(uint32_t xid) {
  Transaction& t = transactions_.at(xid);
  auto bytes =
      encodeDhcpRequest(t.sent, xid, t.mac, t.hostName, t.sent == kDhcpRequest ? t.offered : 0,
                        t.sent == kDhcpRequest ? t.server : 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(67);
  to.sin_addr.s_addr = htonl(0xFFFFFFFF);
  // The result is ignored, since the retry timer covers a failed send as well as a lost datagram.
  sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
         sizeof to);
  ++t.tries;
  t.timer = loop_.after(kRetryMs, [this, xid] { retry(xid); });
}

void DhcpClient::retry(uint32_t xid) {
  auto it = transactions_.find(xid);
  if (it == transactions_.end()) return;
  // tries counts sends: five go out one second apart, and failure is reported a second after the
  // fifth. An OFFER resets the count, so REQUEST gets five of its own.
  if (it->second.tries >= kTries) {
    size_t device = it->second.device;
    transactions_.erase(it);
    failed_(device, "no answer from a DHCP server");
    return;
  }
  send(xid);
}

void DhcpClient::onReadable() {
  uint8_t buf[1500];
  for (;;) {
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) return;
    auto reply = decodeDhcpReply(std::span<const uint8_t>(buf, size_t(n)));
    if (!reply) continue;
    auto it = transactions_.find(reply->xid);
    if (it == transactions_.end() || it->second.mac != reply->chaddr) continue;
    Transaction& t = it->second;
    if (reply->type == kDhcpOffer && t.sent == kDhcpDiscover) {
      loop_.cancel(t.timer);
      t.sent = kDhcpRequest;
      t.offered = reply->yiaddr;
      t.server = reply->serverId;
      t.tries = 0;
      send(reply->xid);
    } else if (reply->type == kDhcpAck && t.sent == kDhcpRequest) {
      loop_.cancel(t.timer);
      size_t device = t.device;
      // The entry goes before the callback runs, so the callback may call start() again; device is
      // copied out first because t dies here.
      transactions_.erase(it);
      bound_(device, *reply);
    } else if (reply->type == kDhcpNak) {
      loop_.cancel(t.timer);
      size_t device = t.device;
      transactions_.erase(it);
      failed_(device, "refused by the DHCP server");
    }
  }
}

}  // namespace zebsim
