#include "protocol/discovery/NetworkScanner.h"

#include <netinet/in.h>

#include <cerrno>
#include <vector>

#include "platform/BroadcastSend.h"
#include "platform/Socket.h"
#include "protocol/discovery/detail/BroadcastDatagram.h"
#include "protocol/discovery/detail/LinkSendLog.h"
#include "protocol/discovery/detail/MacRequest.h"
#include "protocol/discovery/detail/ScanLog.h"
#include "protocol/discovery/detail/Scanner.h"
#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/Exception.h"
#include "protocol/packet/ZebOutputStream.h"

namespace zebplus {
namespace {

using detail::BroadcastDatagram;
using detail::logLinkSend;
using detail::scanLog;
using detail::Scanner;

// Takes the port in host order and converts it, so callers pass the plain constants.
sockaddr_in broadcastTo(std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(port);
  return to;
}

}  // namespace

void NetworkScanner::triggerScan(int flags, unsigned char scanParam1, unsigned char scanParam2,
                                 ResponseCallback callback, void* context) {
  Scanner::instance().triggerScan(flags, scanParam1, scanParam2, callback, context);
}

const unsigned long* NetworkScanner::getDeviceList() { return Scanner::instance().deviceList(); }

int NetworkScanner::getDeviceDetails(unsigned long address, int index,
                                     types::AutoDetectResponseStruct* out) {
  // The address stays in network order; the cast only narrows unsigned long to the 32 bits that
  // the scanner compares.
  return Scanner::instance().getDeviceDetails(static_cast<std::uint32_t>(address), index, out);
}

// The return value is always 0, because a missing entry leaves through the exception; callers that
// prefer a return code use the form with an index.
int NetworkScanner::getDeviceDetails(unsigned long address, types::AutoDetectResponseStruct* out) {
  if (getDeviceDetails(address, 0, out) != 0) Exception::doThrow(AddressNotFound);
  return 0;
}

void NetworkScanner::releaseDetailBuffers() { Scanner::instance().releaseDetailBuffers(); }

void NetworkScanner::getScanReport(types::ScanReport* out) {
  // A null pointer is accepted and ignored.
  if (out) *out = Scanner::instance().report();
}

std::vector<types::OnvifDevice> NetworkScanner::getOnvifDevices() {
  return Scanner::instance().onvifDevices();
}

// The restriction is kept by the platform's broadcast layer, so it also covers setIpAddress() and
// setCommand() below. Null becomes the empty name, which lifts it.
void NetworkScanner::restrictToLink(const char* name) {
  platform::broadcast::restrictToLink(name ? name : "");
}

int NetworkScanner::getDeviceInfo(int index, char* buffer, int length) {
  return Scanner::instance().getDeviceInfo(index, buffer, length);
}

int NetworkScanner::getXmlDeviceDetails(unsigned long address, int index, char* buffer,
                                        int length) {
  return Scanner::instance().getXmlDeviceDetails(static_cast<std::uint32_t>(address), index, buffer,
                                                 length);
}

// The three addresses are passed on in the byte order they came in, and mac must point to six
// bytes. Success means that the datagram left on a link, not that the device took the new address.
int NetworkScanner::setIpAddress(const unsigned char* mac, unsigned long address,
                                 unsigned long mask, unsigned long gateway) {
  int fd = platform::socket::open(AF_INET, SOCK_DGRAM);
  if (fd < 0) return errno;
  if (!platform::socket::setBroadcast(fd)) scanLog("scan", "SO_BROADCAST error %d", errno);
  std::vector<unsigned char> d = BroadcastDatagram::setAddress(
      mac, static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(mask),
      static_cast<std::uint32_t>(gateway));
  sockaddr_in to = broadcastTo(BroadcastDatagram::kSetAddressPort);
  auto sent = platform::broadcast::sendOnEveryLink(fd, d.data(), d.size(), to);
  logLinkSend(sent, "scan");
  platform::socket::close(fd);
  // The error was kept in the send result, so closing the socket first cannot overwrite it as it
  // could errno.
  return sent.error();
}

int NetworkScanner::setCommand(const unsigned char* mac, unsigned short command,
                               ZebOutputStream& payload) {
  int fd = platform::socket::open(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    // Saved before logging, because a library call made by the logger may change errno.
    int error = errno;
    scanLog("udps", "Socket error %d", error);
    return error;
  }
  if (!platform::socket::setBroadcast(fd)) scanLog("udps", "SO_BROADCAST error %d", errno);
  int n = payload.size();
  // An empty payload is passed as null with length 0. A payload above the limit, for example 1489
  // bytes where 1488 fit, gives back an empty datagram, which is tested below.
  std::vector<unsigned char> d = BroadcastDatagram::command(
      mac, command, n > 0 ? payload.getPayload() : nullptr, static_cast<std::size_t>(n));
  sockaddr_in to = broadcastTo(BroadcastDatagram::kCommandPort);
  int error = 0;
  if (d.empty()) {
    // The payload does not fit in one command datagram: nothing is sent.
    error = EMSGSIZE;
    // Logged like a failed send, so an oversized payload shows up under the same tag and text as a
    // network error.
    scanLog("udps", "sendto error %d", error);
  } else {
    auto sent = platform::broadcast::sendOnEveryLink(fd, d.data(), d.size(), to);
    logLinkSend(sent, "udps");
    error = sent.error();
  }
  // Both branches meet here, so the socket is closed whether or not anything was sent.
  platform::socket::close(fd);
  return error;
}

// Opens no socket here: MacRequest sends the request and later matches the reply or time-out to
// the callback. The returned number is the request counter, not an error code.
int NetworkScanner::sendRequest(int timeout, const unsigned char* mac, unsigned long command,
                                unsigned long sessionId, unsigned short num,
                                ZebOutputStream& payload, ResponseCallback callback,
                                void* context) {
  int n = payload.size();
  return detail::MacRequest::send(timeout, mac, static_cast<std::uint32_t>(command),
                                  static_cast<std::uint32_t>(sessionId), num,
                                  n > 0 ? payload.getPayload() : nullptr, n, callback, context);
}

// Equals the form above with an empty stream, since that one also passes null and 0 when the
// payload has no bytes.
int NetworkScanner::sendRequest(int timeout, const unsigned char* mac, unsigned long command,
                                unsigned long sessionId, unsigned short num,
                                ResponseCallback callback, void* context) {
  return detail::MacRequest::send(timeout, mac, static_cast<std::uint32_t>(command),
                                  static_cast<std::uint32_t>(sessionId), num, nullptr, 0, callback,
                                  context);
}

}  // namespace zebplus
