/*
 * Collects datagrams in a queue and sends them in order through sendmmsg, up to 256 per call.
 * queue() only stores; nothing leaves until flush(), which builds the message headers as pointers
 * into the queued items and empties the queue at the end. openUdpSocket() makes the kind of socket
 * this works on.
 */
#include "tools/zebsim/UdpSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zebsim {

// Addresses and port are in host byte order; flush() converts them. The payload is moved in and
// lives in the queue until it is sent.
void UdpSender::queue(uint32_t srcIp, uint32_t dstIp, uint16_t dstPort, std::vector<uint8_t> bytes,
                      int link) {
  queue_.push_back({srcIp, dstIp, dstPort, std::move(bytes), link});
}

int UdpSender::flush() {
  constexpr size_t kBatch = 256;
  int failed = 0;
  std::vector<mmsghdr> msgs(kBatch);
  std::vector<iovec> iovs(kBatch);
  std::vector<sockaddr_in> addrs(kBatch);
  std::vector<char> control(kBatch * CMSG_SPACE(sizeof(in_pktinfo)));
  // With 600 datagrams queued the batches hold 256, 256 and 88.
  for (size_t start = 0; start < queue_.size(); start += kBatch) {
    size_t n = std::min(kBatch, queue_.size() - start);
    std::memset(control.data(), 0, control.size());
    for (size_t k = 0; k < n; ++k) {
      Item& it = queue_[start + k];
      addrs[k] = {};
      addrs[k].sin_family = AF_INET;
      addrs[k].sin_port = htons(it.port);
      addrs[k].sin_addr.s_addr = htonl(it.dst);
      // Headers point at the payload, address and control buffers, so none of these may move or
      // change before sendmmsg is done with the batch.
      iovs[k] = {it.bytes.data(), it.bytes.size()};
      msghdr& h = msgs[k].msg_hdr;
      h = {};
      h.msg_name = &addrs[k];
      h.msg_namelen = sizeof(sockaddr_in);
      h.msg_iov = &iovs[k];
      h.msg_iovlen = 1;
      if (setSource_) {
        h.msg_control = control.data() + k * CMSG_SPACE(sizeof(in_pktinfo));
        h.msg_controllen = CMSG_SPACE(sizeof(in_pktinfo));
        cmsghdr* c = CMSG_FIRSTHDR(&h);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        // CMSG_LEN is the header plus data without trailing padding; the slots are spaced by
        // CMSG_SPACE, which includes it.
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // On sending, ipi_spec_dst is the source address the datagram will carry.
        info.ipi_spec_dst.s_addr = htonl(it.src);
        info.ipi_ifindex = it.link != 0 ? it.link : ifindex_;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
      }
    }
    size_t done = 0;
    // sendmmsg may send only part of a batch and reports an error only for the first message
    // given. With 5 messages, a return of 2 followed by an error marks the third as failed and
    // goes on with the fourth.
    while (done < n) {
      int r = sendmmsg(fd_, msgs.data() + done, unsigned(n - done), 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        ++failed;  // this datagram cannot go; carry on with the next
        ++done;
        continue;
      }
      done += size_t(r);
    }
  }
  // Failed datagrams are dropped too; they are counted, not retried.
  queue_.clear();
  return failed;
}

int openUdpSocket(uint16_t port, std::string& error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without SO_BROADCAST the kernel refuses sends to a broadcast address.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  int big = 4 * 1024 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // The message is built before close(), which could change errno.
    error = "bind UDP port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace zebsim
