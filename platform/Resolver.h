#pragma once
// Host name resolution through the system resolver. Blocking: the protocol runtime calls it
// only from its name-resolution thread, without the library lock. Thread-safe.
#include <sys/socket.h>

#include <string>

namespace platform::resolver {

// Resolves `host` (no service, no hints) and gives the first result's address. Returns 0, or
// the resolver's error code (an EAI_* value) when the name does not resolve.
int resolve(const std::string& host, sockaddr_storage& address, socklen_t& length);

}  // namespace platform::resolver
