#include "protocol/discovery/detail/MacRequest.h"

#include <netinet/in.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/BroadcastSend.h"
#include "platform/Socket.h"
#include "protocol/connection/Connection.h"
#include "protocol/discovery/detail/BroadcastDatagram.h"
#include "protocol/discovery/detail/LinkSendLog.h"
#include "protocol/discovery/detail/ScanLog.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"
#include "protocol/runtime/Runtime.h"

namespace zebplus::detail {
namespace {

// One counter for the whole library, guarded by the library lock.
std::uint32_t requestCounter = 0;
std::uint16_t replyPort = 0;

}  // namespace

int MacRequest::send(int timeout, const unsigned char mac[6], std::uint32_t command,
                     std::uint32_t sessionId, std::uint16_t num, const unsigned char* payload,
                     int length, ResponseCallback callback, void* context) {
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  Connection& local = rt.localConnection();
  if (!local.datagramMode()) {
    unsigned short port = 0;
    int fd = rt.getUdpSocket(AF_INET, 0, &port, false);
    if (fd >= 0) {
      if (!platform::socket::setBroadcast(fd)) scanLog("scan", "SO_BROADCAST error %d", errno);
      if (local.openDatagram(fd)) replyPort = port;
      else platform::socket::close(fd);
    }
  }

  std::uint32_t counter = ++requestCounter;
  std::vector<unsigned char> body = BroadcastDatagram::requestPayload(
      counter, replyPort, mac, payload, length > 0 ? static_cast<std::size_t>(length) : 0);
  ZebOutputStream out(body.data(), static_cast<int>(body.size()));
  out.getZebPacket(
      ZebHeader(command, ZebHeader::kRequest, static_cast<int>(counter & 0xFF), 0, sessionId, num));
  ZebPacket* packet = out.extractPacket();
  packet->callback = callback;
  packet->context = context;
  packet->remainingMs = timeout > 0 ? timeout : rt.defaultTimeout();

  // Pending before it leaves, so that even a reply arriving at once finds it.
  local.addSent(packet);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(BroadcastDatagram::kRequestPort);
  if (!local.datagramMode()) {
    scanLog("scan", "sendto error %d", EBADF);
  } else {
    auto sent = platform::broadcast::sendOnEveryLink(
        local.socket(), packet->datagram(), static_cast<std::size_t>(packet->datagramLength()), to);
    logLinkSend(sent, "scan");
    // Nothing left the PC: no answer can come, so the caller learns it on the next tick
    // instead of after the whole time-out.
    if (!sent.ok()) local.markNotSent(packet);
  }
  rt.startWorker();
  return static_cast<int>(counter);
}

}  // namespace zebplus::detail
