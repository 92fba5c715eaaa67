#pragma once
// UdpSender: sends datagrams from one UDP socket with a chosen source address per datagram
// (IP_PKTINFO), so that every simulated device answers from its own address. Datagrams are
// queued and leave in batches through sendmmsg; the socket is blocking for sends, so a full
// send buffer slows the simulator down instead of dropping answers.

#include <cstdint>
#include <string>
#include <vector>

namespace zebsim {

class UdpSender {
 public:
  // `setSource`: put the source address into each datagram (the addresses must be local)
  // and send it out of interface `ifindex`: the devices' addresses are routes on the
  // loopback device, which would otherwise carry their broadcasts.
  UdpSender(int fd, bool setSource, int ifindex)
      : fd_(fd), setSource_(setSource), ifindex_(ifindex) {}

  // `link`: the interface to leave by (a device's own link); 0 for the one given above.
  void queue(uint32_t srcIp, uint32_t dstIp, uint16_t dstPort, std::vector<uint8_t> bytes,
             int link = 0);
  // Sends everything queued; returns the number of datagrams that could not be sent.
  int flush();
  size_t pending() const { return queue_.size(); }

 private:
  struct Item {
    uint32_t src, dst;
    uint16_t port;
    std::vector<uint8_t> bytes;
    int link;
  };
  int fd_;
  bool setSource_;
  int ifindex_;
  std::vector<Item> queue_;
};

// A UDP socket bound to the wildcard address and `port`, broadcast allowed, blocking.
// -1 with a message on failure.
int openUdpSocket(uint16_t port, std::string& error);

}  // namespace zebsim
