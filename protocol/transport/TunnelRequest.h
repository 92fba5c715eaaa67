#pragma once
// The one request line that turns a TCP connection to a device's web port into a ZEB+
// stream: "GET /zeb_tunnel HTTP/1.0" with the host and a Basic credential. The credential is
// Base64 of "user:" for every user except "cookie", whose password (a session cookie) goes
// along as "cookie:password"; everyone else logs in later by ZEB+ registration.
// No response is read: after the request the socket carries TPKT both ways.
// Pure function; any thread.
#include <string>

namespace zebplus::detail {

std::string tunnelRequest(const std::string& host, const std::string& user,
                          const std::string& password);

}  // namespace zebplus::detail
