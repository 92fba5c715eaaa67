/*
 * Wraps the system's socket calls without keeping any state: the caller owns the descriptor from
 * open to close. Most failures leave their number in errno, but bindAny and pendingError return it
 * directly.
 */
#include "platform/Socket.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace platform::socket {

int open(int family, int type, int protocol) {
  // Setting both flags at creation leaves no moment in which another thread's fork and exec could
  // inherit the descriptor. The leading colons are needed because socket alone names this
  // namespace.
  return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
}

void close(int fd) {
  // A negative descriptor is ignored, so the result of a failed open may be passed. Without the
  // colons this would call itself.
  if (fd >= 0) ::close(fd);
}

bool setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setReuseAddress(int fd) {
  int one = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool setBroadcast(int fd) {
  int one = 1;
  return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
}

bool setReceiveBuffer(int fd, int bytes) {
  // The forced variant passes rmem_max when we have CAP_NET_ADMIN; else the kernel caps it.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
  return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

int bindAny(int fd, int family, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    a->sin6_port = htons(port);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    a->sin_port = htons(port);
    length = sizeof *a;
  }
  return ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : errno;
}

bool localAddress(int fd, sockaddr_storage& address, socklen_t& length) {
  // getsockname reads this as the room available and overwrites it with the address's real size.
  length = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

int localPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!localAddress(fd, address, length)) return -1;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  // getsockname succeeded here, so errno must be set by hand, for instance for a Unix socket.
  errno = EAFNOSUPPORT;
  return -1;
}

int pendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // A failure of the query itself, such as a bad descriptor, comes back like a pending error.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace platform::socket
