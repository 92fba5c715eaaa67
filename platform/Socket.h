#pragma once
// Small socket helpers: descriptor flags and options that need more than the plain socket
// headers. Used by the protocol runtime (UDP socket pool, connections) and by discovery.
// Functions return false or -1 with errno set on failure; callable from any thread.
#include <sys/socket.h>

#include <cstdint>

namespace platform::socket {

// A non-blocking, close-on-exec socket; -1 with errno on failure.
int open(int family, int type, int protocol = 0);
void close(int fd);

bool setNonBlocking(int fd);
bool setReuseAddress(int fd);
bool setBroadcast(int fd);
// Asks for a receive buffer of `bytes`, past the system limit when the process may do so.
bool setReceiveBuffer(int fd, int bytes);

// Binds to the wildcard address of `family` and `port` (0: any free port). 0 or errno.
int bindAny(int fd, int family, std::uint16_t port);
// The local port of a bound socket, or -1 with errno.
int localPort(int fd);
// The local address of a socket; false with errno on failure.
bool localAddress(int fd, sockaddr_storage& address, socklen_t& length);

// The pending error of a socket (SO_ERROR), cleared by reading it.
int pendingError(int fd);

}  // namespace platform::socket
