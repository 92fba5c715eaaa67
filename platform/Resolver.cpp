/*
 * Turns a host name into one socket address by copying the first getaddrinfo result into the
 * caller's storage.
 */
#include "platform/Resolver.h"

#include <netdb.h>

#include <cstring>

namespace platform::resolver {

int resolve(const std::string& host, sockaddr_storage& address, socklen_t& length) {
  addrinfo* results = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, nullptr, &results);
  if (rc != 0) return rc;
  if (!results) return EAI_NONAME;
  // Zero marks an address too large for the storage, so the list is still freed before EAI_FAMILY
  // is returned.
  length = 0;
  if (results->ai_addrlen <= sizeof address) {
    std::memset(&address, 0, sizeof address);
    std::memcpy(&address, results->ai_addr, results->ai_addrlen);
    length = results->ai_addrlen;
  }
  freeaddrinfo(results);
  return length ? 0 : EAI_FAMILY;
}

}  // namespace platform::resolver
