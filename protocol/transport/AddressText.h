#pragma once
// A socket address as text, the way logs, the own URL and host ids show it: IPv4 as
// "%d.%d.%d.%d", IPv6 in the system's notation, any other family as "<unkonwn>".
// Pure function; any thread.
#include <sys/socket.h>

#include <string>

namespace zebplus::detail {

std::string addressText(const sockaddr* address);

}  // namespace zebplus::detail
