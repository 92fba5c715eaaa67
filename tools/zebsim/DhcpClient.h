#pragma once
// DhcpClient: obtains addresses from the lab's DHCP server for simulated devices that were
// switched to DHCP: DISCOVER, OFFER, REQUEST, ACK, each device under its own MAC, several
// devices at once (told apart by transaction id). Runs on the simulator's loop.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>

#include "tools/zebsim/DhcpMessages.h"
#include "tools/zebsim/EventLoop.h"

namespace zebsim {

class DhcpClient {
 public:
  using Bound = std::function<void(size_t device, const DhcpReply& ack)>;
  using Failed = std::function<void(size_t device, const std::string& why)>;

  DhcpClient(EventLoop& loop, Bound bound, Failed failed);
  ~DhcpClient();

  // Opens UDP port 68; false with a message.
  bool open(std::string& error);
  // Starts (or restarts) a lease request for `device`.
  void start(size_t device, const Mac& mac, const std::string& hostName);

 private:
  struct Transaction {
    size_t device;
    Mac mac;
    std::string hostName;
    uint8_t sent = 0;  // kDhcpDiscover or kDhcpRequest
    uint32_t offered = 0, server = 0;
    int tries = 0;
    EventLoop::TimerId timer = 0;
  };
  void send(uint32_t xid);
  void onReadable();
  void retry(uint32_t xid);

  EventLoop& loop_;
  Bound bound_;
  Failed failed_;
  int fd_ = -1;
  std::mt19937 rng_{std::random_device{}()};
  std::unordered_map<uint32_t, Transaction> transactions_;
};

}  // namespace zebsim
