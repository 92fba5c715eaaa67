#include "source/src/config/DeviceUrl.h"

namespace lanvo {

UrlParts deviceUrlParts(const DeviceEntry& entry) {
  UrlParts parts;
  parts.scheme = "http";
  parts.host = entry.currentIp.toString();
  parts.port = std::to_string(entry.httpPort);
  if (entry.deviceClass == kServiceLoginClass) parts.user = "techuser";
  return parts;
}

}  // namespace lanvo
