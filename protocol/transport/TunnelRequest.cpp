#include "protocol/transport/TunnelRequest.h"

#include "protocol/transport/Base64.h"

namespace zebplus::detail {

std::string tunnelRequest(const std::string& host, const std::string& user,
                          const std::string& password) {
  const std::string credential = user + ":" + (user == "cookie" ? password : std::string());
  return "GET /zeb_tunnel HTTP/1.0\r\nHost: " + host + "\r\nAuthorization: Basic " +
         base64Encode(credential) + "\r\n\r\n";
}

}  // namespace zebplus::detail
