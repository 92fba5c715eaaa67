/*
 * Maps an errno value to the runtime's reaction with one stateless switch; unlisted values such as
 * EAGAIN become Other.
 */
#include "platform/SocketError.h"

#include <errno.h>

namespace platform {

SocketErrorClass classifySocketError(int error) {
  switch (error) {
    // Pass 0 only when no data came, since it reads as a lost link.
    case 0:
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENETRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ETIMEDOUT:
    case ENOTCONN: return SocketErrorClass::Closed;
    case ECONNREFUSED: return SocketErrorClass::Refused;
    case ECANCELED:
    case EINTR: return SocketErrorClass::Cancelled;
    default: return SocketErrorClass::Other;
  }
}

}  // namespace platform
