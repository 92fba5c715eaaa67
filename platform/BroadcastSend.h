#pragma once
// Sending one datagram on every broadcast link (see adapters::broadcastLinks).
//
// Linux sends a datagram to 255.255.255.255 only along the default route, and fails when
// there is none, so a PC whose devices sit on a link without the default route (an isolated
// device switch, the wired port beside a Wi-Fi uplink) would reach none of them. Here every
// datagram is sent once per link, from that link's own address (sendmsg with IP_PKTINFO
// naming the link), with its bytes unchanged. The links are read afresh for every send.
//
// `restrictToLink` limits every later send of the process to one named link (an installer
// who knows where the devices are). Thread-safe; the socket must allow broadcasts.
//
//   auto report = platform::broadcast::sendOnEveryLink(fd, data, size, to);
//   if (!report.ok()) ...;                 // left on no link: report.error()
#include <netinet/in.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Adapters.h"

namespace platform::broadcast {

struct LinkFailure {
  std::string link;
  int error = 0;  // errno
};

struct SendReport {
  int links = 0;  // links the datagram was to leave on
  int sent = 0;   // links it left on
  std::vector<LinkFailure> failures;

  // Success: it left on at least one link (failures on others are only worth a log line).
  bool ok() const { return sent > 0; }
  // 0 when ok; ENETDOWN when no link was up; else the error of the first failing link.
  int error() const;
};

// Only the link `name` from now on; "" restores every link.
void restrictToLink(const std::string& name);
std::string restrictedLink();

// The links a send goes out on now: the broadcast links, narrowed by the restriction.
std::vector<adapters::BroadcastLink> links();

// Sends `length` bytes to `to` (IPv4) once on every link from the link's own address.
SendReport sendOnEveryLink(int fd, const void* data, std::size_t length, const sockaddr_in& to);
// The same on the given links.
SendReport sendOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links, const void* data,
                       std::size_t length, const sockaddr_in& to);

// Joins the multicast `group` on every one of `links`; `sent` counts the links joined.
SendReport joinOnLinks(int fd, const std::vector<adapters::BroadcastLink>& links,
                       const in_addr& group);

}  // namespace platform::broadcast
