#pragma once
// DiscoveryService: the datagram side of the simulated devices. It answers scan requests
// (port 1757, and the multicast group on port 1800), obeys set-address (1759) and command
// (1760) datagrams, and answers ZEB+ requests by MAC address (1757). Every datagram that
// reaches it is written to the event log, with what the devices made of it.
//
// One socket per port serves all devices; each answer carries the answering device's own
// address as its source (the addresses are local, see AddressTable). A device answers to
// the requester, or by broadcast (to the group for a multicast scan) when the requester is
// outside the device's subnet.

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "tools/zebsim/DeviceTable.h"
#include "tools/zebsim/DhcpClient.h"
#include "tools/zebsim/EventLog.h"
#include "tools/zebsim/EventLoop.h"
#include "tools/zebsim/MacMessages.h"
#include "tools/zebsim/ScanMessages.h"
#include "tools/zebsim/UdpSender.h"

namespace zebsim {

struct DiscoveryOptions {
  bool dhcpServer = false;          // DHCP through the lab's server; else from the pool
  uint32_t poolFirst = 0x0A4D6401;  // 10.77.100.1
  uint32_t poolLast = 0x0A4DC7FE;   // 10.77.199.254
  uint32_t poolMask = 0xFFFF0000;
  uint32_t poolGateway = 0x0A4D00FE;  // 10.77.0.254
  int paceMs = 0;                     // 0: answers leave at once
  int paceBurst = 64;                 // answers per paced step
  uint32_t seed = 0;                  // for the answer-loss switches
  bool setSource = true;              // answers carry the device's address as source
  int interfaceIndex = 0;             // for the multicast group
  // Every device on a link of its own (scripts/lab --own-links): a broadcast reaches the
  // simulator once per link, so only the copy from the shared lab interface counts.
  bool ownLinks = false;
};

class DiscoveryService {
 public:
  DiscoveryService(EventLoop& loop, DeviceTable& devices, EventLog& log, DiscoveryOptions options);
  ~DiscoveryService();

  bool open(std::string& error);

  // Datagram handlers, public so that they can be driven without sockets.
  void onScanDatagram(std::span<const uint8_t> bytes, uint32_t from, uint16_t fromPort, uint32_t to,
                      bool multicast);
  void onSetAddressDatagram(std::span<const uint8_t> bytes, uint32_t from);
  void onCommandDatagram(std::span<const uint8_t> bytes, uint32_t from);

 private:
  void readAll(int fd, int which);
  void answerScan(size_t i, const ScanRequest& req, uint32_t from, bool multicast);
  void answerMacRequest(size_t i, const MacRequest& req, uint32_t from);
  // Starts the reports of no address (or a link-local one) that follow a new address.
  void reportRestart(size_t i);
  void takeAddress(size_t i, uint32_t ip, uint32_t mask, uint32_t gateway, const char* how);
  void startDhcp(size_t i);
  void send();
  void paceStep();
  bool silent(const Device& d) const { return loop_.now() < d.silentUntil; }

  EventLoop& loop_;
  DeviceTable& devices_;
  EventLog& log_;
  DiscoveryOptions options_;
  std::mt19937 rng_;
  int scanFd_ = -1, groupFd_ = -1, setFd_ = -1, commandFd_ = -1;
  std::unique_ptr<UdpSender> sender_;
  std::unique_ptr<DhcpClient> dhcp_;
  struct Paced {
    uint32_t src, dst;
    uint16_t port;
    std::vector<uint8_t> bytes;
    int link;
  };
  std::deque<Paced> paced_;
  bool pacing_ = false;
  uint32_t nextPoolAddress_;
  uint32_t snapshotFrame_ = 0;
};

}  // namespace zebsim
